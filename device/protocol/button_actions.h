// The button action code: what a control of the mouse does, as the four action fields
// of a ButtonBinding. One table holds every action the tool offers, with its caption,
// what a dialog must ask for it and the submenu it is listed in; captions of stored entries follow
// from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/protocol/settings.h"

namespace kestrova {

namespace action {
constexpr std::uint8_t kMouseButton = 0x00;
constexpr std::uint8_t kWheel = 0x01;
constexpr std::uint8_t kKeyboard = 0x02;
constexpr std::uint8_t kCpiFunction = 0x09;
constexpr std::uint8_t kFixedCpi = 0x0C;
constexpr std::uint8_t kLaunch = 0x18;
constexpr std::uint8_t kMedia = 0x20;
constexpr std::uint8_t kDisabled = 0xFF;

constexpr std::uint8_t kLeftClick = 0x01;
}  // namespace action

// What a choice needs besides its table entry: a keyboard key and a fixed CPI carry
// values of their own, which a dialog asks for.
enum class ActionAsks : std::uint8_t { Nothing, Key, FixedCpi };

// Modifier bits of a keyboard action's code.
namespace modifier {
constexpr std::uint8_t kCtrl = 0x01;
constexpr std::uint8_t kShift = 0x02;
constexpr std::uint8_t kAlt = 0x04;
constexpr std::uint8_t kWin = 0x08;
}  // namespace modifier

struct ButtonAction {
    std::uint8_t type;
    std::uint8_t code;
    std::uint16_t param1;
    std::uint16_t param2;
    // The menu item's text, which is also the caption of the action, but for a keyboard key
    // and a fixed CPI, whose captions name their values.
    const char* text;
    ActionAsks asks;
    const char* submenu;  // null: listed in the main menu itself
};

// Every action in menu order: "MOUSE", "KEYBOARD KEY", "CPI", "MEDIA", "DISABLE".
extern const ButtonAction kButtonActions[19];

// The actions that are whole as they stand in the table, whose text names them.
inline bool TakenAsItStands(const ButtonAction& entry) {
    return entry.asks == ActionAsks::Nothing;
}

// The four action fields of a binding; clickFilter is not part of the action.
void SetAction(ButtonBinding& binding, std::uint8_t type, std::uint8_t code, std::uint16_t param1,
               std::uint16_t param2);
void SetAction(ButtonBinding& binding, const ButtonAction& action);
bool SameAction(const ButtonBinding& first, const ButtonBinding& second);

// "Shift+", "CTRL+", "Win+", "Alt+" for the bits set, always in this order.
std::string ModifierPrefix(std::uint8_t modifiers);
// "CPI: x" when both axes are equal, else "X: x, Y: y".
std::string FixedCpiCaption(int x, int y);
// Whether the mouse can hold this action: a kind and code of the action table, a key
// of the key tables with known modifiers, or a fixed CPI of valid values.
bool ActionKnown(const ButtonBinding& binding);
// The caption of a stored entry; none for a kind or code the tool does not know,
// whose row then keeps the caption it had.
std::optional<std::string> ActionCaption(const ButtonBinding& binding);

}  // namespace kestrova
