// The settings record decoded from the configuration block, factory defaults, the
// unsaved-changes comparison and the write payloads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/protocol/command_table.h"

namespace kestrova {

struct CpiLevel {
    std::uint8_t separateXY = 0;
    std::uint16_t cpiX = 0;
    std::uint16_t cpiY = 0;
};

struct ButtonBinding {
    std::uint8_t actionType = 0;
    std::uint8_t actionCode = 0;
    std::uint16_t param1 = 0;
    std::uint16_t param2 = 0;
    std::uint8_t clickFilter = 0;
};

// Bits of filterFlags.
constexpr std::uint8_t kSlamclickFilterFlag = 0x01;
constexpr std::uint8_t kMotionJitterFilterFlag = 0x10;
// The bit of powerSavingTime and deepSleepTime that switches the timer off; the
// bits below it hold the delay in minutes.
constexpr std::uint8_t kTimerOffFlag = 0x80;
constexpr std::uint8_t kTimerMinutesMask = 0x7F;

constexpr std::size_t kCpiLevelCount = 4;
constexpr std::size_t kButtonCount = 8;
constexpr std::size_t kReservedBlockLength = 20;

struct SettingsRecord {
    std::uint8_t headerByte = 0;
    std::uint8_t pollingRate = 0;
    std::uint8_t powerSavingTime = 0;
    std::uint8_t deepSleepTime = 0;
    std::uint8_t filterFlags = 0;
    std::uint8_t sensorByte13 = 0;
    std::uint8_t cpiLevelCount = 0;
    std::uint8_t sensorByte7 = 0;
    std::uint8_t angleSnapping = 0;
    std::uint8_t rippleControl = 0;
    std::uint8_t motionSync = 0;
    std::uint8_t liftOffLed = 0;
    std::uint8_t liftOffDistance = 0;
    std::array<CpiLevel, kCpiLevelCount> cpiLevels{};
    std::array<ButtonBinding, kButtonCount> buttons{};
    std::array<std::uint8_t, kReservedBlockLength> reservedBlock{};
};

constexpr std::size_t kSettingsImageLength = 114;
constexpr std::size_t kSensorPayloadLength = 28;
constexpr std::size_t kAdvancedPayloadLength = 10;
constexpr std::size_t kButtonPayloadLength = 56;

using ConfigBlock = std::array<std::uint8_t, kConfigBlockLength>;
using SettingsImage = std::array<std::uint8_t, kSettingsImageLength>;
using SensorPayload = std::array<std::uint8_t, kSensorPayloadLength>;
using AdvancedPayload = std::array<std::uint8_t, kAdvancedPayloadLength>;
using ButtonPayload = std::array<std::uint8_t, kButtonPayloadLength>;


// The writes that carry the block's fields to the mouse, each with a payload of its own.
enum class BlockWrite : std::uint8_t { Sensor, Advanced, Buttons };
inline constexpr std::size_t kBlockWriteCount = 3;
inline constexpr int kNotCarried = -1;

// One field of the configuration block: where it lies, how wide it is (1 or 2 bytes,
// little-endian), where each write that carries it puts it, its factory value, and the
// record's member that holds it. The first backup format names a field by `part`
// (an array of the record, or none), `index` in it and `name` (none: the element itself).
struct BlockField {
    const char* part;
    std::size_t index;
    const char* name;
    std::size_t offset;
    std::size_t width;
    std::array<int, kBlockWriteCount> payloadOffset;  // kNotCarried where a write does not carry it
    int factory;                                      // kNotCarried: a factory reset keeps it
    std::uint16_t (*get)(const SettingsRecord&, std::size_t index);
    void (*set)(SettingsRecord&, std::size_t index, std::uint16_t value);

    bool CarriedBy(BlockWrite write) const { return payloadOffset[static_cast<std::size_t>(write)] != kNotCarried; }
    std::uint16_t Get(const SettingsRecord& record) const { return get(record, index); }
    void Set(SettingsRecord& record, std::uint16_t value) const { set(record, index, value); }
};

// Every field of the block, in the order of their offsets.
const std::vector<BlockField>& BlockFields();
// The field of a part and index, by name; null when there is none.
const BlockField* FindBlockField(const char* part, std::size_t index, const char* name);

void DecodeSettings(const ConfigBlock& block, SettingsRecord& record);
// Factory defaults for every field but reservedBlock, which keeps what it holds.
void ResetSettingsToDefaults(SettingsRecord& record);
SettingsImage EncodeSettingsImage(const SettingsRecord& record);
bool SettingsDiffer(const SettingsRecord& first, const SettingsRecord& second);

SensorPayload EncodeSensorPayload(const SettingsRecord& record);
AdvancedPayload EncodeAdvancedPayload(const SettingsRecord& record);
ButtonPayload EncodeButtonPayload(const SettingsRecord& record);

// Takes into `target` exactly the fields that one write carries, so that the device
// copy only counts as saved what the mouse accepted.
void CopyWrittenFields(BlockWrite write, const SettingsRecord& source, SettingsRecord& target);
// Every field any write carries: what loading a whole record into the mouse changes.
void CopyAllWrittenFields(const SettingsRecord& source, SettingsRecord& target);

// The CPI values the mouse takes: multiples of kCpiStep from kLeastCpi to kMostCpi.
inline constexpr std::uint32_t kLeastCpi = 50;
inline constexpr std::uint32_t kMostCpi = 26000;
inline constexpr std::uint32_t kCpiStep = 50;
// Rounds any number to a valid CPI value: the nearest multiple of 50 from 50 to 26000.
std::uint16_t NormalizeCpi(std::uint32_t value);
// Whether the value is one the mouse takes as it is.
bool ValidCpi(std::uint32_t value);

}  // namespace kestrova
