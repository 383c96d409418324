#include "output.h"

#include <nlohmann/json.hpp>

#include <iostream>

#include "device/protocol/setting_table.h"
#include "device/protocol/settings.h"
#include "progress.h"

namespace kestrova::ctl {

namespace {

// The progress line of the command running, if any: taken away before other output.
Progress* shownProgress = nullptr;

}  // namespace

void ShowProgressOn(Progress* progress) {
    shownProgress = progress;
}

std::ostream& Out() {
    if (shownProgress != nullptr) {
        shownProgress->Clear();
    }
    return std::cout;
}

int Fail(int status, const std::string& message) {
    if (shownProgress != nullptr) {
        shownProgress->Clear();
    }
    std::cerr << "kestrova-ctl: " << message << "\n";
    return status;
}

void PrintLines(const std::vector<std::pair<std::string, std::string>>& lines, bool json) {
    if (json) {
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

void PrintFollowedStatus(const TextLines& lines, bool json) {
    if (json) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& [name, value] : lines) {
            object[name] = value;
        }
        Out() << object.dump() << std::endl;
    } else {
        PrintLines(lines, false);
        Out() << std::endl;
    }
}

void PrintSettings(const SettingsRecord& record, const std::vector<const SettingKey*>& keys, bool json) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const SettingKey* key : keys) {
        lines.emplace_back(key->name, key->get(record));
    }
    PrintLines(lines, json);
}

int PrintWriteReport(const WriteReport& report) {
    for (const KeyChange& change : report.changed) {
        Out() << change.key << " = " << change.now << " (was " << change.was << ")\n";
    }
    if (report.status != kDone) {
        return Fail(report.status, report.error);
    }
    if (!report.note.empty()) {
        Fail(kDone, report.note);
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
        std::cout << key.name << "\n    " << key.allowed << "\n";
    }
}

}  // namespace kestrova::ctl
