/*
 * Turns a settings record into indented JSON and back. One table of byte members drives both
 * directions, so a field added there is written and is also required on reading, while CPI levels,
 * buttons and the reserved block are spelled out in both functions. Reading checks presence, type,
 * range and array length, and fills a local record that replaces the caller's once everything has
 * passed; on an error the caller's record is left as it was.
 */
#include "record_json.h"

#include <nlohmann/json.hpp>

namespace kestrova::ctl {

namespace {

using nlohmann::json;

// The format name and the version must match exactly on reading, so raising the version makes
// RecordFromJson refuse files written before.
constexpr const char* kFormat = "kestrova-config settings";
constexpr int kFormatVersion = 1;

// Pairs a JSON name with a pointer to member, so that one loop can reach the fields through
// record.*field.
struct ByteField {
    const char* name;
    std::uint8_t SettingsRecord::*field;
};

// These names are part of the file format: after renaming one, files exported earlier fail on
// reading.
constexpr ByteField kByteFields[] = {
    {"headerByte", &SettingsRecord::headerByte},       {"pollingRate", &SettingsRecord::pollingRate},
    {"powerSavingTime", &SettingsRecord::powerSavingTime}, {"deepSleepTime", &SettingsRecord::deepSleepTime},
    {"filterFlags", &SettingsRecord::filterFlags},     {"sensorByte13", &SettingsRecord::sensorByte13},
    {"cpiLevelCount", &SettingsRecord::cpiLevelCount}, {"sensorByte7", &SettingsRecord::sensorByte7},
    {"angleSnapping", &SettingsRecord::angleSnapping}, {"rippleControl", &SettingsRecord::rippleControl},
    {"motionSync", &SettingsRecord::motionSync},       {"liftOffLed", &SettingsRecord::liftOffLed},
    {"liftOffDistance", &SettingsRecord::liftOffDistance},
};

// A number of the field's width from the object; false, naming the field, otherwise.
template <typename T>
bool Take(const json& object, const char* name, T& value, std::string& error, const std::string& where) {
    // T(~T(0)) is the largest value of an unsigned T: for a byte, ~ works on an int and gives -1,
    // and the cast back gives 255. So -1, 1.5 and 300 are all refused before the cast below could
    // change them. On a value that is not an object, find returns end(), so a wrong array entry is
    // reported as its first field missing.
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number_unsigned() || found->get<std::uint64_t>() > T(~T(0))) {
        error = where + name + " is missing or not a number from 0 to " + std::to_string(T(~T(0)));
        return false;
    }
    value = static_cast<T>(found->get<std::uint64_t>());
    return true;
}

}  // namespace

std::string RecordToJson(const SettingsRecord& record) {
    json out;
    out["format"] = kFormat;
    out["version"] = kFormatVersion;
    json fields;
    for (const ByteField& entry : kByteFields) {
        fields[entry.name] = record.*entry.field;
    }
    // push_back on a member that does not exist yet makes it an array, so no empty array is set up
    // first.
    for (const CpiLevel& level : record.cpiLevels) {
        fields["cpiLevels"].push_back({{"separateXY", level.separateXY}, {"cpiX", level.cpiX}, {"cpiY", level.cpiY}});
    }
    for (const ButtonBinding& button : record.buttons) {
        fields["buttons"].push_back({{"actionType", button.actionType},
                                     {"actionCode", button.actionCode},
                                     {"param1", button.param1},
                                     {"param2", button.param2},
                                     {"clickFilter", button.clickFilter}});
    }
    fields["reservedBlock"] = record.reservedBlock;
    out["settings"] = fields;
    return out.dump(2) + "\n";
}

std::string RecordFromJson(const std::string& text, SettingsRecord& record) {
    // The false turns exceptions off: text that does not parse gives a discarded value, tested
    // next.
    const json in = json::parse(text, nullptr, false);
    if (in.is_discarded()) {
        return "not JSON";
    }
    if (!in.is_object() || in.value("format", "") != kFormat || in.value("version", 0) != kFormatVersion) {
        return "not a kestrova-config settings file of version 1";
    }
    const auto fields = in.find("settings");
    if (fields == in.end() || !fields->is_object()) {
        return "settings is missing";
    }
    SettingsRecord read;
    std::string error;
    for (const ByteField& entry : kByteFields) {
        if (!Take(*fields, entry.name, read.*entry.field, error, "settings.")) {
            return error;
        }
    }
    const auto levels = fields->find("cpiLevels");
    // The length must match exactly. The 4 in the message is written out, so it has to be changed
    // together with kCpiLevelCount.
    if (levels == fields->end() || !levels->is_array() || levels->size() != kCpiLevelCount) {
        return "settings.cpiLevels is missing or not 4 entries";
    }
    for (std::size_t i = 0; i < kCpiLevelCount; ++i) {
        const std::string where = "settings.cpiLevels[" + std::to_string(i) + "].";
        CpiLevel& level = read.cpiLevels[i];
        if (!Take((*levels)[i], "separateXY", level.separateXY, error, where) ||
            !Take((*levels)[i], "cpiX", level.cpiX, error, where) || !Take((*levels)[i], "cpiY", level.cpiY, error, where)) {
            return error;
        }
    }
    const auto buttons = fields->find("buttons");
    if (buttons == fields->end() || !buttons->is_array() || buttons->size() != kButtonCount) {
        return "settings.buttons is missing or not 8 entries";
    }
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        const std::string where = "settings.buttons[" + std::to_string(i) + "].";
        ButtonBinding& button = read.buttons[i];
        const json& entry = (*buttons)[i];
        if (!Take(entry, "actionType", button.actionType, error, where) ||
            !Take(entry, "actionCode", button.actionCode, error, where) ||
            !Take(entry, "param1", button.param1, error, where) || !Take(entry, "param2", button.param2, error, where) ||
            !Take(entry, "clickFilter", button.clickFilter, error, where)) {
            return error;
        }
    }
    const auto reserved = fields->find("reservedBlock");
    if (reserved == fields->end() || !reserved->is_array() || reserved->size() != kReservedBlockLength) {
        return "settings.reservedBlock is missing or not 20 bytes";
    }
    for (std::size_t i = 0; i < kReservedBlockLength; ++i) {
        // These entries have no names for Take to look up, so the range is checked here and the
        // index goes into the message: 256 in third place gives "settings.reservedBlock[2] is not
        // a byte".
        if (!(*reserved)[i].is_number_unsigned() || (*reserved)[i].get<std::uint64_t>() > 0xFF) {
            return "settings.reservedBlock[" + std::to_string(i) + "] is not a byte";
        }
        read.reservedBlock[i] = static_cast<std::uint8_t>((*reserved)[i].get<std::uint64_t>());
    }
    record = read;
    return {};
}

}  // namespace kestrova::ctl
