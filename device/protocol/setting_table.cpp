/*
 * Builds the table of named settings and uses it to read, write and check a SettingsRecord as
 * text. Helper functions fill a SettingKey with closures: get renders the record's bytes, set
 * parses a value and returns an error text or an empty string, and check judges bytes already
 * stored. MakeKeys lists the keys for SettingKeys, and their order there decides the order in
 * which SetValues applies them, apart from the key that rearranges buttons. SetValues works on a
 * copy, so a refused value leaves the caller's record as it was.
 */
#include "device/protocol/setting_table.h"

#include <algorithm>
#include <map>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "device/protocol/button_actions.h"
#include "device/protocol/key_tables.h"
#include "device/protocol/setting_rules.h"

namespace kestrova {

namespace {

// The limits a Timer key accepts. Its check and its error texts repeat them as plain numbers, so a
// change has to reach those places too.
constexpr unsigned kFewestMinutes = 1;
constexpr unsigned kMostMinutes = 120;

// Folds case byte by byte and keeps the length, so a position found in the lowered copy fits the
// original text too; ParseAction depends on that. The unsigned char parameter keeps tolower
// defined for bytes above 127.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Takes the whole text or nothing: from_chars accepts no sign or blank in front, the comparison
// with the end refuses "800 " and "12ab", and a number too big for unsigned gives an error code.
// After false, value may have been written all the same (12 for "12ab"), so callers must not use
// it.
bool Number(const std::string& text, unsigned& value) {
    const char* end = text.data() + text.size();
    const auto [parsed, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && parsed == end;
}

// The value within least..most, on the steps from 0, nearest to any number (a half step
// goes up).
unsigned NearestInRange(std::uint64_t value, unsigned least, unsigned most, unsigned step) {
    // A step of 0 counts as 1 to keep the division defined.
    const std::uint64_t by = std::max(step, 1u);
    // Capping first keeps the later product small: 26030 becomes 26000 for a CPI. 825 leaves a
    // remainder of 25, half a step, and goes up to 850; 20 goes down to 0 and the final clamp
    // lifts it to 50. least must not exceed most, as std::clamp requires.
    value = std::min<std::uint64_t>(value, most);
    const std::uint64_t steps = value / by + (value % by >= (by + 1) / 2 && by > 1 ? 1 : 0);
    return static_cast<unsigned>(std::clamp<std::uint64_t>(steps * by, least, most));
}

// Why a number is not one a key takes as it is, with what it takes and the nearest it
// takes; empty when it is one. Nothing is rounded or clamped for the user's text: what a
// command line, a backup or a bus call names is written as named, or refused.
std::string RangeProblem(unsigned number, unsigned least, unsigned most, unsigned step, const std::string& takes) {
    // Equality with the nearest value tests range and steps at once. A CPI of 825 lies inside 50
    // to 26000 but has 850 as its nearest, so the text calls it off its steps; 26030 is called out
    // of range and is pointed to 26000.
    const unsigned nearest = NearestInRange(number, least, most, step);
    if (nearest == number) {
        return {};
    }
    const bool outside = number < least || number > most;
    return "takes " + takes + ": " + std::to_string(number) + (outside ? " is out of range" : " is off its steps") +
           "; the nearest is " + std::to_string(nearest);
}

// The order matters: SwitchWord and SwitchText take entry 0 as on.
const std::vector<std::string> kOnOff = {"on", "off"};
constexpr const char* kNotASwitchWord = "takes on or off";

// A switch's word: true for on, false for off, none for anything else.
std::optional<bool> SwitchWord(const std::string& value) {
    const std::string word = Lower(value);
    if (word == kOnOff[0] || word == kOnOff[1]) {
        return word == kOnOff[0];
    }
    return std::nullopt;
}

const std::string& SwitchText(bool on) {
    return on ? kOnOff[0] : kOnOff[1];
}

// A key that takes one of its words; unless it says more, those are what it allows.
SettingKey Chosen(SettingKey key, std::vector<std::string> words, std::string explanation) {
    key.kind = KeyKind::Choice;
    key.choices = std::move(words);
    // A key that came with its own allowed text keeps it, as cpi.levels does with "1 to 4".
    // Otherwise the words are joined, giving "1mm, 2mm" for lift-off; the empty test inside the
    // loop leaves out the comma before the first word.
    if (key.allowed.empty()) {
        for (const std::string& word : key.choices) {
            key.allowed += (key.allowed.empty() ? "" : ", ") + word;
        }
    }
    key.explanation = std::move(explanation);
    return key;
}

SettingKey Switched(SettingKey key, std::string explanation) {
    // Chosen marks the key as a Choice, so the kind has to be set after it.
    key = Chosen(std::move(key), kOnOff, std::move(explanation));
    key.kind = KeyKind::Switch;
    return key;
}

// Fills in the limits that NearestAllowed reads later. They restrict nothing by themselves: the
// key's own set has to apply the same limits, through RangeProblem or CpiError. The argument
// belongs to a %1 in the explanation and is stored beside it, so the CPI levels can share one
// text.
SettingKey Numbered(SettingKey key, KeyKind kind, unsigned least, unsigned most, std::string explanation,
                    std::string argument = {}, unsigned step = 1) {
    key.kind = kind;
    key.least = least;
    key.most = most;
    key.step = step;
    key.explanation = std::move(explanation);
    key.explanationArgument = std::move(argument);
    return key;
}

// "on"/"off" switches stored as 1 and 0.
SettingKey Switch(const std::string& name, std::uint8_t SettingsRecord::*field, std::string explanation) {
    // The getter treats a byte other than 1 as off, so a stored 2 reads "off" while check still
    // reports "holds 2". Capturing the member pointer lets one function serve several byte fields
    // of the record.
    return Switched({name, "",
            [field](const SettingsRecord& r) { return SwitchText(r.*field == 1); },
            [field](SettingsRecord& r, const std::string& value, ConnectionKind) -> std::string {
                const std::optional<bool> on = SwitchWord(value);
                if (!on) {
                    return kNotASwitchWord;
                }
                r.*field = *on ? 1 : 0;
                return {};
            },
            [field](const SettingsRecord& r) -> std::string {
                return r.*field <= 1 ? std::string() : "holds " + std::to_string(r.*field) + "; it takes on (1) or off (0)";
            }},
                    std::move(explanation));
}

// The two flag keys share one byte: get tests the key's own bit, and set changes that bit while
// the other known one stays. With both on the byte is 17, and turning the slamclick filter off
// leaves 16.
SettingKey Flag(const std::string& name, std::uint8_t bit, std::string explanation) {
    return Switched({name, "",
            [bit](const SettingsRecord& r) { return SwitchText((r.filterFlags & bit) != 0); },
            [bit](SettingsRecord& r, const std::string& value, ConnectionKind) -> std::string {
                const std::optional<bool> on = SwitchWord(value);
                if (!on) {
                    return kNotASwitchWord;
                }
                // The window writes the whole byte: bits it does not show are cleared.
                r.filterFlags &= kSlamclickFilterFlag | kMotionJitterFilterFlag;
                r.filterFlags = static_cast<std::uint8_t>(*on ? r.filterFlags | bit : r.filterFlags & ~bit);
                return {};
            },
            [](const SettingsRecord& r) -> std::string {
                // Looks at the whole byte rather than at the key's own bit, so an unknown bit is
                // reported under whichever flag key is checked first.
                const auto known = static_cast<std::uint8_t>(kSlamclickFilterFlag | kMotionJitterFilterFlag);
                return (r.filterFlags & ~known) == 0
                           ? std::string()
                           : "shares a byte of flags that holds " + std::to_string(r.filterFlags) +
                                 "; only the slamclick (1) and motion jitter (16) filters are flags of it";
            }},
                    std::move(explanation));
}

// Writes cpi just when it returns an empty string. Callers parse into a local and touch the record
// after text, range and steps have passed.
std::string CpiError(const std::string& value, std::uint32_t& cpi) {
    unsigned number = 0;
    if (!Number(value, number)) {
        return "takes 50 to 26000 in steps of 50";
    }
    if (std::string wrong = RangeProblem(number, kLeastCpi, kMostCpi, kCpiStep, "50 to 26000 in steps of 50");
        !wrong.empty()) {
        return wrong;
    }
    cpi = number;
    return {};
}

// One axis of a level, counted from 0 here and from 1 in the name, so level 0 gives cpi.1.x. It
// has no check of its own, because the check in CpiLevelKey looks at both axes of the level.
SettingKey CpiAxis(int level, bool y) {
    const std::string name = "cpi." + std::to_string(level + 1) + (y ? ".y" : ".x");
    const char* explanation =
        y ? "CPI of level %1 on the vertical axis (Y): counts per inch the mouse moves. 50 to 26000, in steps of 50."
          : "CPI of level %1 on the horizontal axis (X): counts per inch the mouse moves. 50 to 26000, in steps of 50.";
    SettingKey key = Numbered({name, "50 to 26000 in steps of 50",
            [level, y](const SettingsRecord& r) {
                return std::to_string(NormalizeCpi(y ? r.cpiLevels[level].cpiY : r.cpiLevels[level].cpiX));
            },
            [level, y](SettingsRecord& r, const std::string& value, ConnectionKind) -> std::string {
                std::uint32_t cpi = 0;
                if (std::string wrong = CpiError(value, cpi); !wrong.empty()) {
                    return wrong;
                }
                CpiLevel& entry = r.cpiLevels[level];
                (y ? entry.cpiY : entry.cpiX) = static_cast<std::uint16_t>(cpi);
                // The switch is derived again from both axes after one is written: a y of 1600
                // beside an x of 800 turns it on, and setting y back to 800 turns it off.
                entry.separateXY = entry.cpiX != entry.cpiY ? 1 : 0;
                return {};
            },
            nullptr, false},
                                  KeyKind::Number, kLeastCpi, kMostCpi, explanation, std::to_string(level + 1), kCpiStep);
    // The same reading as get, as a number instead of text.
    key.number = [level, y](const SettingsRecord& r) -> unsigned {
        return NormalizeCpi(y ? r.cpiLevels[level].cpiY : r.cpiLevels[level].cpiX);
    };
    return key;
}

SettingKey CpiLevelKey(int level) {
    return Numbered({"cpi." + std::to_string(level + 1), "one value for both axes, or XxY (800x1600)",
            [level](const SettingsRecord& r) {
                const auto x = NormalizeCpi(r.cpiLevels[level].cpiX);
                const auto y = NormalizeCpi(r.cpiLevels[level].cpiY);
                return x == y ? std::to_string(x) : std::to_string(x) + "x" + std::to_string(y);
            },
            [level](SettingsRecord& r, const std::string& value, ConnectionKind) -> std::string {
                // Lowering the text lets 800X1600 split like 800x1600. Without an x, find gives
                // npos, so substr takes the whole text and y copies x. "800x" leaves an empty
                // second part, which CpiError refuses. Both numbers are parsed before the record
                // is touched, so a bad second one does not leave half a level written.
                const std::size_t cross = Lower(value).find('x');
                std::uint32_t x = 0;
                std::uint32_t y = 0;
                if (std::string wrong = CpiError(value.substr(0, cross), x); !wrong.empty()) {
                    return wrong;
                }
                y = x;
                if (cross != std::string::npos) {
                    if (std::string wrong = CpiError(value.substr(cross + 1), y); !wrong.empty()) {
                        return wrong;
                    }
                }
                CpiLevel& entry = r.cpiLevels[level];
                entry.cpiX = static_cast<std::uint16_t>(x);
                entry.cpiY = static_cast<std::uint16_t>(y);
                entry.separateXY = x != y ? 1 : 0;
                return {};
            },
            [level](const SettingsRecord& r) -> std::string {
                const CpiLevel& entry = r.cpiLevels[level];
                for (const std::uint16_t cpi : {entry.cpiX, entry.cpiY}) {
                    if (!ValidCpi(cpi)) {
                        return "holds " + std::to_string(cpi) + " CPI; it takes 50 to 26000 in steps of 50";
                    }
                }
                // Unequal axes need the switch at 1, while equal axes may have it at 0 or 1; a
                // byte above 1 is reported in either case.
                if (entry.separateXY > 1 || (entry.cpiX != entry.cpiY && entry.separateXY == 0)) {
                    return "has an X/Y switch of " + std::to_string(entry.separateXY) +
                           "; it takes 0 (X and Y together) or 1 (apart)";
                }
                return {};
            }},
                    KeyKind::CpiPair, kLeastCpi, kMostCpi,
                    "CPI of level %1: counts per inch the mouse moves, for both axes or X and Y apart. 50 to 26000, "
                    "in steps of 50.",
                    std::to_string(level + 1), kCpiStep);
}

using rules::kLargestFilter;
using rules::kShownForOddFilter;
using rules::kSpdtSafeMode;
using rules::kSpdtSpeedMode;
constexpr std::size_t kLeftEntry = rules::kLeftButtonEntry;
constexpr std::size_t kRightEntry = rules::kRightButtonEntry;
constexpr std::size_t kCpiButtonEntry = rules::kCpiButtonEntry;

bool InSpdtMode(std::uint8_t filter) {
    return rules::IsSpdtMode(filter);
}

// The filter a control shows for a stored byte: one the page cannot show is shown as 8.
unsigned ShownFilter(std::uint8_t filter) {
    // The SPDT bytes, 240 and 241, are above 25, so a button in a mode reads as 8 here. That 8 is
    // a display value and says nothing about the byte stored.
    return filter <= kLargestFilter ? filter : kShownForOddFilter;
}

// The entry decides which bytes are valid: on left and right, 240 and 241 are SPDT modes, while on
// middle, forward and back the check reports them as bad filters.
SettingKey Filter(const std::string& name, std::size_t entry, std::string explanation) {
    SettingKey key = Numbered({"filter." + name, "0 to 25",
            [entry](const SettingsRecord& r) { return std::to_string(ShownFilter(r.buttons[entry].clickFilter)); },
            [entry, name](SettingsRecord& r, const std::string& value, ConnectionKind) -> std::string {
                unsigned filter = 0;
                if (!Number(value, filter)) {
                    return "takes a number from 0 to 25";
                }
                if (std::string wrong = RangeProblem(filter, 0, kLargestFilter, 1, "0 to 25"); !wrong.empty()) {
                    return wrong;
                }
                // While a mode is on, the byte belongs to it, and writing a filter would end the
                // mode unasked. The range is tested first, so 30 is refused as out of range even
                // then. SetValues lifts a mode named beside the filter beforehand, and relies on
                // this refusal for one that stays on.
                const bool spdtButton = entry == kLeftEntry || entry == kRightEntry;
                if (spdtButton && InSpdtMode(r.buttons[entry].clickFilter)) {
                    return "is replaced by the SPDT mode of this button: set spdt." + name + "=off first";
                }
                r.buttons[entry].clickFilter = rules::ClampFilter(filter);
                return {};
            },
            [entry](const SettingsRecord& r) -> std::string {
                const std::uint8_t filter = r.buttons[entry].clickFilter;
                const bool spdtButton = entry == kLeftEntry || entry == kRightEntry;
                if (filter <= kLargestFilter || (spdtButton && InSpdtMode(filter))) {
                    return {};
                }
                return "holds " + std::to_string(filter) + "; it takes 0 to 25" +
                       (spdtButton ? std::string(", or an SPDT mode (240 safe, 241 speed)") : std::string());
            }},
                    KeyKind::Number, 0, kLargestFilter, std::move(explanation));
    key.number = [entry](const SettingsRecord& r) { return ShownFilter(r.buttons[entry].clickFilter); };
    return key;
}

// Reads and writes the same byte as the filter key of its button. It has no check, because that
// filter key accepts both modes and reports the other bytes above 25.
SettingKey Spdt(const std::string& name, std::size_t entry) {
    SettingKey key = Chosen({"spdt." + name, "",
            [entry](const SettingsRecord& r) {
                const std::uint8_t filter = r.buttons[entry].clickFilter;
                return std::string(filter == kSpdtSpeedMode ? "speed" : filter == kSpdtSafeMode ? "safe" : "off");
            },
            [entry](SettingsRecord& r, const std::string& value, ConnectionKind) -> std::string {
                const std::string word = Lower(value);
                std::uint8_t& filter = r.buttons[entry].clickFilter;
                if (word == "speed") {
                    filter = kSpdtSpeedMode;
                } else if (word == "safe") {
                    filter = kSpdtSafeMode;
                } else if (word == "off") {
                    // The filter the window shows then: 8 after a mode.
                    if (InSpdtMode(filter)) {
                        filter = kShownForOddFilter;
                    }
                } else {
                    return "takes off, speed or safe";
                }
                return {};
            },
            nullptr},
                            {"off", "speed", "safe"},
                            "SPDT mode of the %1 button: the TQ modes read the switch's second contact, so no "
                            "multiclick filter is needed (Speed: the quickest click, Safe: the surest); OFF uses the "
                            "multiclick filter.");
    key.explanationArgument = name;
    // Ties the mode to the filter key of exactly this name. HiddenBy finds the pair by comparing
    // the strings, so this has to be built the same way as the name in Filter.
    key.hides = "filter." + name;
    return key;
}

// One byte holds both an off flag and a number of minutes. get shows one or the other, while
// number gives the minutes even when the timer is off.
SettingKey Timer(const std::string& name, std::uint8_t SettingsRecord::*field, std::string explanation) {
    SettingKey key = Numbered({name, "off, or minutes from 1 to 120",
            [field](const SettingsRecord& r) {
                const std::uint8_t byte = r.*field;
                return (byte & kTimerOffFlag) != 0 ? std::string("off") : std::to_string(byte & kTimerMinutesMask);
            },
            [field](SettingsRecord& r, const std::string& value, ConnectionKind) -> std::string {
                if (Lower(value) == "off") {
                    // Adds the flag and leaves the minutes bits, so the length set before is kept
                    // while the timer is off.
                    r.*field = static_cast<std::uint8_t>(r.*field | kTimerOffFlag);
                    return {};
                }
                unsigned minutes = 0;
                if (!Number(value, minutes)) {
                    return "takes off or a number of minutes from 1 to 120";
                }
                if (std::string wrong = RangeProblem(minutes, kFewestMinutes, kMostMinutes, 1, "off, or 1 to 120 minutes");
                    !wrong.empty()) {
                    return wrong;
                }
                // Replaces the whole byte, so the flag left by an earlier off is not kept and a
                // number switches the timer on.
                r.*field = static_cast<std::uint8_t>(minutes);
                return {};
            },
            [field](const SettingsRecord& r) -> std::string {
                // The flag is masked away first, so a timer that is off must still hold 1 to 120
                // minutes to pass.
                const unsigned minutes = r.*field & kTimerMinutesMask;
                return minutes >= 1 && minutes <= 120
                           ? std::string()
                           : "holds " + std::to_string(minutes) + " minutes; it takes 1 to 120, on or off";
            }},
                              KeyKind::Timer, kFewestMinutes, kMostMinutes, std::move(explanation));
    key.choices = {"off"};
    key.number = [field](const SettingsRecord& r) -> unsigned { return r.*field & kTimerMinutesMask; };
    return key;
}

// Prints the four fields in hex, since an unknown action may have no caption to quote. The
// finished text has 66 characters, which fits the 96 bytes.
std::string ActionProblem(const ButtonBinding& binding) {
    if (ActionKnown(binding)) {
        return {};
    }
    char text[96];
    std::snprintf(text, sizeof text, "holds the action %02X %02X %04X %04X, which is not one the mouse knows",
                  binding.actionType, binding.actionCode, binding.param1, binding.param2);
    return text;
}

std::vector<std::string> ActionWords() {
    std::vector<std::string> actions;
    for (const ButtonAction& entry : kButtonActions) {
        if (TakenAsItStands(entry)) {
            actions.emplace_back(entry.text);
        }
    }
    // Ends in a colon because it is the beginning of a value: ParseAction wants a CPI after it.
    // The KEYBOARD KEY and FIXED CPI rows are left out above, as their texts are not values
    // ParseAction accepts.
    actions.emplace_back("fixed:");
    return actions;
}

// get writes captions that ParseAction can read back, such as "CPI: 800" or "Shift+CTRL+A". The
// "unknown (...)" form is for display, and set refuses it. Setting an action leaves the entry's
// click filter as it was.
SettingKey Button(const std::string& name, std::size_t entry) {
    SettingKey key = Chosen({"button." + name,
            "LEFT CLICK, RIGHT CLICK, MIDDLE CLICK, FORWARD, BACK, SCROLL UP, SCROLL DOWN, CPI LOOP, "
            "PLAY/PAUSE, NEXT, PREVIOUS, MUTE, VOLUME UP, VOLUME DOWN, BROWSER, EXPLORER, DISABLE, "
            "a key with modifiers (CTRL+Alt+F5), or a fixed CPI (fixed:800x1600, \"X: 800, Y: 1600\", \"CPI: 800\")",
            [entry](const SettingsRecord& r) {
                const std::optional<std::string> caption = ActionCaption(r.buttons[entry]);
                if (caption) {
                    return *caption;
                }
                char text[48];
                std::snprintf(text, sizeof text, "unknown (%02X %02X %04X %04X)", r.buttons[entry].actionType,
                              r.buttons[entry].actionCode, r.buttons[entry].param1, r.buttons[entry].param2);
                return std::string(text);
            },
            [entry](SettingsRecord& r, const std::string& value, ConnectionKind) -> std::string {
                return ParseAction(value, r.buttons[entry]);
            },
            [entry](const SettingsRecord& r) { return ActionProblem(r.buttons[entry]); }},
                            ActionWords(),
                            "What this button does: choose a click, a key with its modifiers, a media key, a CPI step "
                            "or a fixed CPI.");
    // Set after Chosen, which made the key a plain Choice although it also takes keys and CPI
    // values that are not in its list of words.
    key.kind = KeyKind::ButtonAction;
    return key;
}

using rules::IsLeftHanded;

// The order of the pushes is a rule, since SetValues applies values in it. A level comes before
// its axes, so cpi.1=800 with cpi.1.y=1600 ends as 800x1600. The filters come before the SPDT
// modes that overwrite the same byte. RecordProblem and FollowSavedChanges walk the list in this
// order too.
std::vector<SettingKey> MakeKeys() {
    std::vector<SettingKey> keys;
    keys.push_back(Chosen({"cpi.levels", "1 to 4", [](const SettingsRecord& r) {
                        // A stored count of 0, or one above 4, reads as 4; check still reports it.
                        return std::to_string(r.cpiLevelCount >= 1 && r.cpiLevelCount <= 3 ? r.cpiLevelCount : 4);
                    },
                    [](SettingsRecord& r, const std::string& value, ConnectionKind) -> std::string {
                        unsigned count = 0;
                        if (!Number(value, count) || count < 1 || count > 4) {
                            return "takes a number from 1 to 4";
                        }
                        r.cpiLevelCount = static_cast<std::uint8_t>(count);
                        return {};
                    },
                    [](const SettingsRecord& r) -> std::string {
                        return r.cpiLevelCount >= 1 && r.cpiLevelCount <= 4
                                   ? std::string()
                                   : "holds " + std::to_string(r.cpiLevelCount) + "; it takes 1 to 4";
                    }},
                          {"1", "2", "3", "4"}, "How many CPI levels the mouse's CPI button steps through: 1 to 4."));
    for (int level = 0; level < static_cast<int>(kCpiLevelCount); ++level) {
        keys.push_back(CpiLevelKey(level));
        keys.push_back(CpiAxis(level, false));
        keys.push_back(CpiAxis(level, true));
    }
    keys.push_back(Chosen({"lift-off", "",
                    [](const SettingsRecord& r) { return std::string(r.liftOffDistance == 2 ? "2mm" : "1mm"); },
                    [](SettingsRecord& r, const std::string& value, ConnectionKind) -> std::string {
                        const std::string word = Lower(value);
                        if (word != "1" && word != "2" && word != "1mm" && word != "2mm") {
                            return "takes 1mm or 2mm";
                        }
                        // The four spellings let through begin with 1 or 2, so the first character
                        // is enough.
                        r.liftOffDistance = word[0] == '2' ? 2 : 1;
                        return {};
                    },
                    [](const SettingsRecord& r) -> std::string {
                        return r.liftOffDistance == 1 || r.liftOffDistance == 2
                                   ? std::string()
                                   : "holds " + std::to_string(r.liftOffDistance) + "; it takes 1 (1mm) or 2 (2mm)";
                    }},
                          {"1mm", "2mm"},
                          "Lift-off distance: how high the mouse may be lifted before the sensor stops tracking. 1 mm "
                          "or 2 mm."));
    keys.push_back(Switch("angle-snapping", &SettingsRecord::angleSnapping,
                          "Angle snapping: straightens slightly wavy strokes into straight lines."));
    keys.push_back(Switch("ripple-control", &SettingsRecord::rippleControl,
                          "Ripple control: smooths the small unevenness of the sensor at high CPI, at the cost of a "
                          "little delay."));
    keys.push_back(Switch("led-on-lift-off", &SettingsRecord::liftOffLed,
                          "Turns the mouse's LED off while the mouse is lifted."));
    std::vector<std::string> rates;
    for (const int hz : rules::kReportRatesHz) {
        rates.push_back(std::to_string(hz));
    }
    SettingKey rate = Chosen({"report-rate", "1000, 2000, 4000 (Hz; only 1000 on the cable)",
                    [](const SettingsRecord& r) {
                        return std::to_string(rules::kReportRatesHz[rules::ReportRateEntry(r.pollingRate)]);
                    },
                    [](SettingsRecord& r, const std::string& value, ConnectionKind kind) -> std::string {
                        std::string word = Lower(value);
                        // The unit is cut off when something stands in front of it: "1000Hz"
                        // becomes 1000, while a lone "hz" stays and is refused. A blank is not
                        // removed, so "1000 hz" is refused as well.
                        if (word.size() > 2 && word.substr(word.size() - 2) == "hz") {
                            word.resize(word.size() - 2);
                        }
                        // 0 stands for not found, which works as long as no report rate has the
                        // code 0.
                        std::uint8_t code = 0;
                        for (std::size_t entry = 0; entry < rules::kReportRatesHz.size(); ++entry) {
                            if (word == std::to_string(rules::kReportRatesHz[entry])) {
                                code = rules::kReportRateCodes[entry];
                            }
                        }
                        if (code == 0) {
                            return "takes 1000, 2000 or 4000";
                        }
                        // On the cable 2000 gives an error, while 1000 succeeds and leaves a
                        // stored 4000 alone.
                        if (kind == ConnectionKind::Wired && code != rules::kWiredReportRateCode) {
                            return "can only be 1000 on the cable: the rate is the wireless link's";
                        }
                        // Over the cable the rate kept for wireless stays as it is.
                        if (kind != ConnectionKind::Wired) {
                            r.pollingRate = code;
                        }
                        return {};
                    },
                    [](const SettingsRecord& r) -> std::string {
                        return std::find(rules::kReportRateCodes.begin(), rules::kReportRateCodes.end(),
                                         r.pollingRate) != rules::kReportRateCodes.end()
                                   ? std::string()
                                   : "holds the code " + std::to_string(r.pollingRate) +
                                         "; it takes 8 (1000 Hz), 4 (2000 Hz) or 2 (4000 Hz)";
                    }},
                             rates,
                             "Report rate: how many times a second the mouse reports to the computer, in hertz: "
                             "1000, 2000 or 4000. On the cable it is always 1000.");
    // Worked out from the wired code, 0x08, which is entry 0 and gives "1000".
    rate.onTheCable = std::to_string(rules::kReportRatesHz[rules::ReportRateEntry(rules::kWiredReportRateCode)]);
    keys.push_back(rate);
    keys.push_back(Switch("motion-sync", &SettingsRecord::motionSync,
                          "Motion sync: times the sensor's readings to the reports the mouse sends, for more even "
                          "movement at a delay of up to one report."));
    keys.push_back(Flag("slamclick-filter", kSlamclickFilterFlag,
                        "Slamclick filter: ignores the clicks that setting the mouse down hard can cause."));
    keys.push_back(Flag("motion-jitter-filter", kMotionJitterFilterFlag,
                        "Motion jitter filter: keeps the pointer still against tiny movements of the sensor."));
    // Paired by position with kFilterNames and kFilterEntries, where forward comes before back
    // although its entry, 4, is the higher one.
    const char* const filterTexts[rules::kFilterCount] = {
        "Multiclick filter of the left button: ignores a second click that follows too closely, as a worn switch "
        "makes. 0 (off) to 25, in the mouse's own steps; more filters more.",
        "Multiclick filter of the right button: ignores a second click that follows too closely, as a worn switch "
        "makes. 0 (off) to 25, in the mouse's own steps; more filters more.",
        "Multiclick filter of the middle button: ignores a second click that follows too closely, as a worn "
        "switch makes. 0 (off) to 25, in the mouse's own steps; more filters more.",
        "Multiclick filter of the forward button: ignores a second click that follows too closely, as a worn "
        "switch makes. 0 (off) to 25, in the mouse's own steps; more filters more.",
        "Multiclick filter of the back button: ignores a second click that follows too closely, as a worn switch "
        "makes. 0 (off) to 25, in the mouse's own steps; more filters more."};
    for (std::size_t filter = 0; filter < rules::kFilterCount; ++filter) {
        keys.push_back(Filter(rules::kFilterNames[filter], rules::kFilterEntries[filter], filterTexts[filter]));
    }
    for (std::size_t filter = 0; filter < rules::kSpdtFilterCount; ++filter) {
        keys.push_back(Spdt(rules::kFilterNames[filter], rules::kFilterEntries[filter]));
    }
    // Entry 0, the left button, has no key of its own: left-handed moves its action and checks it.
    // Entry 5, the CPI button, is checked in RecordProblem. The numbers have to agree with
    // kFilterEntries, which also puts forward at 4 and back at 3.
    const std::pair<const char*, std::size_t> buttons[] = {{"right", 1},   {"middle", 2},   {"forward", 4},
                                                           {"back", 3},    {"wheel-up", 6}, {"wheel-down", 7}};
    for (const auto& [name, entry] : buttons) {
        keys.push_back(Button(name, entry));
    }
    keys.push_back(Switched({"left-handed", "on, off (the right button then gives the left click)",
                    [](const SettingsRecord& r) { return SwitchText(IsLeftHanded(r)); },
                    [](SettingsRecord& r, const std::string& value, ConnectionKind) -> std::string {
                        const std::optional<bool> on = SwitchWord(value);
                        if (!on) {
                            return kNotASwitchWord;
                        }
                        // Asking for the hand already in use must change nothing. SetLeftHanded
                        // copies one button over the other, so running it again for the same hand
                        // would put the left click on both.
                        if (*on == IsLeftHanded(r)) {
                            return {};
                        }
                        // As the window's check box: the buttons' actions and filters change places.
                        rules::SetLeftHanded(r, *on);
                        return {};
                    },
                    // The left button's own action, which no other key names.
                    [](const SettingsRecord& r) { return ActionProblem(r.buttons[kLeftEntry]); }},
                            "Left-handed mode: the right button gives the left click and the left button the right "
                            "click."));
    // keys.back() is the left-handed key pushed just above, so no other push may come between. The
    // mark makes SetValues apply this key before the others.
    keys.back().rearranges = true;
    keys.push_back(Timer("power-saving", &SettingsRecord::powerSavingTime,
                         "Power saving: after the minutes given without use, the mouse lowers its power use until it "
                         "is used again. 1 to 120 minutes."));
    keys.push_back(Timer("deep-sleep", &SettingsRecord::deepSleepTime,
                         "Deep sleep: after the minutes given without use, the mouse sleeps, saving the most power, "
                         "until it is used again. 1 to 120 minutes."));
    // The captions of their controls in the window, as a user looks for them there (the
    // window reads each control by this name).
    std::map<std::string, std::string> captions = {
        {"cpi.levels", "CPI Levels"},
        {"lift-off", "LOD"},
        {"angle-snapping", "Angle Snapping"},
        {"ripple-control", "Ripple Control"},
        {"led-on-lift-off", "Disable LED on Lift-Off"},
        {"report-rate", "Polling Rate"},
        {"motion-sync", "Motion Sync"},
        {"slamclick-filter", "Slamclick Filter"},
        {"motion-jitter-filter", "Motion Jitter Filter"},
        {"left-handed", "Left-handed Mode"},
        {"power-saving", "Power Saving after inactive for"},
        {"deep-sleep", "Deep Sleep after inactive for"},
    };
    // Listed in the order of kFilterNames and read with the same index.
    const char* const buttonCaptions[] = {"Left Button", "Right Button", "Middle Button", "Forward Button",
                                          "Back Button"};
    for (std::size_t filter = 0; filter < rules::kFilterCount; ++filter) {
        const std::string name = rules::kFilterNames[filter];
        captions["filter." + name] = std::string(buttonCaptions[filter]) + " Multiclick Filter";
        captions["spdt." + name] = std::string(buttonCaptions[filter]) + " SPDT";
        // There is no button.left key to caption. A name without a key, like spdt.middle, stays in
        // the map and is not looked up.
        if (filter > 0) {
            captions["button." + name] = buttonCaptions[filter];
        }
    }
    captions["button.wheel-up"] = "Wheel Up";
    captions["button.wheel-down"] = "Wheel Down";
    for (std::size_t level = 1; level <= kCpiLevelCount; ++level) {
        const std::string cpi = "CPI " + std::to_string(level);
        captions["cpi." + std::to_string(level)] = cpi;
        captions["cpi." + std::to_string(level) + ".x"] = cpi + " X";
        captions["cpi." + std::to_string(level) + ".y"] = cpi + " Y";
    }
    for (SettingKey& key : keys) {
        // Matched by the exact key name; a key missing from the map would keep the caption it was
        // built with.
        if (const auto found = captions.find(key.name); found != captions.end()) {
            key.caption = found->second;
        }
    }
    // A value from a file or another program may be of any length: no rule looks at
    // more than a value can be.
    for (SettingKey& key : keys) {
        // The key's own set moves into the wrapper, which then takes its place, so the length is
        // tested before the value is parsed. This has to follow the last push, or later keys would
        // go without the limit.
        key.set = [set = std::move(key.set)](SettingsRecord& r, const std::string& value,
                                              ConnectionKind kind) -> std::string {
            if (value.size() > kLongestValue) {
                return "is given " + std::to_string(value.size()) + " characters; no value is longer than " +
                       std::to_string(kLongestValue);
            }
            return set(r, value, kind);
        };
    }
    return keys;
}

// The range holds the keypad's digits and operators, several of which share a name with a main
// key, such as 0 and +.
bool IsKeypad(std::uint16_t key) {
    return key >= 0x60 && key <= 0x6F;
}

std::string Trimmed(std::string name) {
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return name;
}

// The virtual-key code of a key name, the main row's before the keypad's; names with a
// trailing blank ("UP ARROW ") are found without it too.
std::uint16_t KeyOfName(const std::string& name) {
    const std::string wanted = Lower(Trimmed(name));
    // The first pass leaves out the keypad, so "+" gives 0xBB rather than 0x6B; "*", which just
    // the keypad has, is found in the second as 0x6A. Codes without a name are skipped, so an
    // empty name matches nothing and gives 0.
    for (bool keypad : {false, true}) {
        // The counter needs more than 8 bits: one of 8 would wrap from 0xFF to 0 and the loop
        // would not end.
        for (std::uint16_t key = 1; key <= 0xFF; ++key) {
            const std::string known = Lower(Trimmed(VirtualKeyName(key)));
            if (IsKeypad(key) == keypad && !known.empty() && known == wanted) {
                return key;
            }
        }
    }
    return 0;
}

}  // namespace

// Tries the readings in turn: a complete action from the table, a fixed CPI, then a key with
// modifiers. The binding is written just before success is returned, so a refused text leaves it
// alone.
std::string ParseAction(const std::string& text, ButtonBinding& binding) {
    // An action is a few words: a longer text is none, and is not looked through.
    if (text.size() > kLongestValue) {
        return "is given " + std::to_string(text.size()) + " characters; no action or key is longer than " +
               std::to_string(kLongestValue);
    }
    const std::string word = Lower(text);
    for (const ButtonAction& entry : kButtonActions) {
        if (TakenAsItStands(entry) && Lower(entry.text) == word) {
            SetAction(binding, entry);
            return {};
        }
    }
    // A fixed CPI: fixed:800, fixed:800x1600, "CPI: 800" or "X: 800, Y: 1600"; the
    // numbers under the same rule as a CPI level's.
    std::string first;
    std::string second;
    if (word.rfind("fixed:", 0) == 0) {
        const std::string values = word.substr(6);
        const std::size_t cross = values.find('x');
        first = values.substr(0, cross);
        second = cross == std::string::npos ? first : values.substr(cross + 1);
    } else if (word.rfind("cpi: ", 0) == 0) {
        first = second = word.substr(5);
    } else if (word.rfind("x: ", 0) == 0 && word.find(", y: ") != std::string::npos) {
        // In "x: 800, y: 1600" the separator starts at 6, so first is the 3 characters from
        // position 3, and second begins 5 characters after the comma's position, at 11.
        const std::size_t comma = word.find(", y: ");
        first = word.substr(3, comma - 3);
        second = word.substr(comma + 5);
    }
    // The last test catches a bare "fixed:", whose parts are both empty, and gives it the CPI
    // error instead of a search for a key. A bare "cpi: " does go on to the key search, which
    // refuses it.
    if (!first.empty() || !second.empty() || word.rfind("fixed:", 0) == 0) {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::string wrong = CpiError(first, x);
        if (wrong.empty()) {
            wrong = CpiError(second, y);
        }
        if (!wrong.empty()) {
            return "\"" + text + "\": a fixed CPI " + wrong + " (fixed:800 or fixed:800x1600)";
        }
        SetAction(binding, action::kFixedCpi, 0, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
        return {};
    }
    // A key, after its modifiers: CTRL+Alt+F5, Shift+A.
    std::uint8_t modifiers = 0;
    std::size_t start = 0;
    const std::pair<std::string_view, std::uint8_t> prefixes[] = {
        {"shift+", modifier::kShift}, {"ctrl+", modifier::kCtrl}, {"win+", modifier::kWin}, {"alt+", modifier::kAlt}};
    // Repeats until a pass finds no prefix, so the modifiers may come in another order than the
    // table's: Alt+CTRL+F5 takes one pass for each modifier and a third to stop.
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, bit] : prefixes) {
            // A prefix must leave something behind it. In "CTRL++" the first plus belongs to the
            // modifier and the second is the key, while a lone "ctrl+" stays whole and is refused
            // as a key. This also keeps start inside the word, as compare requires.
            if (word.compare(start, prefix.size(), prefix) == 0 && word.size() - start > prefix.size()) {
                modifiers |= bit;
                start += prefix.size();
                found = true;
            }
        }
    }
    // start was counted in the lowered copy and fits text because both have the same length.
    const std::uint16_t key = KeyOfName(text.substr(start));
    if (key == 0) {
        return "\"" + text + "\" is neither an action nor a key (see --help-keys)";
    }
    // CTRL+Alt+F5 gives the modifiers 0x01 | 0x04 = 0x05 and the key 0x74, which is stored as
    // usage 0x3E. Storing the virtual-key code itself would break ActionKnown and ActionCaption,
    // which convert back from a usage.
    SetAction(binding, action::kKeyboard, modifiers, VirtualKeyToUsage(key), 0);
    return {};
}

std::string KeyProblem(const SettingKey& key, const std::string& wrong) {
    // A message that already says what the key takes is left alone; others get the allowed text
    // behind them. A filter refused because of its SPDT mode therefore ends with "(0 to 25)".
    const bool saysWhatItTakes = wrong.rfind("takes ", 0) == 0 || wrong.find(" takes ") != std::string::npos;
    return key.name + " " + wrong + (saysWhatItTakes || key.allowed.empty() ? "" : " (" + key.allowed + ")");
}

// A timer asked for 0 gets 1, and a CPI of 12345 gets 12350. The 64-bit parameter lets a large
// number be capped instead of wrapping first.
unsigned NearestAllowed(const SettingKey& key, std::uint64_t value) {
    return NearestInRange(value, key.least, key.most, key.step);
}

const std::vector<SettingKey>& SettingKeys() {
    // Built at the first call and constant afterwards, so pointers to its entries stay valid.
    // FindKey hands out such pointers, and TableIndex and SetValues work with them.
    static const std::vector<SettingKey> keys = MakeKeys();
    return keys;
}

void FollowSavedChanges(SettingsRecord& wanted, const SettingsRecord& before, const SettingsRecord& after,
                        ConnectionKind kind) {
    // Merges what changed between before and after into wanted, key by key. With cpi.1 at 800
    // before and 800x1600 after, and an X of 900 already in wanted, the level key is passed over
    // because wanted differs from before, but cpi.1.y still reads 800 there and takes 1600, giving
    // 900x1600.
    for (const SettingKey& key : SettingKeys()) {
        const std::string now = key.get(after);
        if (now != key.get(before) && key.get(wanted) == key.get(before)) {
            key.set(wanted, now, kind);
        }
    }
}

std::string RecordProblem(const SettingsRecord& record) {
    // Stops at the first problem in table order. The keys without a check are the CPI axes and the
    // SPDT modes, whose bytes the level and filter keys check.
    for (const SettingKey& key : SettingKeys()) {
        if (key.check) {
            if (const std::string problem = key.check(record); !problem.empty()) {
                return key.name + " " + problem;
            }
        }
    }
    // The CPI button keeps its action; it must still be one the mouse knows.
    if (const std::string problem = ActionProblem(record.buttons[kCpiButtonEntry]); !problem.empty()) {
        return "the CPI button " + problem;
    }
    return {};
}

namespace {

// Needs a pointer into the table itself, such as FindKey returns; for a copy of a key the
// difference would mean nothing.
std::size_t TableIndex(const SettingKey* key) {
    return static_cast<std::size_t>(key - SettingKeys().data());
}

// The SPDT key whose mode hides this key's value, or null.
const SettingKey* HiddenBy(const SettingKey& key) {
    // The link is stored on the mode, so the filter's side has to be searched for. Keys that no
    // mode hides give null.
    for (const SettingKey& other : SettingKeys()) {
        if (other.hides == key.name) {
            return &other;
        }
    }
    return nullptr;
}

// Compares the text that get returns, so speed and safe both count as on.
bool ModeOn(const SettingKey& mode, const SettingsRecord& record) {
    return mode.get(record) != "off";
}

}  // namespace

// Works in rounds: the rearranging key, the lifting of the modes that are named, then the other
// values in table order. A last test refuses filters named beside a mode that is on. The record is
// overwritten after that, so the values are taken together or not at all.
SetProblem SetValues(SettingsRecord& record, const KeyValues& values, ConnectionKind kind, SetScope scope) {
    KeyValues ordered = values;
    // false sorts before true, so the negation puts the rearranging key first and the others
    // follow by their place in the table. The sort is stable, so a key named twice keeps the order
    // given and its last value wins.
    const auto place = [](const SettingKey* key) { return std::pair(!key->rearranges, TableIndex(key)); };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const auto& a, const auto& b) { return place(a.first) < place(b.first); });
    SettingsRecord wanted = record;
    const auto take = [&](const SettingKey* key, const std::string& value) -> std::string {
        // A whole configuration may repeat a value that the cable does not let one set. With 4000
        // Hz stored, "4000" is tried as if there were no cable, reads the same as before and is
        // accepted with nothing written. A value that differs goes on to the real set, so 2000 is
        // still refused on the cable.
        if (scope == SetScope::WholeConfiguration) {
            SettingsRecord trial = wanted;
            if (key->set(trial, value, ConnectionKind::None).empty() && key->get(trial) == key->get(wanted)) {
                return {};
            }
        }
        return key->set(wanted, value, kind);
    };
    for (const auto& [key, value] : ordered) {
        // This comes first because changing hands moves whole bindings: a button.right or
        // filter.left applied earlier would be carried to the other button or overwritten.
        if (key->rearranges) {
            if (std::string wrong = take(key, value); !wrong.empty()) {
                return {key, wrong};
            }
        }
    }
    // The modes named are lifted next, so that the filters named beside them are taken;
    // each mode is set again in its turn, after the filters.
    for (const auto& [key, value] : ordered) {
        if (!key->hides.empty()) {
            // The word is tried on a copy, so a wrong one is refused before the mode is lifted.
            // The result of setting off is not looked at, since an SPDT key accepts that word.
            SettingsRecord trial = wanted;
            if (std::string wrong = key->set(trial, value, kind); !wrong.empty()) {
                return {key, wrong};
            }
            key->set(wanted, "off", kind);
        }
    }
    for (const auto& [key, value] : ordered) {
        // Already applied, and not to be repeated: with left-handed=on and button.right=FORWARD, a
        // second run would no longer find the left click on the right button and would change
        // hands again.
        if (key->rearranges) {
            continue;
        }
        const SettingKey* mode = HiddenBy(*key);
        if (mode != nullptr && ModeOn(*mode, wanted)) {
            // A mode the values leave on hides this filter: a whole configuration's
            // filter is checked and left to the mode; a single set of it is refused.
            if (scope == SetScope::Keys) {
                // The mode is still on in wanted, so the filter's own set supplies the refusal, or
                // the range error when the number is wrong as well.
                return {key, key->set(wanted, value, kind)};
            }
            // Tried on a default record, because in wanted the mode would refuse even a valid
            // number. A bad number still stops the whole configuration.
            SettingsRecord trial;
            ResetSettingsToDefaults(trial);
            if (std::string wrong = key->set(trial, value, ConnectionKind::None); !wrong.empty()) {
                return {key, wrong};
            }
            continue;
        }
        if (std::string wrong = take(key, value); !wrong.empty()) {
            return {key, wrong};
        }
    }
    // A filter named together with a mode that is on: the mode replaces it.
    if (scope == SetScope::Keys) {
        for (const auto& [key, value] : ordered) {
            const SettingKey* mode = HiddenBy(*key);
            if (mode != nullptr && ModeOn(*mode, wanted)) {
                return {key, "is replaced by the SPDT mode of this button: set " + mode->name + "=off with it"};
            }
        }
    }
    record = wanted;
    return {};
}

const SettingKey* FindKey(const std::string& name) {
    // Names are compared exactly, case included, although the values of many keys are not. An
    // unknown name gives null, which callers must test before they pass the key to SetValues.
    for (const SettingKey& key : SettingKeys()) {
        if (key.name == name) {
            return &key;
        }
    }
    return nullptr;
}

}  // namespace kestrova
