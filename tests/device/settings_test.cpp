// The settings codec against golden bytes, and write-then-read round trips against
// the simulated mouse, whose block layout is written independently of the codec.
#include "device/link/commands.h"
#include "device/protocol/settings.h"
#include "device/link/transport.h"
#include "fixture.h"

namespace kestrova::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns payloads of different fixed sizes into one type, so that they can be compared with byte
// lists written out here.
template <typename Array>
Bytes ToBytes(const Array& array) {
    return Bytes(array.begin(), array.end());
}

// The reset leaves the reserved block alone, so that part is whatever a fresh record holds.
SettingsRecord Defaults() {
    SettingsRecord record;
    ResetSettingsToDefaults(record);
    return record;
}

TEST(SettingsCodec, DefaultPayloadsMatchTheGoldenBytes) {
    const SettingsRecord record = Defaults();
    // The last twenty bytes are four CPI levels of five bytes: the separate flag, then X and Y
    // with the low byte first, so 0x90 0x01 is 400.
    EXPECT_EQ(ToBytes(EncodeSensorPayload(record)),
              Bytes({0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x04, 0x02, 0x00, 0x90, 0x01, 0x90,
                     0x01, 0x00, 0x20, 0x03, 0x20, 0x03, 0x00, 0x40, 0x06, 0x40, 0x06, 0x00,
                     0x80, 0x0C, 0x80, 0x0C}));
    EXPECT_EQ(ToBytes(EncodeAdvancedPayload(record)),
              Bytes({0x00, 0x02, 0x11, 0x01, 0x08, 0x08, 0x08, 0x08, 0x08, 0x03}));
    const Bytes buttons = ToBytes(EncodeButtonPayload(record));
    // Each button takes seven bytes, the click filter last; the first two buttons and the last are
    // compared.
    EXPECT_EQ(Bytes(buttons.begin(), buttons.begin() + 14),
              Bytes({0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x08}));
    EXPECT_EQ(Bytes(buttons.end() - 7, buttons.end()), Bytes({0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x08}));
}

TEST(SettingsCodec, PayloadsPlaceEveryFieldWhereTheLayoutSays) {
    SettingsRecord record = Defaults();
    record.sensorByte7 = 0x71;
    record.motionSync = 1;
    record.sensorByte13 = 0x13;
    record.cpiLevelCount = 2;
    record.powerSavingTime = 0x85;
    record.deepSleepTime = 0x7F;
    record.buttons[4].clickFilter = 25;
    // Button 7 starts at 7 * 7 = 49 and this value sits four bytes in, so 0x34 lands at 53 and
    // 0x12 at 54.
    record.buttons[7].param2 = 0x1234;
    const auto sensor = EncodeSensorPayload(record);
    EXPECT_EQ(sensor[0], 0x71);
    EXPECT_EQ(sensor[5], 0);  // motion sync never travels in the sensor write
    EXPECT_EQ(sensor[6], 2);
    EXPECT_EQ(sensor[7], 0x13);
    const auto advanced = EncodeAdvancedPayload(record);
    // The five filters fill places 4 to 8, so the 25 of buttons[4] comes just before the deep
    // sleep byte.
    EXPECT_EQ(ToBytes(advanced), Bytes({0x01, 0x02, 0x11, 0x85, 8, 8, 8, 8, 25, 0x7F}));
    const auto buttons = EncodeButtonPayload(record);
    EXPECT_EQ(buttons[53], 0x34);
    EXPECT_EQ(buttons[54], 0x12);
}

TEST(SettingsCodec, DecodeTakesEveryDecodedByteAndIgnoresTheRest) {
    ConfigBlock block{};
    // As 13 is odd, two bytes less than 256 apart never get the same value, so a field read from a
    // wrong place shows.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 13 + 1);
    // Level 0 gets readable numbers: 0x0190 is 400 for X and 0x0320 is 800 for Y.
    block[35] = 0x01;
    block[36] = 0x90;
    block[37] = 0x01;
    block[38] = 0x20;
    block[39] = 0x03;
    SettingsRecord record;
    DecodeSettings(block, record);
    EXPECT_EQ(record.cpiLevels[0].separateXY, 1);
    EXPECT_EQ(record.cpiLevels[0].cpiX, 400);
    EXPECT_EQ(record.cpiLevels[0].cpiY, 800);
    EXPECT_EQ(record.headerByte, block[0]);
    EXPECT_EQ(record.deepSleepTime, block[3]);
    EXPECT_EQ(record.powerSavingTime, block[4]);
    EXPECT_EQ(record.cpiLevelCount, block[14]);
    EXPECT_EQ(record.buttons[7].clickFilter, block[110]);

    // The image is the exact inverse over the decoded bytes.
    const SettingsImage image = EncodeSettingsImage(record);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The flag marks bytes 1 and 2 and those from 111 on: the record has no field for them, so
        // the image holds 0 there.
        const bool carried = i == 1 || i == 2 || i >= 111;
        EXPECT_EQ(image[i], carried ? 0 : block[i]) << "byte " << i;
    }

    // The other direction: with exactly those bytes cleared, decoding must still give an equal
    // record.
    ConfigBlock cleared = block;
    for (std::size_t i = 111; i < cleared.size(); ++i) cleared[i] = 0;
    cleared[1] = cleared[2] = 0;
    SettingsRecord fromCleared;
    DecodeSettings(cleared, fromCleared);
    EXPECT_FALSE(SettingsDiffer(record, fromCleared));
}

TEST(SettingsCodec, DefaultsKeepTheReservedBlockAndItCountsAsADifference) {
    ConfigBlock block{};
    // Each reserved byte holds its own position, so the first must read 15 and the last 34 after
    // the reset.
    for (std::size_t i = 15; i < 35; ++i) block[i] = static_cast<std::uint8_t>(i);
    SettingsRecord record;
    DecodeSettings(block, record);
    ResetSettingsToDefaults(record);
    EXPECT_EQ(record.reservedBlock[0], 15);
    EXPECT_EQ(record.reservedBlock[19], 34);

    SettingsRecord other = record;
    EXPECT_FALSE(SettingsDiffer(record, other));
    other.reservedBlock[5] ^= 1;
    EXPECT_TRUE(SettingsDiffer(record, other));
    // Starts again from an equal copy, so that the header byte is the only difference left.
    other = record;
    other.headerByte = 9;
    EXPECT_TRUE(SettingsDiffer(record, other));
}

TEST(SettingsCodec, FieldCopiesTakeExactlyWhatTheirWriteCarries) {
    const SettingsRecord base = Defaults();
    // Changes something in each of the three writes, and the header byte, which none of them
    // copies.
    SettingsRecord changed = base;
    changed.liftOffDistance = 2;
    changed.cpiLevels[3].cpiY = 50;
    changed.motionSync = 1;
    changed.deepSleepTime = 0x85;
    changed.buttons[2].clickFilter = 3;
    changed.buttons[6].clickFilter = 4;
    changed.buttons[5].actionType = 0xFF;
    changed.headerByte = 7;

    SettingsRecord target = base;
    CopyWrittenFields(BlockWrite::Sensor, changed, target);
    // Equal to the changed payload here and to the base payload in the next two lines: everything
    // the write carries was copied, and nothing of the others.
    EXPECT_EQ(EncodeSensorPayload(target), EncodeSensorPayload(changed));
    EXPECT_EQ(EncodeAdvancedPayload(target), EncodeAdvancedPayload(base));
    EXPECT_EQ(EncodeButtonPayload(target), EncodeButtonPayload(base));

    target = base;
    // The button payload is not compared after this copy, because it carries the filter of
    // buttons[2] as well, which has just changed to 3.
    CopyWrittenFields(BlockWrite::Advanced, changed, target);
    EXPECT_EQ(EncodeAdvancedPayload(target), EncodeAdvancedPayload(changed));
    EXPECT_EQ(EncodeSensorPayload(target), EncodeSensorPayload(base));
    EXPECT_EQ(target.buttons[6].clickFilter, 8);  // wheel filters travel with the buttons only

    target = base;
    CopyWrittenFields(BlockWrite::Buttons, changed, target);
    EXPECT_EQ(EncodeButtonPayload(target), EncodeButtonPayload(changed));
    // Still the base value and not the 7 set above, since the button write has no place for it.
    EXPECT_EQ(target.headerByte, 0);
}

// Steps of 50 with halves going up, held between 50 and 26000: 74 gives 50, 75 gives 100. The
// largest 32-bit input guards against overflow: adding half a step of 25 to it in 32 bits would
// wrap round to 24 and end at 50.
TEST(NormalizeCpi, RoundsToValidValues) {
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {
        {0, 50},       {49, 50},       {50, 50},        {74, 50},     {75, 100},
        {1224, 1200},  {1225, 1250},   {1234, 1250},    {26000, 26000}, {26001, 26000},
        {30000, 26000}, {0xFFFFFFFFu, 26000}, {25999, 26000}, {400, 400}};
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(NormalizeCpi(input), expected) << input;
    }
}

// Each test edits the session's working settings, sends one or more payloads, then compares the
// simulated mouse's block with the copy taken in SetUp and reads it back through the codec. Bytes
// moved by mistake show in the first check, values lost or misplaced in the second.
class RoundTripTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        sim.Plug(sim::Device::Mouse);
        OpenAndClear(kMouseProductId);
        ASSERT_EQ(ReadBlock(110), 1);
        // Taken before any write, as the state that untouched bytes are measured against.
        before = sim.MouseBlock();
        DecodeSettings(session.configBlock, session.deviceSettings);
    }

    // The block bytes outside the write's reach must not move.
    void ExpectOnlyChanged(const std::vector<std::size_t>& allowed) {
        // A listed byte may change but need not, so this alone does not prove that a write
        // arrived; the callers check that separately. A failure here ends only this helper, not
        // the test that called it.
        const sim::Block after = sim.MouseBlock();
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (std::find(allowed.begin(), allowed.end(), i) == allowed.end()) {
                ASSERT_EQ(after[i], before[i]) << "block byte " << i;
            }
        }
    }

    void ExpectReadBackEqualsWorkingCopy() {
        // The copy has to be made first, because ReadBlock replaces the working settings with what
        // the mouse holds.
        const SettingsRecord written = session.workingSettings;
        ASSERT_EQ(ReadBlock(110), 1);
        EXPECT_FALSE(SettingsDiffer(session.workingSettings, written));
    }

    sim::Block before{};
};

TEST_F(RoundTripTest, SensorWrite) {
    session.workingSettings.liftOffLed = 0;
    session.workingSettings.liftOffDistance = 2;
    session.workingSettings.angleSnapping = 1;
    session.workingSettings.rippleControl = 1;
    session.workingSettings.cpiLevelCount = 2;
    session.workingSettings.cpiLevels[1] = {1, 1250, 26000};
    ASSERT_EQ(WriteSensorSettings(session.link, EncodeSensorPayload(session.workingSettings), 500), 1);
    EXPECT_EQ(sim.MouseBlock()[8], 0);
    // Level 1 starts at 35 + 5 = 40 with its separate flag.
    EXPECT_EQ(sim.MouseBlock()[40], 1);
    // Byte 12 and the reserved bytes 15 to 34 are not listed, so they must stay put although the
    // write reaches bytes on both sides of them.
    ExpectOnlyChanged({7, 8, 9, 10, 11, 13, 14, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                       48, 49, 50, 51, 52, 53, 54});
    ExpectReadBackEqualsWorkingCopy();
}

TEST_F(RoundTripTest, AdvancedWrite) {
    session.workingSettings.motionSync = 1;
    session.workingSettings.pollingRate = 0x08;
    session.workingSettings.filterFlags = 0x01;
    // One timer with the high bit set over 10 and one without it, 120, so both forms make the
    // trip.
    session.workingSettings.powerSavingTime = 0x8A;
    session.workingSettings.deepSleepTime = 0x78;
    session.workingSettings.buttons[0].clickFilter = 0xF1;
    session.workingSettings.buttons[4].clickFilter = 25;
    ASSERT_EQ(WriteAdvancedSettings(session.link, EncodeAdvancedPayload(session.workingSettings), 500), 1);
    EXPECT_EQ(sim.MouseBlock()[3], 0x78);
    EXPECT_EQ(sim.MouseBlock()[61], 0xF1);
    // 61 to 89 in steps of 7 are the last bytes of the first five button entries, their click
    // filters; the other three filters must not move.
    ExpectOnlyChanged({3, 4, 5, 6, 12, 61, 68, 75, 82, 89});
    ExpectReadBackEqualsWorkingCopy();
}

TEST_F(RoundTripTest, ButtonWrite) {
    // The first two buttons exchange their default actions, so a write that mixed up the entries
    // would be seen.
    session.workingSettings.buttons[0] = {0x00, 0x02, 0, 0, 8};
    session.workingSettings.buttons[1] = {0x00, 0x01, 0, 0, 8};
    session.workingSettings.buttons[5] = {0x0C, 0x00, 800, 1600, 3};
    session.workingSettings.buttons[7] = {0x02, 0x05, 0x04, 0, 8};
    ASSERT_EQ(WriteButtonBindings(session.link, EncodeButtonPayload(session.workingSettings), 500), 1);
    // Button 5 starts at 55 + 5 * 7 = 90, so 800, which is 0x0320, lies at 92 and 93.
    EXPECT_EQ(sim.MouseBlock()[55 + 5 * 7 + 2], 0x20);  // 800, low byte first
    EXPECT_EQ(sim.MouseBlock()[55 + 5 * 7 + 3], 0x03);
    std::vector<std::size_t> buttons;
    // Eight entries of seven bytes, 55 to 110.
    for (std::size_t i = 55; i < 111; ++i) buttons.push_back(i);
    ExpectOnlyChanged(buttons);
    ExpectReadBackEqualsWorkingCopy();
}

TEST_F(RoundTripTest, FactoryResetRestoresTheFactoryBlock) {
    session.workingSettings.cpiLevels[0] = {0, 5000, 5000};
    session.workingSettings.pollingRate = 0x08;
    ASSERT_EQ(WriteSensorSettings(session.link, EncodeSensorPayload(session.workingSettings), 500), 1);
    ASSERT_EQ(WriteAdvancedSettings(session.link, EncodeAdvancedPayload(session.workingSettings), 500), 1);
    // Without a block that really differs, a reset that did nothing would pass.
    ASSERT_NE(sim.MouseBlock(), sim::FactoryBlock());
    ASSERT_EQ(FactoryReset(session.link, 800), 1);
    EXPECT_EQ(sim.MouseBlock(), sim::FactoryBlock());
    ASSERT_EQ(ReadBlock(110), 1);
    // The interpreted fields of the factory block are the tool's defaults.
    SettingsRecord defaults = session.workingSettings;
    ResetSettingsToDefaults(defaults);
    // The header byte counts in SettingsDiffer but is no setting with a default to compare, so the
    // mouse's own value is used.
    defaults.headerByte = session.workingSettings.headerByte;
    EXPECT_FALSE(SettingsDiffer(session.workingSettings, defaults));
}

}  // namespace
}  // namespace kestrova::testing
