/*
 * Converts between the settings record and the byte layouts used for the mouse. DecodeSettings
 * reads a configuration block, and EncodeSettingsImage lays a record out at the same offsets,
 * which also serves to compare two records. The sensor, advanced and button payloads each carry a
 * part of the record in an order of their own, and each has a Copy function that transfers the
 * same fields between records. The CPI helpers at the end hold the rule for a valid value.
 */
#include "settings.h"

#include <algorithm>

#include "byte_order.h"

namespace kestrova {

namespace {

namespace offset {
// Offsets into the configuration block. Bytes 1 and 2 have no name here: decoding passes over them
// and the image leaves them zero.
constexpr std::size_t kHeader = 0;
constexpr std::size_t kDeepSleep = 3;
constexpr std::size_t kPowerSaving = 4;
constexpr std::size_t kPollingRate = 5;
constexpr std::size_t kFilterFlags = 6;
constexpr std::size_t kSensorByte7 = 7;
constexpr std::size_t kLiftOffLed = 8;
constexpr std::size_t kLiftOffDistance = 9;
constexpr std::size_t kAngleSnapping = 10;
constexpr std::size_t kRippleControl = 11;
constexpr std::size_t kMotionSync = 12;
constexpr std::size_t kSensorByte13 = 13;
constexpr std::size_t kCpiLevelCount = 14;
constexpr std::size_t kReserved = 15;
constexpr std::size_t kCpiLevels = 35;
constexpr std::size_t kButtons = 55;
}  // namespace offset

constexpr std::size_t kCpiEntryLength = 5;
constexpr std::size_t kButtonEntryLength = 7;
// These tie the offsets to the counts, so that changing one alone fails to compile: 15 + 20
// reserved bytes = 35, 35 + 4 levels of 5 = 55, and 55 + 8 buttons of 7 = 111.
static_assert(offset::kReserved + kReservedBlockLength == offset::kCpiLevels);
static_assert(offset::kCpiLevels + kCpiLevelCount * kCpiEntryLength == offset::kButtons);
static_assert(offset::kButtons + kButtonCount * kButtonEntryLength == 111);
static_assert(kButtonPayloadLength == kButtonCount * kButtonEntryLength);

// One entry is five bytes: the flag, then X and Y with the low byte first. A CPI of 400, which is
// 0x0190, is stored as 0x90, 0x01.
void DecodeCpiLevel(const std::uint8_t* entry, CpiLevel& level) {
    level.separateXY = entry[0];
    level.cpiX = GetLe16(entry, 1);
    level.cpiY = GetLe16(entry, 3);
}

void EncodeCpiLevel(const CpiLevel& level, std::uint8_t* entry) {
    entry[0] = level.separateXY;
    PutLe16(entry, 1, level.cpiX);
    PutLe16(entry, 3, level.cpiY);
}

void DecodeButton(const std::uint8_t* entry, ButtonBinding& button) {
    button.actionType = entry[0];
    button.actionCode = entry[1];
    button.param1 = GetLe16(entry, 2);
    button.param2 = GetLe16(entry, 4);
    button.clickFilter = entry[6];
}

void EncodeButton(const ButtonBinding& button, std::uint8_t* entry) {
    entry[0] = button.actionType;
    entry[1] = button.actionCode;
    PutLe16(entry, 2, button.param1);
    PutLe16(entry, 4, button.param2);
    entry[6] = button.clickFilter;
}

}  // namespace

// Values are taken as they stand, with no range check, so a record can hold a CPI that ValidCpi
// rejects.
void DecodeSettings(const ConfigBlock& block, SettingsRecord& record) {
    const std::uint8_t* bytes = block.data();
    record.headerByte = bytes[offset::kHeader];
    record.deepSleepTime = bytes[offset::kDeepSleep];
    record.powerSavingTime = bytes[offset::kPowerSaving];
    record.pollingRate = bytes[offset::kPollingRate];
    record.filterFlags = bytes[offset::kFilterFlags];
    record.sensorByte7 = bytes[offset::kSensorByte7];
    record.liftOffLed = bytes[offset::kLiftOffLed];
    record.liftOffDistance = bytes[offset::kLiftOffDistance];
    record.angleSnapping = bytes[offset::kAngleSnapping];
    record.rippleControl = bytes[offset::kRippleControl];
    record.motionSync = bytes[offset::kMotionSync];
    record.sensorByte13 = bytes[offset::kSensorByte13];
    record.cpiLevelCount = bytes[offset::kCpiLevelCount];
    std::copy_n(bytes + offset::kReserved, kReservedBlockLength, record.reservedBlock.begin());
    for (std::size_t i = 0; i < kCpiLevelCount; ++i) {
        DecodeCpiLevel(bytes + offset::kCpiLevels + i * kCpiEntryLength, record.cpiLevels[i]);
    }
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        DecodeButton(bytes + offset::kButtons + i * kButtonEntryLength, record.buttons[i]);
    }
}

// Sets every field except reservedBlock, which keeps what the caller's record had. SettingsDiffer
// compares that block too, so two records reset this way can still differ.
void ResetSettingsToDefaults(SettingsRecord& record) {
    record.headerByte = 0;
    record.pollingRate = 0x02;
    record.powerSavingTime = 0x01;
    record.deepSleepTime = 0x03;
    record.filterFlags = 0x11;
    record.sensorByte13 = 0x02;
    record.cpiLevelCount = 4;
    record.sensorByte7 = 0;
    record.angleSnapping = 0;
    record.rippleControl = 0;
    record.motionSync = 0;
    record.liftOffLed = 1;
    record.liftOffDistance = 1;
    const std::uint16_t defaultCpi[kCpiLevelCount] = {400, 800, 1600, 3200};
    for (std::size_t i = 0; i < kCpiLevelCount; ++i) {
        record.cpiLevels[i] = CpiLevel{0, defaultCpi[i], defaultCpi[i]};
    }
    const std::uint8_t defaultActions[kButtonCount][2] = {
        {0x00, 0x01}, {0x00, 0x02}, {0x00, 0x04}, {0x00, 0x08},
        {0x00, 0x10}, {0x09, 0xF1}, {0x01, 0x01}, {0x01, 0xFF}};
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        // Every button starts with both parameters at zero and a click filter of 8.
        record.buttons[i] = ButtonBinding{defaultActions[i][0], defaultActions[i][1], 0, 0, 8};
    }
}

// Starts from zeros, so the bytes without a field are the same in every image and can't make two
// records look different.
SettingsImage EncodeSettingsImage(const SettingsRecord& record) {
    SettingsImage image{};
    std::uint8_t* bytes = image.data();
    bytes[offset::kHeader] = record.headerByte;
    bytes[offset::kDeepSleep] = record.deepSleepTime;
    bytes[offset::kPowerSaving] = record.powerSavingTime;
    bytes[offset::kPollingRate] = record.pollingRate;
    bytes[offset::kFilterFlags] = record.filterFlags;
    bytes[offset::kSensorByte7] = record.sensorByte7;
    bytes[offset::kLiftOffLed] = record.liftOffLed;
    bytes[offset::kLiftOffDistance] = record.liftOffDistance;
    bytes[offset::kAngleSnapping] = record.angleSnapping;
    bytes[offset::kRippleControl] = record.rippleControl;
    bytes[offset::kMotionSync] = record.motionSync;
    bytes[offset::kSensorByte13] = record.sensorByte13;
    bytes[offset::kCpiLevelCount] = record.cpiLevelCount;
    std::copy(record.reservedBlock.begin(), record.reservedBlock.end(), bytes + offset::kReserved);
    for (std::size_t i = 0; i < kCpiLevelCount; ++i) {
        EncodeCpiLevel(record.cpiLevels[i], bytes + offset::kCpiLevels + i * kCpiEntryLength);
    }
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        EncodeButton(record.buttons[i], bytes + offset::kButtons + i * kButtonEntryLength);
    }
    return image;
}

// Compares encoded images, so a field counts only if EncodeSettingsImage writes it; a new field
// has to be added there to be noticed.
bool SettingsDiffer(const SettingsRecord& first, const SettingsRecord& second) {
    return EncodeSettingsImage(first) != EncodeSettingsImage(second);
}

// The order differs from the configuration block: the level count comes before sensorByte13, and
// byte 5 is always zero. motionSync is not here but in the advanced payload. The levels start at
// byte 8, five bytes each, so the third is at 18.
SensorPayload EncodeSensorPayload(const SettingsRecord& record) {
    SensorPayload payload{};
    payload[0] = record.sensorByte7;
    payload[1] = record.liftOffLed;
    payload[2] = record.liftOffDistance;
    payload[3] = record.angleSnapping;
    payload[4] = record.rippleControl;
    payload[5] = 0;
    payload[6] = record.cpiLevelCount;
    payload[7] = record.sensorByte13;
    for (std::size_t i = 0; i < kCpiLevelCount; ++i) {
        EncodeCpiLevel(record.cpiLevels[i], payload.data() + 8 + i * kCpiEntryLength);
    }
    return payload;
}

AdvancedPayload EncodeAdvancedPayload(const SettingsRecord& record) {
    AdvancedPayload payload{};
    payload[0] = record.motionSync;
    payload[1] = record.pollingRate;
    payload[2] = record.filterFlags;
    payload[3] = record.powerSavingTime;
    // Only the first five buttons have their click filter here, in bytes 4 to 8, which is why
    // deepSleepTime follows at 9.
    for (std::size_t i = 0; i < 5; ++i) {
        payload[4 + i] = record.buttons[i].clickFilter;
    }
    payload[9] = record.deepSleepTime;
    return payload;
}

// Uses the same seven-byte entries as the image, without its offset: the third button starts at
// byte 14. The click filters of all eight buttons are included, so the first five travel in the
// advanced payload as well.
ButtonPayload EncodeButtonPayload(const SettingsRecord& record) {
    ButtonPayload payload{};
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        EncodeButton(record.buttons[i], payload.data() + i * kButtonEntryLength);
    }
    return payload;
}

// Copies exactly the fields EncodeSensorPayload sends; the two lists must change together.
void CopySensorFields(const SettingsRecord& source, SettingsRecord& target) {
    target.sensorByte7 = source.sensorByte7;
    target.liftOffLed = source.liftOffLed;
    target.liftOffDistance = source.liftOffDistance;
    target.angleSnapping = source.angleSnapping;
    target.rippleControl = source.rippleControl;
    target.cpiLevelCount = source.cpiLevelCount;
    target.sensorByte13 = source.sensorByte13;
    target.cpiLevels = source.cpiLevels;
}

// The counterpart of EncodeAdvancedPayload: buttons past the fifth keep the target's click filter,
// and the actions of all buttons stay untouched.
void CopyAdvancedFields(const SettingsRecord& source, SettingsRecord& target) {
    target.motionSync = source.motionSync;
    target.pollingRate = source.pollingRate;
    target.filterFlags = source.filterFlags;
    target.powerSavingTime = source.powerSavingTime;
    target.deepSleepTime = source.deepSleepTime;
    for (std::size_t i = 0; i < 5; ++i) {
        target.buttons[i].clickFilter = source.buttons[i].clickFilter;
    }
}

// Replaces whole bindings, click filters included, so it overwrites those that CopyAdvancedFields
// set before it.
void CopyButtonFields(const SettingsRecord& source, SettingsRecord& target) {
    target.buttons = source.buttons;
}

bool ValidCpi(std::uint32_t value) {
    return value >= 50 && value <= 26000 && value % 50 == 0;
}

// Returns the nearest multiple of 50 within 50 to 26000, with halves going up: 1624 gives 1600 and
// 1625 gives 1650. The result always passes ValidCpi.
std::uint16_t NormalizeCpi(std::uint32_t value) {
    if (value < 50) {
        return 50;
    }
    if (value > 26000) {
        return 26000;
    }
    // The limits above keep the rounding in range: 25999 is 519 steps with 49 over, which becomes
    // 520 steps, exactly 26000, and that fits in 16 bits.
    std::uint32_t steps = value / 50;
    if (value % 50 >= 25) {
        ++steps;
    }
    return static_cast<std::uint16_t>(steps * 50);
}

}  // namespace kestrova
