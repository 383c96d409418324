// Every command's frame, waits and results, over the simulated dongle with an awake
// paired mouse behind it (which answers all eleven commands).
#include <cerrno>
#include <functional>

#include "device/link/commands.h"
#include "device/link/transport.h"
#include "fixture.h"

namespace kestrova::testing {
namespace {

using sim::Device;
using Waits = std::vector<unsigned>;

// A table describes each command by the frames it must send, the waits it must make on the test
// clock and its result for each kind of failure, and the parameterized CommandTest runs the
// entries through the same set of situations. Results are the status byte of the answer, with 1
// for done and 3 for busy, or a code for a failed transfer. CommandOutputTest then covers what the
// table cannot express: which bytes reach the caller, and how the two-frame button write combines
// its results.
struct CommandCase {
    const char* name;
    std::function<CommandResult(DeviceSession&)> run;
    std::vector<std::vector<std::uint8_t>> frames;
    Waits successWaits;
    // LinkCheck, LinkRecover and FactoryReset report a failed send as 0xFF, the others as 2.
    CommandResult noDevice;
    // Empty where the command returns straight from the failed send; the rest still make their
    // first wait.
    Waits noDeviceWaits;
    // ReadConfigBlock and StartPairing give 2 here too, so their result does not tell a failed
    // read from a failed send; the others give 0.
    CommandResult readFails;
    Waits readFailWaits;   // with every read refused for good
    Waits busyWaits;       // with the device busy for good
};

// Counts up from 1, so a shifted, swapped or missing byte changes the expected frame.
SensorPayload SensorBytes() {
    SensorPayload payload{};
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
    return payload;
}
AdvancedPayload AdvancedBytes() {
    return {9, 8, 7, 6, 5, 4, 3, 2, 1, 0x83};
}
// Bytes run on across both frames: the second one's data must start at 0x40 + 28 = 0x5C, which
// shows a chunk sent twice or cut at the wrong place.
ButtonPayload ButtonBytes() {
    ButtonPayload payload{};
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(0x40 + i);
    return payload;
}
// The data of one button frame. Nothing checks the range, so from + 28 must not pass the end of
// the payload.
std::vector<std::uint8_t> Slice(const ButtonPayload& payload, std::size_t from) {
    return {payload.begin() + from, payload.begin() + from + 28};
}

// The outputs of the commands that return data.
DeviceInfoData info;
// At file scope because the captureless lambdas in Cases() write to it, and the short-answer test
// reads it after the run.
std::uint8_t level;

// A whole answer of the report's length with this status and the rest filled.
std::vector<std::uint8_t> Answer(std::size_t length, std::uint8_t status, std::uint8_t fill = 0) {
    std::vector<std::uint8_t> answer(length, fill);
    // The first byte goes with the length, 0xA0 for the long answer and 0xA1 for the short one.
    // Both writes need a length of at least 2.
    answer[0] = length == kLongAnswerLength ? 0xA0 : 0xA1;
    answer[1] = status;
    return answer;
}

// The write lambdas capture their payloads by value because they run after this function has
// returned. WriteButtonBindings shows how the waits build up: each chunk waits 500 and then 100, a
// refused read puts 50 between them, and a failed send ends the command after the first 500,
// without chunk 2.
std::vector<CommandCase> Cases() {
    const auto sensor = SensorBytes();
    const auto advanced = AdvancedBytes();
    const auto buttons = ButtonBytes();
    return {
        {"ReadConfigBlock", [](DeviceSession& session) { return ReadConfigBlock(session.link, 110, session.configBlock); }, {Frame(0x12)},
         {110}, 2, {110}, 2, {110, 50}, {110, 400, 600}},
        {"WriteSensorSettings", [=](DeviceSession& session) { return WriteSensorSettings(session.link, sensor, 500); },
         {Frame(0x14, 0x0F, 0x1C, 0, {sensor.begin(), sensor.end()})},
         {500}, 2, {500}, 0, {500, 50}, {500, 300, 500}},
        {"WriteAdvancedSettings", [=](DeviceSession& session) { return WriteAdvancedSettings(session.link, advanced, 880); },
         {Frame(0x15, 0x0F, 0x0A, 0, {advanced.begin(), advanced.end()})},
         {880}, 2, {880}, 0, {880, 50}, {880, 300, 500}},
        {"WriteButtonBindings", [=](DeviceSession& session) { return WriteButtonBindings(session.link, buttons, 500); },
         {Frame(0x16, 0x0F, 0x1C, 1, Slice(buttons, 0)), Frame(0x16, 0x0F, 0x1C, 2, Slice(buttons, 28))},
         {500, 100, 500, 100}, 2, {500}, 0, {500, 50, 100, 500, 50, 100},
         {500, 300, 500, 100, 500, 300, 500, 100}},
        {"ReadDeviceInfo", [](DeviceSession& session) { return ReadDeviceInfo(session.link, 150, info); }, {Frame(0x0E)},
         {150}, 2, {150}, 0, {150, 50}, {150, 300, 500}},
        {"ReadDongleInfo", [](DeviceSession& session) { return ReadDongleInfo(session.link, info); }, {Frame(0x0D)},
         {150}, 2, {150}, 0, {150, 50}, {150, 220, 420}},
        {"ReadBattery", [](DeviceSession& session) { return ReadBattery(session.link, 350, level); }, {Frame(0xB4)},
         {350}, 2, {350}, 0, {350, 50}, {350, 550, 750}},
        {"LinkCheck", [](DeviceSession& session) { return LinkCheck(session.link); }, {Frame(0x0F, 0x01)},
         {300}, 0xFF, {}, 0, {300, 50}, {300, 500, 700}},
        {"LinkRecover", [](DeviceSession& session) { return LinkRecover(session.link); }, {Frame(0x0F, 0x0F)},
         {300}, 0xFF, {}, 0, {300, 50}, {300, 500, 700}},
        {"FactoryReset", [](DeviceSession& session) { return FactoryReset(session.link, 800); }, {Frame(0x13)},
         {800}, 0xFF, {}, 0, {800, 50}, {800, 500, 700}},
        {"StartPairing", [](DeviceSession& session) { return StartPairing(session.link); }, {Frame(0x70)},
         {300}, 2, {}, 2, {300, 50}, {300, 250, 450}},
    };
}

class CommandTest : public DeviceTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    // The test parameter is an index into a freshly built table, not the case itself.
    CommandCase Case() const { return Cases()[GetParam()]; }
};

TEST_P(CommandTest, SendsItsFramesAndWaitsAndReturnsDone) {
    const CommandCase c = Case();
    sim.Plug(Device::Dongle);
    OpenAndClear(kDongleProductId);
    EXPECT_EQ(c.run(session), 1);
    EXPECT_EQ(sim.TakeFrames(Device::Dongle), c.frames);
    EXPECT_EQ(clock.Waits(), c.successWaits);
}

// No device is plugged or opened here, so the very first send fails.
TEST_P(CommandTest, WithoutADeviceReturnsTheSendFailure) {
    const CommandCase c = Case();
    clock.ClearWaits();
    EXPECT_EQ(c.run(session), c.noDevice);
    EXPECT_EQ(clock.Waits(), c.noDeviceWaits);
}

TEST_P(CommandTest, AFailedReadReturnsTheReadFailure) {
    const CommandCase c = Case();
    sim.Plug(Device::Dongle);
    OpenAndClear(kDongleProductId);
    // 100 refusals are more than any command here uses up, so the failure lasts for the whole run
    // while sends still go through.
    sim.FailTransfers(Device::Dongle, 100, EACCES, sim::Transfer::Read);
    EXPECT_EQ(c.run(session), c.readFails);
    EXPECT_EQ(clock.Waits(), c.readFailWaits);
}

// A busy answer leads to two more polls, each after its own wait, before the command gives up:
// ReadBattery waits 350, then 550, then 750 and returns 3.
TEST_P(CommandTest, ABusyDeviceReturnsThreeAfterTwoPolls) {
    const CommandCase c = Case();
    sim.Plug(Device::Dongle);
    OpenAndClear(kDongleProductId);
    sim.AnswerBusy(Device::Dongle, 100);
    EXPECT_EQ(c.run(session), 3);
    EXPECT_EQ(clock.Waits(), c.busyWaits);
}

TEST_P(CommandTest, AnotherStatusIsPassedThrough) {
    const CommandCase c = Case();
    sim.Plug(Device::Dongle);
    OpenAndClear(kDongleProductId);
    // Byte 1 of a frame is the command code, and 0x12, ReadConfigBlock, is the one answered with
    // the long report.
    const std::size_t length = c.frames[0][1] == 0x12 ? kLongAnswerLength : kShortAnswerLength;
    // One answer for each frame, so the button write sees status 7 for both of its chunks.
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        sim.QueueRawAnswer(Device::Dongle, Answer(length, 0x07));
    }
    EXPECT_EQ(c.run(session), 7);
}

TEST_P(CommandTest, AShortAnswerIsAFailedReadAndWritesNothing) {
    const CommandCase c = Case();
    sim.Plug(Device::Dongle);
    OpenAndClear(kDongleProductId);
    // Loads real settings first, so that the comparisons below would notice if a cut answer
    // overwrote them.
    ASSERT_EQ(ReadBlock(400), 1);
    const std::size_t length = c.frames[0][1] == 0x12 ? kLongAnswerLength : kShortAnswerLength;
    // The cuts leave nothing, no status, a done status without data, part of the data, and all but
    // the last byte. Even that last one must count as a failed read.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{17}, length - 1}) {
        SCOPED_TRACE(cut);
        const ConfigBlock block = session.configBlock;
        const SettingsImage image = EncodeSettingsImage(session.workingSettings);
        // 0xAB differs from the answer's 0x5A, so a single copied byte would show.
        info.fill(0xAB);
        level = 0xAB;
        // A "done" answer whose data would be all 0x5A, cut short.
        std::vector<std::uint8_t> answer = Answer(length, 1, 0x5A);
        answer.resize(cut);
        sim.QueueRawAnswer(Device::Dongle, answer);
        EXPECT_EQ(c.run(session), c.readFails);
        EXPECT_EQ(session.configBlock, block);
        EXPECT_EQ(EncodeSettingsImage(session.workingSettings), image);
        for (std::uint8_t byte : info) EXPECT_EQ(byte, 0xAB);
        EXPECT_EQ(level, 0xAB);
    }
}

// The end of the range is exclusive and must equal the number of entries in Cases(): an entry
// added there is not run until 11 is raised, and a larger number would index past the table.
INSTANTIATE_TEST_SUITE_P(All, CommandTest, ::testing::Range<std::size_t>(0, 11),
                         [](const auto& info) { return std::string(Cases()[info.param].name); });

class CommandOutputTest : public DeviceTest {
protected:
    // These tests start with the mouse itself plugged in, not the dongle that CommandTest uses.
    void SetUp() override {
        DeviceTest::SetUp();
        sim.Plug(Device::Mouse);
        OpenAndClear(kMouseProductId);
    }
};

TEST_F(CommandOutputTest, DeviceInfoCopiesTheFourteenDataBytesOnlyOnDone) {
    sim.SetMouseFirmware(0x0107);
    DeviceInfoData info{};
    ASSERT_EQ(ReadDeviceInfo(session.link, 150, info), 1);
    EXPECT_EQ(DeviceInfoProductId(info), 0x4C32);
    EXPECT_EQ(DeviceInfoFirmwareVersion(info), 0x0107);
    EXPECT_EQ(info[13], 0);  // the model fills byte 14 onward with 0xEE

    DeviceInfoData untouched;
    // A refused answer carries data bytes of 0x11, and none of them may replace the 0xAB.
    untouched.fill(0xAB);
    std::vector<std::uint8_t> refused(64, 0x11);
    refused[0] = 0xA1;
    refused[1] = 0x05;
    sim.QueueRawAnswer(Device::Mouse, refused);
    EXPECT_EQ(ReadDeviceInfo(session.link, 150, untouched), 5);
    for (std::uint8_t byte : untouched) EXPECT_EQ(byte, 0xAB);
}

TEST_F(CommandOutputTest, BatteryAndDongleVersionAreReadFromTheirBytes) {
    sim.SetBatteryLevel(37);
    std::uint8_t level = 0;
    ASSERT_EQ(ReadBattery(session.link, 300, level), 1);
    EXPECT_EQ(level, 37);

    // The dongle's version needs a session on the dongle, so the test reopens on its product id.
    sim.Plug(Device::Dongle);
    OpenAndClear(kDongleProductId);
    sim.SetDongleFirmware(0x0250);
    DeviceInfoData info{};
    ASSERT_EQ(ReadDongleInfo(session.link, info), 1);
    EXPECT_EQ(DongleInfoFirmwareVersion(info), 0x0250);
}

TEST_F(CommandOutputTest, ConfigBlockWithAnotherStatusChangesNothing) {
    ASSERT_EQ(ReadBlock(110), 1);
    const auto block = session.configBlock;
    const auto image = EncodeSettingsImage(session.workingSettings);
    // As long as a real block, so the status 5 alone is what keeps its data out of the session.
    std::vector<std::uint8_t> refused(1041, 0x99);
    refused[0] = 0xA0;
    refused[1] = 0x05;
    sim.QueueRawAnswer(Device::Mouse, refused);
    EXPECT_EQ(ReadBlock(110), 5);
    EXPECT_EQ(session.configBlock, block);
    EXPECT_EQ(EncodeSettingsImage(session.workingSettings), image);
}

TEST_F(CommandOutputTest, OversizedAndGarbageAnswersEndAsAPlainResult) {
    DeviceInfoData data{};
    // The fill also puts 0x01, done, in the status byte, so the surplus length is the only odd
    // thing about this answer.
    sim.QueueRawAnswer(Device::Mouse, std::vector<std::uint8_t>(5000, 0x01));
    EXPECT_EQ(ReadDeviceInfo(session.link, 150, data), 1);  // cut to the report's length
    EXPECT_EQ(data[0], 0x01);

    std::vector<std::uint8_t> garbage(64, 0xFF);
    garbage[0] = 0x00;
    garbage[1] = 0xFE;
    sim.QueueRawAnswer(Device::Mouse, garbage);
    std::uint8_t battery = 0;
    // 0xFE is passed on like any other status, and the battery output keeps its 0.
    EXPECT_EQ(ReadBattery(session.link, 300, battery), 0xFE);
    EXPECT_EQ(battery, 0);
}

TEST_F(CommandOutputTest, ButtonWriteIsDoneOnlyWhenBothFramesAreAccepted) {
    const auto payload = ButtonBytes();
    sim.QueueRawAnswer(Device::Mouse, Answer(64, 0x04));
    EXPECT_EQ(WriteButtonBindings(session.link, payload, 500), 4);  // chunk 2 is still sent, and accepted
    EXPECT_EQ(sim.TakeFrames(Device::Mouse).size(), 2u);

    // Queued answers are used in order: chunk 1 is accepted and chunk 2 refused, so the result is
    // chunk 2's status.
    sim.QueueRawAnswer(Device::Mouse, Answer(64, 0x01));
    sim.QueueRawAnswer(Device::Mouse, Answer(64, 0x05));
    EXPECT_EQ(WriteButtonBindings(session.link, payload, 500), 5);

    // The last argument lets one send through first, so the failure hits chunk 2.
    sim.FailTransfers(Device::Mouse, 1, EIO, sim::Transfer::Send, 1);
    clock.ClearWaits();
    EXPECT_EQ(WriteButtonBindings(session.link, payload, 500), 2);  // chunk 1 already accepted
    // There is no closing 100, since the command ends at the failed send.
    EXPECT_EQ(clock.Waits(), Waits({500, 100, 500}));

    // The plain send has no retries.
    sim.TakeFrames(Device::Mouse);
    sim.FailTransfers(Device::Mouse, 1, EINVAL, sim::Transfer::Send);
    EXPECT_EQ(WriteButtonBindings(session.link, payload, 500), 2);
    // The one frame is the failed attempt: it is neither repeated nor followed by chunk 2.
    EXPECT_EQ(sim.TakeFrames(Device::Mouse).size(), 1u);

    sim.FailTransfers(Device::Mouse, 1, EACCES, sim::Transfer::Read, 1);
    EXPECT_EQ(WriteButtonBindings(session.link, payload, 500), 0);  // chunk 2's answer lost: not known to be saved
}

}  // namespace
}  // namespace kestrova::testing
