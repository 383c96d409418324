/*
 * Chooses a configuration for the focused application from an ordered list of patterns, and keeps
 * that list in a JSON file. SetRule and RemoveRule change a list in memory; FocusRuleStore::Edit
 * is the way to carry such a change to the file, as it holds a lock across Load, the change and
 * Save. Load and Save take no lock themselves. Errors travel as text, and an empty string means
 * success.
 */
#include "device/files/focus_rules.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "device/files/bounded_file.h"
#include "device/files/profiles.h"

namespace kestrova {

namespace {

using nlohmann::json;

constexpr const char* kRulesFormat = "kestrova-config rules";
constexpr int kVersion = 1;
constexpr std::size_t kLongestPattern = 200;
// More than any rules file of a person's can be.
constexpr std::size_t kLargestRulesFile = 256 * 1024;

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Compares two patterns as plain text, not as wildcards: "Fire*" equals "fire*" but not "firefox".
// The four-iterator form of std::equal also makes different lengths unequal.
bool SameApplication(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace

bool SetRule(FocusRules& rules, const FocusRule& rule) {
    for (FocusRule& held : rules.rules) {
        if (SameApplication(held.application, rule.application)) {
            // Replaced in place, because the position in the list decides which rule wins. A new
            // application goes to the end, behind all earlier patterns.
            held = rule;
            return true;
        }
    }
    rules.rules.push_back(rule);
    return false;
}

bool RemoveRule(FocusRules& rules, const std::string& application) {
    const auto same = std::find_if(rules.rules.begin(), rules.rules.end(),
                                   [&](const FocusRule& rule) { return SameApplication(rule.application, application); });
    if (same == rules.rules.end()) {
        return false;
    }
    rules.rules.erase(same);
    return true;
}

bool PatternMatches(const std::string& pattern, const std::string& id) {
    // An unknown id is empty, and "*" would match it without the first test. No FNM_PATHNAME is
    // given, so * also runs across slashes.
    return !id.empty() && ::fnmatch(pattern.c_str(), id.c_str(), FNM_CASEFOLD) == 0;
}

// The first match wins whichever of the two names it fits: with "*term*" before "xterm", the
// application xterm gets the configuration of "*term*". The returned rule points into `rules`, so
// it is valid only while that list lives unchanged.
FocusChoice ConfigurationFor(const FocusRules& rules, const std::string& applicationId,
                             const std::string& executable) {
    for (const FocusRule& rule : rules.rules) {
        if (PatternMatches(rule.application, applicationId) || PatternMatches(rule.application, executable)) {
            return {rule.configuration, &rule};
        }
    }
    return {rules.fallback, nullptr};
}

std::string PatternProblem(const std::string& pattern) {
    if (pattern.empty()) {
        return "a rule needs the id of an application";
    }
    // Counted in bytes, so accented letters use up more than one; 200 passes and 201 does not.
    if (pattern.size() > kLongestPattern) {
        return "the application's id is longer than 200 characters";
    }
    for (const unsigned char c : pattern) {
        if (c < 0x20 || c == 0x7F) {
            return "the application's id holds a control character";
        }
    }
    return {};
}

std::string FocusRuleStore::DefaultPath() {
    // Beside the folder of the configurations the rules name.
    return Folder(ProfileStore::DefaultFolder()) + "/rules.json";
}

std::string FocusRuleStore::Load(FocusRules& rules) const {
    std::string text;
    if (std::string wrong = ReadBoundedFile(path_, kLargestRulesFile, text, FileKinds::RegularOnly); !wrong.empty()) {
        // Only a missing file counts as "no rules yet". The errno tested is the one access has
        // just set; any other read failure is reported, so that Edit does not save an empty list
        // over rules it could not read.
        if (::access(path_.c_str(), F_OK) != 0 && errno == ENOENT) {
            rules = {};
            return {};
        }
        return path_ + " " + wrong;
    }
    // The parser takes a null byte as the end of its input and would ignore what follows, so such
    // text becomes a null value and fails the object test below. The last argument makes bad JSON
    // come back as discarded instead of throwing.
    const json in = text.find('\0') == std::string::npos ? json::parse(text, nullptr, false) : json();
    if (in.is_discarded() || !in.is_object()) {
        return path_ + " is not JSON";
    }
    const auto format = in.find("format");
    const auto version = in.find("version");
    if (format == in.end() || *format != kRulesFormat || version == in.end() || *version != kVersion) {
        return path_ + " is not a rules file of this tool (\"format\": \"" + kRulesFormat + "\", \"version\": 1)";
    }
    // Filled apart from `rules`, which is assigned only once everything has passed. Keys that are
    // absent leave the defaults: no fallback, not paused, no rules.
    FocusRules read;
    const auto fallback = in.find("default");
    if (fallback != in.end()) {
        if (!fallback->is_string()) {
            return path_ + ": \"default\" is not the name of a configuration";
        }
        read.fallback = fallback->get<std::string>();
    }
    const auto paused = in.find("paused");
    if (paused != in.end()) {
        if (!paused->is_boolean()) {
            return path_ + ": \"paused\" is not true or false";
        }
        read.paused = paused->get<bool>();
    }
    const auto list = in.find("rules");
    if (list != in.end() && !list->is_array()) {
        return path_ + ": \"rules\" is not a list";
    }
    if (list != in.end()) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const json& entry = (*list)[i];
            const std::string where = path_ + ": rule " + std::to_string(i + 1);
            // contains has to come before each [] here: on a const json, [] with a missing key is
            // undefined behaviour.
            if (!entry.is_object() || !entry.contains("application") || !entry["application"].is_string() ||
                !entry.contains("configuration") || !entry["configuration"].is_string()) {
                return where + " is not an application and a configuration";
            }
            FocusRule rule{entry["application"].get<std::string>(), entry["configuration"].get<std::string>()};
            if (std::string wrong = PatternProblem(rule.application); !wrong.empty()) {
                return where + ": " + wrong;
            }
            read.rules.push_back(std::move(rule));
        }
    }
    rules = std::move(read);
    return {};
}

bool FocusRuleStore::Paused() const {
    FocusRules rules;
    // An unreadable file gives false, the same as a file that is not paused; a caller that must
    // tell them apart uses Load.
    return Load(rules).empty() && rules.paused;
}

std::string FocusRuleStore::SetPaused(bool paused) const {
    return Edit([paused](FocusRules& rules) {
        rules.paused = paused;
        return std::string();
    });
}

std::string FocusRuleStore::Edit(const std::function<std::string(FocusRules&)>& change, FocusRules* result) const {
    // The folder comes first because the lock file is made inside it.
    if (!MakeUserFolder(Folder(path_))) {
        return Folder(path_) + " cannot be made";
    }
    const std::size_t slash = path_.rfind('/');
    // For /a/rules.json the lock is /a/.rules.json.lock. It cannot be the rules file itself: Save
    // renames a new file over that name, and a lock would stay with the old one.
    const EditLock lock(Folder(path_) + "/." + path_.substr(slash == std::string::npos ? 0 : slash + 1) + ".lock");
    if (!lock.Held()) {
        return "the rules cannot be changed: " + lock.Problem();
    }
    FocusRules rules;
    if (std::string wrong = Load(rules); !wrong.empty()) {
        return wrong;
    }
    // On a refusal `result` gets the rules as `change` left them, so a callback should refuse
    // before it alters anything.
    if (std::string wrong = change(rules); !wrong.empty()) {
        if (result != nullptr) {
            *result = rules;
        }
        return wrong;
    }
    // When saving fails, `result` is left untouched, as it is when the lock or the load fails.
    if (std::string wrong = Save(rules); !wrong.empty()) {
        return wrong;
    }
    if (result != nullptr) {
        *result = std::move(rules);
    }
    return {};
}

std::string FocusRuleStore::Save(const FocusRules& rules) const {
    json out = {{"format", kRulesFormat}, {"version", kVersion}, {"default", rules.fallback}, {"paused", rules.paused}};
    // Made as an array from the start: with no rules, a plain json value would be written as null,
    // which Load refuses as not a list.
    json list = json::array();
    for (const FocusRule& rule : rules.rules) {
        list.push_back({{"application", rule.application}, {"configuration", rule.configuration}});
    }
    out["rules"] = list;
    if (!MakeUserFolder(Folder(path_))) {
        return Folder(path_) + " cannot be made";
    }
    return ReplaceFileAtomically(path_, out.dump(2) + "\n");
}

}  // namespace kestrova
