/*
 * Writes a record as a JSON backup and reads such a backup back into a record. The current format
 * holds the saved keys of the setting table as text plus groups of raw bytes in hex; the first
 * format, which is only read, holds the record's fields as numbers. ParseBackup checks the text
 * and fills a Backup, and ApplyBackup puts that Backup into a record under the rules of the
 * connection. Both return an error text, empty on success, and change the caller's object only
 * once the whole input is accepted.
 */
#include "record_json.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <functional>

#include "setting_rules.h"
#include "setting_table.h"

namespace kestrova {

namespace {

using nlohmann::json;

constexpr const char* kFormat = "kestrova-config settings";
constexpr int kFirstFormat = 1;
constexpr int kCurrentFormat = 2;

// The bytes no key interprets, each kept as hex under its name.
struct ByteGroup {
    // The name is the key in the file. `write` indexes its bytes without asking for their number,
    // so it must get exactly `length` of them, which FromHex ensures for parsed text.
    const char* name;
    std::size_t length;
    std::function<std::vector<std::uint8_t>(const SettingsRecord&)> read;
    std::function<void(SettingsRecord&, const std::vector<std::uint8_t>&)> write;
};

// Six of the entry's seven bytes, parameters low byte first: a param1 of 1600, 0x0640, gives 40
// 06. The click filter is left out here and left untouched by WriteBinding.
std::vector<std::uint8_t> BindingBytes(const ButtonBinding& binding) {
    return {binding.actionType, binding.actionCode, static_cast<std::uint8_t>(binding.param1 & 0xFF),
            static_cast<std::uint8_t>(binding.param1 >> 8), static_cast<std::uint8_t>(binding.param2 & 0xFF),
            static_cast<std::uint8_t>(binding.param2 >> 8)};
}

void WriteBinding(ButtonBinding& binding, const std::vector<std::uint8_t>& bytes) {
    binding.actionType = bytes[0];
    binding.actionCode = bytes[1];
    binding.param1 = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    binding.param2 = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
}

// Entries of the button table that no key names: the left button (its action is the
// left click unless left-handed), the CPI button, and the wheel's click filters.
constexpr std::size_t kLeftEntry = rules::kLeftButtonEntry;
constexpr std::size_t kCpiButtonEntry = rules::kCpiButtonEntry;
constexpr std::size_t kUnnamedFilterEntries[] = {5, 6, 7};

const std::vector<ByteGroup>& ByteGroups() {
    // A Backup refers to a group by its position in this list, while the file uses its name. The
    // order here is also the order in the written file.
    static const std::vector<ByteGroup> groups = {
        {"header", 1, [](const SettingsRecord& r) { return std::vector<std::uint8_t>{r.headerByte}; },
         [](SettingsRecord& r, const std::vector<std::uint8_t>& b) { r.headerByte = b[0]; }},
        {"sensor-bytes", 2,
         [](const SettingsRecord& r) { return std::vector<std::uint8_t>{r.sensorByte7, r.sensorByte13}; },
         [](SettingsRecord& r, const std::vector<std::uint8_t>& b) {
             r.sensorByte7 = b[0];
             r.sensorByte13 = b[1];
         }},
        {"separate-xy", kCpiLevelCount,
         [](const SettingsRecord& r) {
             std::vector<std::uint8_t> bytes;
             for (const CpiLevel& level : r.cpiLevels) bytes.push_back(level.separateXY);
             return bytes;
         },
         [](SettingsRecord& r, const std::vector<std::uint8_t>& b) {
             for (std::size_t i = 0; i < kCpiLevelCount; ++i) r.cpiLevels[i].separateXY = b[i];
         }},
        // A timer that is off still keeps its minutes.
        {"timers", 2, [](const SettingsRecord& r) { return std::vector<std::uint8_t>{r.powerSavingTime, r.deepSleepTime}; },
         [](SettingsRecord& r, const std::vector<std::uint8_t>& b) {
             // Each byte is taken whole, off flag and minutes together: 0x85 is a timer switched
             // off (0x80) that keeps 5 minutes.
             r.powerSavingTime = b[0];
             r.deepSleepTime = b[1];
         }},
        {"left-button", 6, [](const SettingsRecord& r) { return BindingBytes(r.buttons[kLeftEntry]); },
         [](SettingsRecord& r, const std::vector<std::uint8_t>& b) { WriteBinding(r.buttons[kLeftEntry], b); }},
        {"cpi-button", 6, [](const SettingsRecord& r) { return BindingBytes(r.buttons[kCpiButtonEntry]); },
         [](SettingsRecord& r, const std::vector<std::uint8_t>& b) { WriteBinding(r.buttons[kCpiButtonEntry], b); }},
        {"unnamed-filters", std::size(kUnnamedFilterEntries),
         [](const SettingsRecord& r) {
             std::vector<std::uint8_t> bytes;
             for (std::size_t entry : kUnnamedFilterEntries) bytes.push_back(r.buttons[entry].clickFilter);
             return bytes;
         },
         [](SettingsRecord& r, const std::vector<std::uint8_t>& b) {
             for (std::size_t i = 0; i < std::size(kUnnamedFilterEntries); ++i) {
                 r.buttons[kUnnamedFilterEntries[i]].clickFilter = b[i];
             }
         }},
        {"reserved", kReservedBlockLength,
         [](const SettingsRecord& r) { return std::vector<std::uint8_t>(r.reservedBlock.begin(), r.reservedBlock.end()); },
         [](SettingsRecord& r, const std::vector<std::uint8_t>& b) { std::copy(b.begin(), b.end(), r.reservedBlock.begin()); }},
    };
    return groups;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char pair[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02x" : " %02x", bytes[i]);
        text += pair;
    }
    return text;
}

// Hex bytes, blanks between them allowed; false unless exactly `length` of them.
bool FromHex(const std::string& text, std::size_t length, std::vector<std::uint8_t>& bytes) {
    // Digits are gathered first and paired after, so blanks may stand anywhere: 01 ab, 01ab and 0
    // 1ab all give the bytes 01 and ab.
    std::string digits;
    for (const char c : text) {
        if (c == ' ') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        digits += c;
    }
    // Two digits for each byte: a group of 6 needs 12. This and the digit test above keep stoi
    // from throwing and a group's `write` inside the vector.
    if (digits.size() != 2 * length) {
        return false;
    }
    bytes.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return true;
}

// The first format, keyed by the record's fields.
struct ByteField {
    const char* name;
    std::uint8_t SettingsRecord::*field;
};

// Pairs each one-byte member with its name in a first-format file. The names are fixed by files
// already saved, so they have to stay even if a member is renamed.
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
    const auto found = object.is_object() ? object.find(name) : object.end();
    // is_number_unsigned turns down negative numbers, fractions and strings before get is called.
    // T(~T(0)) is the largest value of T, 255 for a byte and 65535 for 16 bits, so a larger number
    // is refused, not cut to size.
    if (found == object.end() || !found->is_number_unsigned() || found->get<std::uint64_t>() > T(~T(0))) {
        error = where + name + " is missing or not a whole number from 0 to " + std::to_string(T(~T(0)));
        return false;
    }
    value = static_cast<T>(found->get<std::uint64_t>());
    return true;
}

// Reads into a local record and stops at the first wrong part, naming its path, such as
// settings.cpiLevels[1].cpiX. `fields` has to be an object, which ParseBackup checks beforehand.
std::string FirstFormat(const json& fields, SettingsRecord& record) {
    SettingsRecord read;
    std::string error;
    for (const ByteField& entry : kByteFields) {
        if (!Take(fields, entry.name, read.*entry.field, error, "settings.")) {
            return error;
        }
    }
    const auto levels = fields.find("cpiLevels");
    if (levels == fields.end() || !levels->is_array() || levels->size() != kCpiLevelCount) {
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
    const auto buttons = fields.find("buttons");
    if (buttons == fields.end() || !buttons->is_array() || buttons->size() != kButtonCount) {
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
    const auto reserved = fields.find("reservedBlock");
    if (reserved == fields.end() || !reserved->is_array() || reserved->size() != kReservedBlockLength) {
        return "settings.reservedBlock is missing or not 20 bytes";
    }
    for (std::size_t i = 0; i < kReservedBlockLength; ++i) {
        if (!(*reserved)[i].is_number_unsigned() || (*reserved)[i].get<std::uint64_t>() > 0xFF) {
            return "settings.reservedBlock[" + std::to_string(i) + "] is not a byte";
        }
        read.reservedBlock[i] = static_cast<std::uint8_t>((*reserved)[i].get<std::uint64_t>());
    }
    // A number can fit its width and still be nothing the mouse can hold: a CPI of 75 fits 16 bits
    // but is no multiple of 50.
    if (const std::string problem = RecordProblem(read); !problem.empty()) {
        return problem;
    }
    record = read;
    return {};
}

std::string CurrentFormat(const json& in, Backup& backup) {
    const auto settings = in.find("settings");
    if (settings == in.end() || !settings->is_object()) {
        return "settings is missing or not an object of keys";
    }
    Backup read;
    // ApplyBackup chooses its branch by the version, so this has to be set before the trial
    // further down.
    read.version = kCurrentFormat;
    for (const auto& [name, value] : settings->items()) {
        const SettingKey* key = FindKey(name);
        if (key == nullptr) {
            return "settings has the unknown key \"" + name + "\" (kestrova-ctl get --help-keys lists them)";
        }
        if (!value.is_string() && !value.is_number_unsigned()) {
            return "settings." + name + " is not a value in words or a number (" + key->allowed + ")";
        }
        // A number is turned into its digits, so 1600 with or without quotes means the same.
        // Whether the key takes the value is left to the trial below.
        read.values.emplace_back(key, value.is_string() ? value.get<std::string>() : std::to_string(value.get<std::uint64_t>()));
    }
    const auto bytes = in.find("uninterpreted");
    // The section may be absent, and groups may be left out of it; their bytes then stay as the
    // target record has them, unless a value changes them.
    if (bytes != in.end()) {
        if (!bytes->is_object()) {
            return "uninterpreted is not an object of hex bytes";
        }
        for (const auto& [name, value] : bytes->items()) {
            std::size_t group = 0;
            while (group < ByteGroups().size() && name != ByteGroups()[group].name) {
                ++group;
            }
            if (group == ByteGroups().size()) {
                return "uninterpreted has the unknown field \"" + name + "\"";
            }
            std::vector<std::uint8_t> parsed;
            if (!value.is_string() || !FromHex(value.get<std::string>(), ByteGroups()[group].length, parsed)) {
                return "uninterpreted." + name + " is not " + std::to_string(ByteGroups()[group].length) + " hex bytes";
            }
            read.bytes.emplace_back(group, parsed);
        }
    }
    // Every value is tried on the factory settings, so that a backup that reads is one
    // the mouse can hold, whatever it holds now.
    SettingsRecord trial;
    // The reset passes over the reserved block, which is zero in a new record. None is given as
    // the connection, so a backup reads alike on the cable and through the dongle; the real
    // connection counts in the later call of ApplyBackup.
    ResetSettingsToDefaults(trial);
    if (std::string problem = ApplyBackup(read, trial, ConnectionKind::None); !problem.empty()) {
        return problem;
    }
    backup = std::move(read);
    return {};
}

}  // namespace

std::string RecordToJson(const SettingsRecord& record) {
    // Written by hand around the library's escaping, to keep the keys in the order of
    // get, as people read them.
    std::string text = "{\n  \"format\": " + json(kFormat).dump() + ",\n  \"version\": " + std::to_string(kCurrentFormat) +
                       ",\n  \"settings\": {";
    // The separator goes before an entry, a line break for the first and a comma with one for the
    // others, because JSON allows no comma after the last. Values are written as strings, numbers
    // among them, as `get` returns text.
    bool first = true;
    for (const SettingKey& key : SettingKeys()) {
        if (key.saved) {
            text += std::string(first ? "\n" : ",\n") + "    " + json(key.name).dump() + ": " + json(key.get(record)).dump();
            first = false;
        }
    }
    text += "\n  },\n  \"uninterpreted\": {";
    first = true;
    for (const ByteGroup& group : ByteGroups()) {
        text += std::string(first ? "\n" : ",\n") + "    " + json(group.name).dump() + ": " + json(Hex(group.read(record))).dump();
        first = false;
    }
    text += "\n  }\n}\n";
    return text;
}

std::string ParseBackup(const std::string& text, Backup& backup) {
    // The parser takes a NUL byte for the end of the text: whatever follows it would be
    // let through unread.
    if (text.find('\0') != std::string::npos) {
        return "not JSON: it holds a NUL byte";
    }
    // The last argument turns exceptions off: bad text comes back as a discarded value, which the
    // next test catches.
    const json in = json::parse(text, nullptr, false);
    if (in.is_discarded()) {
        return "not JSON";
    }
    if (!in.is_object()) {
        return "not a kestrova-config settings file: not a JSON object";
    }
    const auto format = in.find("format");
    const auto version = in.find("version");
    if (format == in.end() || !format->is_string() || format->get<std::string>() != kFormat) {
        return "not a kestrova-config settings file: \"format\" is not \"" + std::string(kFormat) + "\"";
    }
    if (version == in.end() || !version->is_number_unsigned() ||
        (version->get<std::uint64_t>() != kFirstFormat && version->get<std::uint64_t>() != kCurrentFormat)) {
        return "\"version\" is not a version this tool reads (1 or 2)";
    }
    if (version->get<std::uint64_t>() == kFirstFormat) {
        const auto fields = in.find("settings");
        if (fields == in.end() || !fields->is_object()) {
            return "settings is missing";
        }
        Backup read;
        read.version = kFirstFormat;
        if (std::string problem = FirstFormat(*fields, read.record); !problem.empty()) {
            return problem;
        }
        backup = read;
        return {};
    }
    return CurrentFormat(in, backup);
}

// Groups are compared by their bytes, so a changed timer setting is named here too, as the timers
// group holds its whole byte. The names are joined as in "timers, reserved"; equal groups give an
// empty text.
std::string DifferingUninterpretedBytes(const SettingsRecord& first, const SettingsRecord& second) {
    std::string names;
    for (const ByteGroup& group : ByteGroups()) {
        if (group.read(first) != group.read(second)) {
            names += (names.empty() ? "" : ", ") + std::string(group.name);
        }
    }
    return names;
}

// Works on a copy and assigns it at the end of each branch, so an error leaves the record as it
// was. A current-format backup must hold group positions and byte counts as CurrentFormat checked
// them, since they are used here as they come.
std::string ApplyBackup(const Backup& backup, SettingsRecord& record, ConnectionKind kind) {
    if (backup.version == kFirstFormat) {
        // The bytes no write carries stay as the mouse holds them.
        SettingsRecord wanted = backup.record;
        wanted.headerByte = record.headerByte;
        wanted.reservedBlock = record.reservedBlock;
        // On the cable a rate that differs from the record's is refused unless it is 0x08, which
        // the message gives as 1000. A rate the record already holds passes, so a backup with it
        // can still be loaded.
        if (kind == ConnectionKind::Wired && wanted.pollingRate != record.pollingRate && wanted.pollingRate != 0x08) {
            return "report-rate " + FindKey("report-rate")->get(wanted) +
                   " can only be set through the dongle: on the cable it is 1000";
        }
        record = wanted;
        return {};
    }
    SettingsRecord wanted = record;
    // Raw bytes go in before the values, because each value is compared with what the record shows
    // by then. With a timer byte of 0x85 in place, a value of off changes nothing and the 5
    // minutes stay; the other way round, the bytes would overwrite what the values had set.
    for (const auto& [group, bytes] : backup.bytes) {
        ByteGroups()[group].write(wanted, bytes);
    }
    // A value the mouse already shows is left as it is, so that the bytes behind it
    // stay as saved.
    for (const auto& [key, value] : backup.values) {
        // The value is first set on a throwaway copy without a connection. Only when that fails or
        // changes what the key shows is it set in `wanted` under `kind`, so the connection's
        // limits do not touch values that stay the same.
        SettingsRecord trial = wanted;
        if (!key->set(trial, value, ConnectionKind::None).empty() || key->get(trial) != key->get(wanted)) {
            if (std::string wrong = key->set(wanted, value, kind); !wrong.empty()) {
                return "settings." + key->name + " " + wrong + " (" + key->allowed + ")";
            }
        }
    }
    // Each `set` judged one value only. The raw bytes may have changed fields that no value
    // touched, so the whole record is checked before it is taken.
    if (std::string problem = RecordProblem(wanted); !problem.empty()) {
        return problem;
    }
    record = wanted;
    return {};
}

}  // namespace kestrova
