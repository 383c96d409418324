// The setting table: one entry per setting, named by its key (the command-line name),
// read and written in the words and units of the window, under the window's rules, with
// what the mouse can hold. kestrova-ctl runs on it, and the pages bind controls to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"

namespace kestrova {

// What kind of value a key takes, which decides how a control shows and changes it.
enum class KeyKind : std::uint8_t {
    Switch,        // on or off: a check box
    Choice,        // one of its words: a list
    Number,        // a whole number in a range: an edit, often with a slider
    CpiPair,       // one CPI for both axes, or X and Y apart
    ButtonAction,  // what a button does: a menu of actions
    Timer,         // off, or minutes in a range: a check box and an edit
};

struct SettingKey {
    std::string name;
    std::string allowed;  // the values it takes, for --help-keys and error messages
    std::function<std::string(const SettingsRecord&)> get;
    // Writes the value into the record; an error text when the value is not allowed.
    std::function<std::string(SettingsRecord&, const std::string& value, ConnectionKind kind)> set;
    // Whether the record's fields behind this key hold what the mouse can hold; an
    // error text when not. Null for a key whose fields another key checks.
    std::function<std::string(const SettingsRecord&)> check;
    // Saved in a backup; false for a key that only repeats another (cpi.1.x).
    bool saved = true;
    KeyKind kind = KeyKind::Choice;
    // The words it takes, in the window's order: a switch's "on" and "off", a choice's
    // entries, a timer's "off", the actions a button takes by name. Completion offers them.
    std::vector<std::string> choices = {};
    // A number's or a timer's range, and the step its values take within it.
    unsigned least = 0;
    unsigned most = 0;
    unsigned step = 1;
    // The number a Number or Timer key holds, as its control shows it (a timer's minutes
    // whether it is on or off); null for the other kinds.
    std::function<unsigned(const SettingsRecord&)> number = {};
    // The only value it can take on the cable, where the mouse keeps the stored value
    // for the wireless link; empty when the cable changes nothing.
    std::string onTheCable = {};
    // What it does, its unit and its range, as the window explains its control; `%1`
    // stands for `explanationArgument` (a word, itself translated).
    std::string explanation = {};
    std::string explanationArgument = {};
    // The key whose value this key's mode hides while it is on (spdt.left hides
    // filter.left); empty for most keys.
    std::string hides = {};
    // Its change moves other keys' values (left-handed exchanges the two buttons' actions
    // and filters): set together with them, it is set first, so that theirs land where
    // they are named.
    bool rearranges = false;
    // The caption of its control in the window (in English), as a user looks for it there.
    std::string caption = {};
};

// No value a key takes is longer: a longer one is refused before it is looked at.
inline constexpr std::size_t kLongestValue = 64;

// The value of a Number or Timer key nearest to any number: rounded to its step and
// kept within its range.
unsigned NearestAllowed(const SettingKey& key, std::uint64_t value);

// The words a key takes, for completion; empty for a key that takes numbers or free text.
inline const std::vector<std::string>& KeyChoices(const SettingKey& key) {
    return key.choices;
}

// A key's problem as the user reads it: the key, what is wrong, and the values it takes
// unless that already says them.
std::string KeyProblem(const SettingKey& key, const std::string& wrong);

const std::vector<SettingKey>& SettingKeys();
const SettingKey* FindKey(const std::string& name);

using KeyValues = std::vector<std::pair<const SettingKey*, std::string>>;

// How values set together are taken. `Keys`: what a user names with set; a filter its
// SPDT mode hides is refused. `WholeConfiguration`: one consistent value (an import, a
// loaded configuration, an undo, a switch); a filter its mode hides is checked and then
// left to the mode, and a value the record already shows is left as it stands, so the
// bytes behind it stay as saved.
enum class SetScope : std::uint8_t { Keys, WholeConfiguration };

struct SetProblem {
    const SettingKey* key = nullptr;  // null when nothing is wrong
    std::string text;
};

// Sets the values into the record in one order, whatever order they come in: a key that
// rearranges others first, then the rest in the table's order, the SPDT modes named
// lifted before the filters and set again after them. On a problem the record is left
// as it was.
SetProblem SetValues(SettingsRecord& record, const KeyValues& values, ConnectionKind kind, SetScope scope);

// What the mouse holds changed from `before` to `after` (a write made for another
// program): the user's record takes each changed setting the user had left as it was,
// and keeps the rest, edits not yet applied among them.
void FollowSavedChanges(SettingsRecord& wanted, const SettingsRecord& before, const SettingsRecord& after,
                        ConnectionKind kind);

// The first field of the record that the mouse cannot hold, named by its key with the
// values it takes; empty when every field is one the mouse can hold.
std::string RecordProblem(const SettingsRecord& record);

// A button action in the window's words ("NEXT", "CTRL+Alt+F5", "X: 800, Y: 1600",
// "fixed:800x1600", "DISABLE"): into the binding, or an error text.
std::string ParseAction(const std::string& text, ButtonBinding& binding);

}  // namespace kestrova
