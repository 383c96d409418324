/*
 * Translates between the bytes of the configuration block and SettingsRecord, and builds the
 * payloads that write settings back. Apart from the two CPI functions at the end, the work runs on
 * one table, made on the first call of BlockFields: a row says where a field lies in the block,
 * where each write puts it, its factory value and the member that holds it. Decoding, resetting,
 * encoding and copying are loops over those rows, so a field is added or moved in the table and
 * the loops follow.
 */
#include "device/protocol/settings.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>

#include "device/protocol/byte_order.h"

namespace kestrova {

namespace {

// Where the parts of the block begin; the settings image is the block's first bytes.
namespace offset {
constexpr std::size_t kReserved = 15;
constexpr std::size_t kCpiLevels = 35;
constexpr std::size_t kButtons = 55;
}  // namespace offset

constexpr std::size_t kCpiEntryLength = 5;
constexpr std::size_t kButtonEntryLength = 7;
// The sensor write carries the block's bytes 7 to 14 (mostly in their order) and the CPI
// levels after them; the button write carries the button entries as the block holds them.
constexpr std::size_t kSensorPayloadStart = 7;
constexpr std::size_t kSensorPayloadLevels = 8;
// The parts have to meet without a gap: 15 + 20 = 35, 35 + 4 * 5 = 55 and 55 + 8 * 7 = 111. A
// changed count or entry length stops the build here until offsets and payload lengths agree
// again.
static_assert(offset::kReserved + kReservedBlockLength == offset::kCpiLevels);
static_assert(offset::kCpiLevels + kCpiLevelCount * kCpiEntryLength == offset::kButtons);
static_assert(offset::kButtons + kButtonCount * kButtonEntryLength == 111);
static_assert(kButtonPayloadLength == kButtonCount * kButtonEntryLength);
static_assert(kSensorPayloadLength == kSensorPayloadLevels + kCpiLevelCount * kCpiEntryLength);

constexpr int kNone = kNotCarried;

// Payload offsets: sensor, advanced, buttons.
using Carried = std::array<int, kBlockWriteCount>;

int SensorAt(std::size_t blockOffset) {
    return static_cast<int>(blockOffset - kSensorPayloadStart);
}

// The record's member behind a field: a byte of its own, or a member of an array's element.
template <auto Member>
std::uint16_t GetMember(const SettingsRecord& record, std::size_t) {
    return record.*Member;
}
// The value comes as 16 bits whatever the member's type, and the cast narrows it to the low byte
// for a one-byte member. The unused index is there to fit BlockField's function pointer.
template <auto Member>
void SetMember(SettingsRecord& record, std::size_t, std::uint16_t value) {
    record.*Member = static_cast<std::remove_reference_t<decltype(record.*Member)>>(value);
}
template <auto Array, auto Member>
std::uint16_t GetElement(const SettingsRecord& record, std::size_t index) {
    return (record.*Array)[index].*Member;
}
template <auto Array, auto Member>
void SetElement(SettingsRecord& record, std::size_t index, std::uint16_t value) {
    auto& element = (record.*Array)[index];
    element.*Member = static_cast<std::remove_reference_t<decltype(element.*Member)>>(value);
}

// A byte of the record's own.
template <auto Member>
BlockField Own(const char* name, std::size_t at, Carried carried, int factory) {
    // Part null and index 0 mark a member outside the arrays, which is how FindBlockField matches
    // it. The width is fixed at 1, so this fits one-byte members only.
    return {nullptr, 0, name, at, 1, carried, factory, GetMember<Member>, SetMember<Member>};
}

// A member of an element of one of the record's arrays.
template <auto Array, auto Member>
BlockField Element(const char* part, std::size_t index, const char* name, std::size_t at, Carried carried, int factory) {
    using Type = typename std::remove_reference_t<decltype(std::declval<SettingsRecord&>().*Array)>::value_type;
    const std::size_t width = sizeof(std::declval<Type&>().*Member);
    return {part, index, name, at, width, carried, factory, GetElement<Array, Member>, SetElement<Array, Member>};
}

std::vector<BlockField> MakeBlockFields() {
    using R = SettingsRecord;
    // In each triple the position stands for the write and the number for the byte in its payload.
    // The advanced payload is spread over the table: motion sync 0, polling rate 1, filter flags
    // 2, power saving 3, five click filters 4 to 8, deep sleep 9.
    std::vector<BlockField> fields = {
        Own<&R::headerByte>("headerByte", 0, {kNone, kNone, kNone}, 0),
        Own<&R::deepSleepTime>("deepSleepTime", 3, {kNone, 9, kNone}, 0x03),
        Own<&R::powerSavingTime>("powerSavingTime", 4, {kNone, 3, kNone}, 0x01),
        Own<&R::pollingRate>("pollingRate", 5, {kNone, 1, kNone}, 0x02),
        Own<&R::filterFlags>("filterFlags", 6, {kNone, 2, kNone}, 0x11),
        Own<&R::sensorByte7>("sensorByte7", 7, {SensorAt(7), kNone, kNone}, 0),
        Own<&R::liftOffLed>("liftOffLed", 8, {SensorAt(8), kNone, kNone}, 1),
        Own<&R::liftOffDistance>("liftOffDistance", 9, {SensorAt(9), kNone, kNone}, 1),
        Own<&R::angleSnapping>("angleSnapping", 10, {SensorAt(10), kNone, kNone}, 0),
        Own<&R::rippleControl>("rippleControl", 11, {SensorAt(11), kNone, kNone}, 0),
        // The sensor write keeps a zero where the block has motion sync, which the
        // advanced write carries.
        Own<&R::motionSync>("motionSync", 12, {kNone, 0, kNone}, 0),
        // The sensor write carries these two the other way round.
        Own<&R::sensorByte13>("sensorByte13", 13, {SensorAt(14), kNone, kNone}, 0x02),
        Own<&R::cpiLevelCount>("cpiLevelCount", 14, {SensorAt(13), kNone, kNone}, 4),
    };
    // No write carries these bytes and they have no factory value, so payloads and a reset pass
    // them by, while decoding and the image include them. The lambdas capture nothing, which lets
    // them serve as the row's plain function pointers.
    for (std::size_t i = 0; i < kReservedBlockLength; ++i) {
        fields.push_back({"reservedBlock", i, nullptr, offset::kReserved + i, 1, {kNone, kNone, kNone}, kNone,
                          [](const SettingsRecord& r, std::size_t at) -> std::uint16_t { return r.reservedBlock[at]; },
                          [](SettingsRecord& r, std::size_t at, std::uint16_t v) {
                              r.reservedBlock[at] = static_cast<std::uint8_t>(v);
                          }});
    }
    const std::uint16_t factoryCpi[kCpiLevelCount] = {400, 800, 1600, 3200};
    for (std::size_t i = 0; i < kCpiLevelCount; ++i) {
        // The same entry has two homes: level 2 begins at 35 + 2 * 5 = 45 in the block and at 8 +
        // 2 * 5 = 18 in the sensor payload, with X one byte and Y three bytes further on in both.
        const std::size_t at = offset::kCpiLevels + i * kCpiEntryLength;
        const int sent = static_cast<int>(kSensorPayloadLevels + i * kCpiEntryLength);
        fields.push_back(Element<&R::cpiLevels, &CpiLevel::separateXY>("cpiLevels", i, "separateXY", at, {sent, kNone, kNone}, 0));
        fields.push_back(Element<&R::cpiLevels, &CpiLevel::cpiX>("cpiLevels", i, "cpiX", at + 1, {sent + 1, kNone, kNone},
                                                                 factoryCpi[i]));
        fields.push_back(Element<&R::cpiLevels, &CpiLevel::cpiY>("cpiLevels", i, "cpiY", at + 3, {sent + 3, kNone, kNone},
                                                                 factoryCpi[i]));
    }
    const std::uint8_t factoryActions[kButtonCount][2] = {
        {0x00, 0x01}, {0x00, 0x02}, {0x00, 0x04}, {0x00, 0x08}, {0x00, 0x10}, {0x09, 0xF1}, {0x01, 0x01}, {0x01, 0xFF}};
    // The advanced write carries the click filters of the first five entries, from its
    // fifth byte on.
    constexpr std::size_t kFiltersWrittenAlone = 5;
    constexpr int kAdvancedFilters = 4;
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        const std::size_t at = offset::kButtons + i * kButtonEntryLength;
        const int sent = static_cast<int>(i * kButtonEntryLength);
        // Entry 4 gives 4 + 4 = 8, the last byte before the deep sleep time, and entry 5 gives
        // kNone. The first five filters thus travel in two writes, and CopyWrittenFields copies
        // them for either one.
        const int alone = i < kFiltersWrittenAlone ? kAdvancedFilters + static_cast<int>(i) : kNone;
        fields.push_back(Element<&R::buttons, &ButtonBinding::actionType>("buttons", i, "actionType", at, {kNone, kNone, sent},
                                                                          factoryActions[i][0]));
        fields.push_back(Element<&R::buttons, &ButtonBinding::actionCode>("buttons", i, "actionCode", at + 1,
                                                                          {kNone, kNone, sent + 1}, factoryActions[i][1]));
        fields.push_back(Element<&R::buttons, &ButtonBinding::param1>("buttons", i, "param1", at + 2, {kNone, kNone, sent + 2}, 0));
        fields.push_back(Element<&R::buttons, &ButtonBinding::param2>("buttons", i, "param2", at + 4, {kNone, kNone, sent + 4}, 0));
        fields.push_back(Element<&R::buttons, &ButtonBinding::clickFilter>("buttons", i, "clickFilter", at + 6,
                                                                           {kNone, alone, sent + 6}, 8));
    }
    return fields;
}

std::uint16_t Read(const std::uint8_t* bytes, std::size_t at, std::size_t width) {
    return width == 2 ? GetLe16(bytes, at) : bytes[at];
}

void Write(std::uint8_t* bytes, std::size_t at, std::size_t width, std::uint16_t value) {
    if (width == 2) {
        PutLe16(bytes, at, value);
    } else {
        bytes[at] = static_cast<std::uint8_t>(value);
    }
}

template <std::size_t Length>
std::array<std::uint8_t, Length> EncodePayload(BlockWrite write, const SettingsRecord& record) {
    // A byte that no row claims stays zero, such as byte 5 of the sensor payload, where motion
    // sync would fall. Length has to match the write, because the rows' offsets are used as they
    // are.
    std::array<std::uint8_t, Length> payload{};
    for (const BlockField& field : BlockFields()) {
        if (field.CarriedBy(write)) {
            Write(payload.data(), static_cast<std::size_t>(field.payloadOffset[static_cast<std::size_t>(write)]),
                  field.width, field.Get(record));
        }
    }
    return payload;
}

}  // namespace

const std::vector<BlockField>& BlockFields() {
    // Built once and never changed after, so pointers into it, such as those FindBlockField
    // returns, stay good while the program runs.
    static const std::vector<BlockField> fields = MakeBlockFields();
    return fields;
}

const BlockField* FindBlockField(const char* part, std::size_t index, const char* name) {
    // Compares the characters, not the pointers; null equals only null. A reserved byte is
    // therefore found by passing null for its name.
    const auto same = [](const char* a, const char* b) {
        return a == nullptr || b == nullptr ? a == b : std::string_view(a) == b;
    };
    for (const BlockField& field : BlockFields()) {
        if (same(field.part, part) && field.index == (part == nullptr ? 0 : index) && same(field.name, name)) {
            return &field;
        }
    }
    return nullptr;
}

void DecodeSettings(const ConfigBlock& block, SettingsRecord& record) {
    for (const BlockField& field : BlockFields()) {
        field.Set(record, Read(block.data(), field.offset, field.width));
    }
}

void ResetSettingsToDefaults(SettingsRecord& record) {
    for (const BlockField& field : BlockFields()) {
        if (field.factory != kNotCarried) {
            field.Set(record, static_cast<std::uint16_t>(field.factory));
        }
    }
}

SettingsImage EncodeSettingsImage(const SettingsRecord& record) {
    // Block bytes 1, 2 and 111 to 113 have no row and stay zero in the image, so it serves to
    // compare records, not as a copy of the block.
    SettingsImage image{};
    for (const BlockField& field : BlockFields()) {
        Write(image.data(), field.offset, field.width, field.Get(record));
    }
    return image;
}

bool SettingsDiffer(const SettingsRecord& first, const SettingsRecord& second) {
    // Comparing images leaves out padding inside the structs. Header and reserved bytes count too,
    // although no write carries them.
    return EncodeSettingsImage(first) != EncodeSettingsImage(second);
}

SensorPayload EncodeSensorPayload(const SettingsRecord& record) {
    return EncodePayload<kSensorPayloadLength>(BlockWrite::Sensor, record);
}

AdvancedPayload EncodeAdvancedPayload(const SettingsRecord& record) {
    return EncodePayload<kAdvancedPayloadLength>(BlockWrite::Advanced, record);
}

ButtonPayload EncodeButtonPayload(const SettingsRecord& record) {
    return EncodePayload<kButtonPayloadLength>(BlockWrite::Buttons, record);
}

void CopyWrittenFields(BlockWrite write, const SettingsRecord& source, SettingsRecord& target) {
    for (const BlockField& field : BlockFields()) {
        if (field.CarriedBy(write)) {
            field.Set(target, field.Get(source));
        }
    }
}

void CopyAllWrittenFields(const SettingsRecord& source, SettingsRecord& target) {
    // The header byte and the reserved block are in none of the three writes, so they stay the
    // target's.
    for (const BlockWrite write : {BlockWrite::Sensor, BlockWrite::Advanced, BlockWrite::Buttons}) {
        CopyWrittenFields(write, source, target);
    }
}

bool ValidCpi(std::uint32_t value) {
    return value >= kLeastCpi && value <= kMostCpi && value % kCpiStep == 0;
}

std::uint16_t NormalizeCpi(std::uint32_t value) {
    // Capped before rounding, because rounding up near the top of 32 bits would overflow:
    // 4294967295 would wrap round to 4 and end as 50 instead of 26000.
    value = std::min(value, kMostCpi);
    // A remainder of 25 or more rounds up: 1624 gives 32 steps and 1600, 1625 gives 33 steps and
    // 1650. Numbers below 25 give no steps, and the clamp lifts them to 50.
    const std::uint32_t steps = value / kCpiStep + (value % kCpiStep >= kCpiStep / 2 ? 1 : 0);
    return static_cast<std::uint16_t>(std::clamp(steps * kCpiStep, kLeastCpi, kMostCpi));
}

}  // namespace kestrova
