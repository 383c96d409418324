/*
 * Turns command results into text: requested output goes to stdout, while failures and side notes
 * go to stderr. Out() and Fail() both clear the registered progress line first, so whatever prints
 * while a command is running should go through them. The status of a mouse takes two inputs, the
 * name/value lines and the bus properties; StatusLine reduces them to one word for the mouse and
 * then builds a string in the chosen format. Settings, write reports and kept-settings messages
 * build on the same helpers.
 */
#include "output.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>

#include "device/protocol/setting_table.h"
#include "device/protocol/settings.h"
#include "progress.h"

namespace kestrova::ctl {

namespace {

// The progress line of the command running, if any: taken away before other output.
Progress* shownProgress = nullptr;

}  // namespace

// Keeps only the raw pointer, without ownership. The caller has to pass null before the Progress
// object dies, or the next Out() or Fail() would call through a dangling pointer.
void ShowProgressOn(Progress* progress) {
    shownProgress = progress;
}

// The clearing happens at the call, not at each write, so call it anew for each piece of output
// instead of keeping the returned stream.
std::ostream& Out() {
    if (shownProgress != nullptr) {
        shownProgress->Clear();
    }
    return std::cout;
}

// Hands the status back unchanged, so a caller can print and leave with one return statement.
// Passing kDone makes it a plain note on stderr that leaves stdout untouched.
int Fail(int status, const std::string& message) {
    if (shownProgress != nullptr) {
        shownProgress->Clear();
    }
    std::cerr << "kestrova-ctl: " << message << "\n";
    return status;
}

void PrintLines(const std::vector<std::pair<std::string, std::string>>& lines, bool json) {
    if (json) {
        // The ordered variant keeps the keys in insertion order; the default json object would
        // sort them by name. A repeated name keeps its first position but takes the last value,
        // whereas the text form prints both.
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& [name, value] : lines) {
            object[name] = value;
        }
        Out() << object.dump(2) << "\n";
        return;
    }
    for (const auto& [name, value] : lines) {
        Out() << name << " = " << value << "\n";
    }
}

namespace {

// The first match wins. A missing name and an empty value look the same to the caller, as both
// give an empty string.
std::string LineValue(const TextLines& lines, const char* name) {
    for (const auto& [key, value] : lines) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// What a status bar shows of the mouse: answering, asleep (through the dongle, not
// answering), absent (nothing plugged), or what the status lines say otherwise.
std::string MouseWord(const TextLines& lines, const BusProperties& properties) {
    const std::string connection = LineValue(lines, "connection");
    if (connection.empty() || connection == "none") {
        return "absent";
    }
    if (properties.mouseAnswers) {
        return "answering";
    }
    const std::string said = LineValue(lines, "mouse");
    // rfind with position 0 is a prefix test, so "not answering (asleep, or not paired: ...)" also
    // matches. Over a cable the same words are passed on as they stand, not turned into "asleep".
    if (connection == "wireless" && said.rfind("not answering", 0) == 0) {
        return "asleep";
    }
    return said.empty() ? "not answering" : said;
}

nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

}  // namespace

std::string StatusLine(const TextLines& lines, const BusProperties& properties, StatusFormat format) {
    const std::string mouse = MouseWord(lines, properties);
    // A negative level means that the battery is unknown.
    const bool level = properties.batteryLevel >= 0;
    // Only the upper end is capped, so percent may be negative and must be used only where level
    // is true.
    const int percent = std::min(properties.batteryLevel, 100);
    const bool charging = level && properties.charging;
    // The short text: the level while a mouse answers, else what keeps it from answering.
    std::string text;
    if (mouse == "answering") {
        text = level ? std::to_string(percent) + "%" + (charging ? " charging" : "") : "answering";
    } else {
        text = mouse;
    }
    const std::string problem = LineValue(lines, "problem");
    const auto dump = [](const nlohmann::ordered_json& object) {
        // An indent of -1 keeps the object on one line, and the replace handler substitutes
        // invalid UTF-8 instead of throwing.
        return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    };
    switch (format) {
        case StatusFormat::Lines: {
            std::string line;
            for (const auto& [name, value] : lines) {
                line += (line.empty() ? "" : "; ") + name + " = " + value;
            }
            return line;
        }
        case StatusFormat::Plain:
            return text;
        case StatusFormat::Json: {
            const std::string connection = LineValue(lines, "connection");
            // Unknown battery and charging become null, so a reader can tell them from 0 and
            // false.
            nlohmann::ordered_json object = {
                {"connection", connection.empty() ? "none" : connection},
                {"mouse", mouse},
                {"mouse-firmware", TextOrNull(properties.mouseFirmware)},
                {"dongle-firmware", TextOrNull(properties.dongleFirmware)},
                {"battery", level ? nlohmann::ordered_json(percent) : nlohmann::ordered_json(nullptr)},
                {"charging", level ? nlohmann::ordered_json(charging) : nlohmann::ordered_json(nullptr)},
                {"problem", TextOrNull(problem)}};
            return dump(object);
        }
        case StatusFormat::Waybar: {
            // waybar's classes: the style a bar gives each state.
            std::string style;
            // The order sets the priority: at 4% the class is "charging" on the charger and
            // "critical" off it. 5 is still critical, 6 to 15 are low, and from 16 up the class
            // stays empty.
            if (mouse == "absent" || mouse == "asleep") {
                style = mouse;
            } else if (charging) {
                style = "charging";
            } else if (level && percent <= 5) {
                style = "critical";
            } else if (level && percent <= 15) {
                style = "low";
            }
            std::string tooltip = "Kestrova mouse: " + mouse;
            if (properties.connection != "none" && mouse != "absent") {
                tooltip += ", " + properties.connection;
            }
            if (level) {
                tooltip += ", battery " + std::to_string(percent) + "%" + (charging ? ", charging" : "");
            }
            if (!problem.empty()) {
                tooltip += " (" + problem + ")";
            }
            nlohmann::ordered_json object = {{"text", text},
                                             {"alt", mouse == "answering" ? properties.connection : mouse},
                                             {"tooltip", tooltip},
                                             {"class", style}};
            // With an unknown level the key is left out altogether, not set to null.
            if (level) {
                object["percentage"] = percent;
            }
            return dump(object);
        }
    }
    return text;
}

void PrintFollowedStatus(const TextLines& lines, const BusProperties& properties, StatusFormat format) {
    // std::endl flushes, so a program reading through a pipe gets each status as it is printed.
    Out() << StatusLine(lines, properties, format) << std::endl;
}

void PrintSettings(const SettingsRecord& record, const std::vector<const SettingKey*>& keys, bool json) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const SettingKey* key : keys) {
        lines.emplace_back(key->name, key->get(record));
    }
    PrintLines(lines, json);
}

int PrintWriteReport(const WriteReport& report) {
    // Changes are printed before the status is checked, so a write that stopped partway still
    // shows the changes listed in the report.
    for (const KeyChange& change : report.changed) {
        Out() << change.key << " = " << change.now << " (was " << change.was << ")\n";
    }
    if (report.status != kDone) {
        return Fail(report.status, report.error);
    }
    // A note takes the place of the "nothing to write" message, even when no key changed.
    if (!report.note.empty()) {
        Fail(kDone, report.note);
    } else if (report.changed.empty()) {
        // Done, but nothing was sent: said apart from the output, so a script still reads none.
        Fail(kDone, "nothing to write: the mouse already holds this");
    }
    return kDone;
}

void PrintKept(const std::string& kept, const std::string& problem) {
    if (!kept.empty()) {
        Out() << "kept the settings before as \"" << kept << "\"\n";
    }
    if (!problem.empty()) {
        Fail(kDone, problem);
    }
}

void PrintKeys() {
    for (const SettingKey& key : SettingKeys()) {
        std::cout << key.name << "\n";
        if (!key.caption.empty()) {
            std::cout << "    in the window: " << key.caption << "\n";
        }
        std::cout << "    " << key.allowed << "\n";
    }
}

}  // namespace kestrova::ctl
