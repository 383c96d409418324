/*
 * Turns a settings record into backup text and back. RecordToJson writes the saved keys in words
 * and the remaining bytes as hex groups. Reading takes two steps: ParseBackup checks the text and
 * fills a Backup, then ApplyBackup lays that Backup over the record the mouse holds now. Both
 * backup formats meet in that pair, told apart by Backup::version. The byte groups are one shared
 * table, and a Backup refers to them by position, so writer, parser and applier must all see the
 * same order. Functions that fill a caller's object work on a local copy and assign it last, so an
 * error leaves the caller's object unchanged.
 */
#include "device/files/record_json.h"

#include <nlohmann/json.hpp>

#include <cassert>
#include <cctype>
#include <cstdio>

#include "device/protocol/setting_rules.h"
#include "device/protocol/setting_table.h"

namespace kestrova {

namespace {

using nlohmann::json;

constexpr const char* kSettingsFormat = "kestrova-config settings";
constexpr int kFirstFormat = 1;
constexpr int kCurrentFormat = 2;

// The bytes no key interprets, each group kept as hex under its name: the block's
// fields it holds, each in its width, little-endian.
struct ByteGroup {
    const char* name;
    // The order here is the order of the bytes in the hex text, so moving a field changes how
    // existing backups are read.
    std::vector<const BlockField*> fields;

    std::size_t Length() const {
        std::size_t length = 0;
        for (const BlockField* field : fields) {
            length += field->width;
        }
        return length;
    }
    // The low byte goes first: a field of width 2 holding 0x1234 gives 34 12, one of width 1 gives
    // a single byte.
    std::vector<std::uint8_t> Read(const SettingsRecord& record) const {
        std::vector<std::uint8_t> bytes;
        for (const BlockField* field : fields) {
            const std::uint16_t value = field->Get(record);
            for (std::size_t i = 0; i < field->width; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
            }
        }
        return bytes;
    }
    // The reverse of Read: `at` runs on across the fields, so 34 12 becomes 0x1234 in a field of
    // width 2 and the next field starts at the third byte. `bytes` must hold at least Length()
    // entries; nothing is checked here, as the parser refuses other lengths.
    void Write(SettingsRecord& record, const std::vector<std::uint8_t>& bytes) const {
        std::size_t at = 0;
        for (const BlockField* field : fields) {
            std::uint16_t value = 0;
            for (std::size_t i = 0; i < field->width; ++i) {
                value = static_cast<std::uint16_t>(value | bytes[at++] << (8 * i));
            }
            field->Set(record, value);
        }
    }
};

// Looks a field up in the block's table, so that a misspelt part or name stops a build with
// assertions on when the groups are first made.
const BlockField* Field(const char* part, std::size_t index, const char* name) {
    const BlockField* field = FindBlockField(part, index, name);
    assert(field != nullptr);
    return field;
}

// The action of a button entry: its four fields without the click filter.
std::vector<const BlockField*> ActionFields(std::size_t entry) {
    return {Field("buttons", entry, "actionType"), Field("buttons", entry, "actionCode"),
            Field("buttons", entry, "param1"), Field("buttons", entry, "param2")};
}

// Entries of the button table that no key names: the left button (its action is the
// left click unless left-handed), the CPI button, and the wheel's click filters.
constexpr std::size_t kUnnamedFilterEntries[] = {5, 6, 7};

// The loops below fill three groups by their position in this list (2, 6 and 7), so a group
// inserted before one of them means changing those numbers too. The names are the keys under
// "uninterpreted" in a backup: a renamed group makes older backups fail as having an unknown
// field.
std::vector<ByteGroup> MakeByteGroups() {
    std::vector<ByteGroup> groups = {
        {"header", {Field(nullptr, 0, "headerByte")}},
        {"sensor-bytes", {Field(nullptr, 0, "sensorByte7"), Field(nullptr, 0, "sensorByte13")}},
        {"separate-xy", {}},
        // A timer that is off still keeps its minutes.
        {"timers", {Field(nullptr, 0, "powerSavingTime"), Field(nullptr, 0, "deepSleepTime")}},
        {"left-button", ActionFields(rules::kLeftButtonEntry)},
        {"cpi-button", ActionFields(rules::kCpiButtonEntry)},
        {"unnamed-filters", {}},
        {"reserved", {}},
    };
    for (std::size_t level = 0; level < kCpiLevelCount; ++level) {
        groups[2].fields.push_back(Field("cpiLevels", level, "separateXY"));
    }
    for (const std::size_t entry : kUnnamedFilterEntries) {
        groups[6].fields.push_back(Field("buttons", entry, "clickFilter"));
    }
    for (std::size_t i = 0; i < kReservedBlockLength; ++i) {
        groups[7].fields.push_back(Field("reservedBlock", i, nullptr));
    }
    return groups;
}

// Built on the first call and unchanged afterwards, so the positions kept in Backup::bytes stay
// good for the life of the process.
const std::vector<ByteGroup>& ByteGroups() {
    static const std::vector<ByteGroup> groups = MakeByteGroups();
    return groups;
}

// Two digits a byte with a blank between: 0x0a and 0xff give "0a ff". The buffer of 4 just holds
// the blank, the two digits and the terminator.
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
    std::string digits;
    for (const char c : text) {
        if (c == ' ') {
            continue;
        }
        // The cast is needed because isxdigit is undefined for a negative char, which a byte of
        // non-ASCII text can be. Letting only hex digits through also means that stoi below cannot
        // throw.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        digits += c;
    }
    // For a length of 2, "0a ff" leaves the four digits 0aff and passes, while "0a f" leaves three
    // and fails. Blanks are dropped wherever they stand, so "0 aff" reads the same.
    if (digits.size() != 2 * length) {
        return false;
    }
    bytes.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return true;
}

// A number of the field's width from the object; false, naming the field, otherwise.
bool Take(const json& object, const char* name, std::size_t width, std::uint16_t& value, std::string& error,
          const std::string& where) {
    // Width 2 allows up to 65535, any other width up to 255; checking before the cast keeps 256
    // from turning silently into 0 in a byte field.
    const std::uint64_t largest = width == 2 ? 0xFFFF : 0xFF;
    const auto found = object.is_object() ? object.find(name) : object.end();
    // The parser gives a negative number or one with a fraction another type, so
    // is_number_unsigned refuses -1 and 5.0 alike. A value that is not an object ends up here as a
    // missing field.
    if (found == object.end() || !found->is_number_unsigned() || found->get<std::uint64_t>() > largest) {
        error = where + name + " is missing or not a whole number from 0 to " + std::to_string(largest);
        return false;
    }
    value = static_cast<std::uint16_t>(found->get<std::uint64_t>());
    return true;
}

// The first format, keyed by the record's fields as the block's field table names them:
// a field of the record's own, a member of an array's entry, or a byte of an array.
std::string FirstFormat(const json& fields, SettingsRecord& record) {
    // Filled apart from `record`, so that an error at a late field does not leave the caller with
    // half a configuration.
    SettingsRecord read;
    std::string error;
    for (const BlockField& field : BlockFields()) {
        std::uint16_t value = 0;
        if (field.part == nullptr) {
            if (!Take(fields, field.name, field.width, value, error, "settings.")) {
                return error;
            }
            field.Set(read, value);
            continue;
        }
        const std::string part = field.part;
        const bool bytes = field.name == nullptr;
        // An array must have exactly the block's count of entries; this is also what makes
        // indexing it with field.index below valid.
        const std::size_t count = part == "cpiLevels" ? kCpiLevelCount : part == "buttons" ? kButtonCount
                                                                                             : kReservedBlockLength;
        const auto entries = fields.find(part);
        if (entries == fields.end() || !entries->is_array() || entries->size() != count) {
            return "settings." + part + " is missing or not " + std::to_string(count) + (bytes ? " bytes" : " entries");
        }
        const json& entry = (*entries)[field.index];
        const std::string where = "settings." + part + "[" + std::to_string(field.index) + "]";
        if (bytes) {
            if (!entry.is_number_unsigned() || entry.get<std::uint64_t>() > 0xFF) {
                return where + " is not a byte";
            }
            value = static_cast<std::uint16_t>(entry.get<std::uint64_t>());
        } else if (!Take(entry, field.name, field.width, value, error, where + ".")) {
            return error;
        }
        field.Set(read, value);
    }
    // Each number fitted its field's width by now; this looks at the record as a whole.
    if (const std::string problem = RecordProblem(read); !problem.empty()) {
        return problem;
    }
    record = read;
    return {};
}

// Reads the format keyed by setting names in three steps: the keys with their values, the hex
// groups, then a trial run of the result. An unknown key or group is an error rather than skipped,
// so a misspelt name does not go unnoticed.
std::string CurrentFormat(const json& in, Backup& backup) {
    const auto settings = in.find("settings");
    if (settings == in.end() || !settings->is_object()) {
        return "settings is missing or not an object of keys";
    }
    Backup read;
    read.version = kCurrentFormat;
    for (const auto& [name, value] : settings->items()) {
        const SettingKey* key = FindKey(name);
        if (key == nullptr) {
            return "settings has the unknown key \"" + name + "\" (kestrova-ctl get --help-keys lists them)";
        }
        if (!value.is_string() && !value.is_number_unsigned()) {
            return "settings." + name + " is not a value in words or a number (" + key->allowed + ")";
        }
        // A number is kept as its decimal text, so 1000 and "1000" in the file take the same path
        // through SetValues.
        read.values.emplace_back(key, value.is_string() ? value.get<std::string>() : std::to_string(value.get<std::uint64_t>()));
    }
    const auto bytes = in.find("uninterpreted");
    // The hex groups may be left out, wholly or one by one; ApplyBackup then leaves those bytes as
    // the record has them.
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
            // The length check here is what lets ByteGroup::Write read its bytes without checking.
            if (!value.is_string() || !FromHex(value.get<std::string>(), ByteGroups()[group].Length(), parsed)) {
                return "uninterpreted." + name + " is not " + std::to_string(ByteGroups()[group].Length()) + " hex bytes";
            }
            read.bytes.emplace_back(group, parsed);
        }
    }
    // Every value is tried on the factory settings, so that a backup that reads is one
    // the mouse can hold, whatever it holds now.
    SettingsRecord trial;
    // The trial record is thrown away; only the error text matters. With ConnectionKind::None no
    // real connection is claimed at this point: the caller of ApplyBackup passes the one in use.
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
    std::string text = "{\n  \"format\": " + json(kSettingsFormat).dump() + ",\n  \"version\": " + std::to_string(kCurrentFormat) +
                       ",\n  \"settings\": {";
    bool first = true;
    for (const SettingKey& key : SettingKeys()) {
        // A key not marked as saved is left out of the backup.
        if (key.saved) {
            text += std::string(first ? "\n" : ",\n") + "    " + json(key.name).dump() + ": " + json(key.get(record)).dump();
            first = false;
        }
    }
    text += "\n  },\n  \"uninterpreted\": {";
    first = true;
    for (const ByteGroup& group : ByteGroups()) {
        // The hex text is made from the record itself, group by group, so these bytes go out as
        // they are, without being judged.
        text += std::string(first ? "\n" : ",\n") + "    " + json(group.name).dump() + ": " + json(Hex(group.Read(record))).dump();
        first = false;
    }
    text += "\n  }\n}\n";
    return text;
}

// The checks go from the general to the particular (JSON, object, format, version), so a file of
// another kind is reported as such and not as a settings file with a missing key. `backup` is
// assigned only on success.
std::string ParseBackup(const std::string& text, Backup& backup) {
    // The parser takes a NUL byte for the end of the text: whatever follows it would be
    // let through unread.
    if (text.find('\0') != std::string::npos) {
        return "not JSON: it holds a NUL byte";
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
    const json in = json::parse(text, nullptr, false);
    if (in.is_discarded()) {
        return "not JSON";
    }
    if (!in.is_object()) {
        return "not a kestrova-config settings file: not a JSON object";
    }
    const auto format = in.find("format");
    const auto version = in.find("version");
    if (format == in.end() || !format->is_string() || format->get<std::string>() != kSettingsFormat) {
        return "not a kestrova-config settings file: \"format\" is not \"" + std::string(kSettingsFormat) + "\"";
    }
    // The version must be a plain number: "2" in quotes or 2.0 is refused.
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

// Compares the groups' bytes in table order: records that differ in the header byte and a timer's
// minutes give "header, timers".
std::string DifferingUninterpretedBytes(const SettingsRecord& first, const SettingsRecord& second) {
    std::string names;
    for (const ByteGroup& group : ByteGroups()) {
        if (group.Read(first) != group.Read(second)) {
            names += (names.empty() ? "" : ", ") + std::string(group.name);
        }
    }
    return names;
}

// A backup of the first format replaces the record apart from the bytes kept below; one of the
// current format changes only what it names. `record` is written at the very end of either path,
// so an error leaves it as it was.
std::string ApplyBackup(const Backup& backup, SettingsRecord& record, ConnectionKind kind) {
    if (backup.version == kFirstFormat) {
        // The bytes no write carries stay as the mouse holds them.
        SettingsRecord wanted = backup.record;
        wanted.headerByte = record.headerByte;
        wanted.reservedBlock = record.reservedBlock;
        // On the cable a differing report rate passes only if it is the wired one. A rate equal to
        // the record's own passes too, since it would change nothing.
        if (kind == ConnectionKind::Wired && wanted.pollingRate != record.pollingRate && wanted.pollingRate != rules::kWiredReportRateCode) {
            return "report-rate " + FindKey("report-rate")->get(wanted) +
                   " can only be set through the dongle: on the cable it is 1000";
        }
        record = wanted;
        return {};
    }
    // Starting from the present record is what keeps the settings and bytes that the backup does
    // not mention.
    SettingsRecord wanted = record;
    for (const auto& [group, bytes] : backup.bytes) {
        // The bytes go in before the values, so that if a key sets a field that a group also
        // holds, the key has the last word. The group's position and length were checked when the
        // backup was parsed.
        ByteGroups()[group].Write(wanted, bytes);
    }
    // One consistent value, whatever order its keys come in.
    if (const SetProblem wrong = SetValues(wanted, backup.values, kind, SetScope::WholeConfiguration); wrong.key) {
        return "settings." + KeyProblem(*wrong.key, wrong.text);
    }
    // Checked once more on the finished record, as the hex bytes written above did not pass
    // through any key's rules.
    if (std::string problem = RecordProblem(wanted); !problem.empty()) {
        return problem;
    }
    record = wanted;
    return {};
}

}  // namespace kestrova
