// Rules that switch the mouse's configuration with the application in use: "while an
// application whose id matches P has the focus, the mouse holds configuration C;
// otherwise it holds the default configuration". An id is a Wayland app id or an X11
// WM_CLASS, and the executable's name where the desktop tells the process. Patterns are
// shell-style (* and ?), without regard to case. The rules live in one file of the
// user's, $XDG_CONFIG_HOME/kestrova-config/rules.json, read and written with the care
// the configurations get.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kestrova {

struct FocusRule {
    std::string application;    // the pattern
    std::string configuration;  // a saved configuration's name

    friend bool operator==(const FocusRule&, const FocusRule&) = default;
};

struct FocusRules {
    std::vector<FocusRule> rules;  // the first that matches counts
    // What the mouse holds while no rule matches; empty: it keeps what it holds.
    std::string fallback;
    // Switching paused (from the tray): the rules stay, nothing is written.
    bool paused = false;

    friend bool operator==(const FocusRules&, const FocusRules&) = default;
};

// Whether the pattern matches the id: * for any run of characters, ? for one, case
// ignored.
bool PatternMatches(const std::string& pattern, const std::string& id);

// The configuration the application asks for: the first rule whose pattern matches its
// id or its executable's name, else the fallback.
struct FocusChoice {
    std::string configuration;
    const FocusRule* rule = nullptr;  // null: the fallback
};
FocusChoice ConfigurationFor(const FocusRules& rules, const std::string& applicationId,
                             const std::string& executable);

class FocusRuleStore {
public:
    static std::string DefaultPath();
    explicit FocusRuleStore(std::string path) : path_(std::move(path)) {}

    // No file yet reads as no rules. An error text names what is wrong; `rules` is then
    // left as it was.
    std::string Load(FocusRules& rules) const;
    std::string Save(const FocusRules& rules) const;
    // Loads, changes and saves the rules under a lock, so that edits made at once by
    // several programs all count. `change` gives an error text to leave the file as it
    // is. The rules as saved (or as read, on an error of `change`) come back in `result`.
    std::string Edit(const std::function<std::string(FocusRules&)>& change, FocusRules* result = nullptr) const;
    const std::string& Path() const { return path_; }
    // Whether switching is paused (false while the rules cannot be read).
    bool Paused() const;
    // Pauses or resumes switching; an error text when the rules could not be saved.
    std::string SetPaused(bool paused) const;

private:
    std::string path_;
};

// Adds the rule, or gives the rule for the same application (case ignored, as matching
// ignores it) the rule's configuration: whether one was replaced.
bool SetRule(FocusRules& rules, const FocusRule& rule);
// Removes the rule for the application (case ignored): whether there was one.
bool RemoveRule(FocusRules& rules, const std::string& application);

// Why a pattern cannot be used, or empty: not empty, no control characters, at most 200
// bytes.
std::string PatternProblem(const std::string& pattern);

}  // namespace kestrova
