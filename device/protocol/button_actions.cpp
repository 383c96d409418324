/*
 * Holds the table of button actions and translates between its rows, the four action fields of a
 * binding and the captions people read. Bindings are written through SetAction, judged by
 * ActionKnown and named by ActionCaption. Keyboard keys and fixed CPIs carry values of their own,
 * so both functions handle them by type before they search the table by type and code. No function
 * here touches a binding's clickFilter.
 */
#include "device/protocol/button_actions.h"

#include <cstdio>
#include <iterator>

#include "device/protocol/key_tables.h"

namespace kestrova {

// The declared size is 19, so a row removed without lowering that count would leave a zeroed entry
// with a null text, from which ActionCaption would build a string. The KEYBOARD KEY and FIXED CPI
// rows are placeholders: their zero codes and parameters become an action once values are
// supplied.
const ButtonAction kButtonActions[19] = {
    {action::kMouseButton, 0x01, 0, 0, "LEFT CLICK", ActionAsks::Nothing, "MOUSE"},
    {action::kMouseButton, 0x02, 0, 0, "RIGHT CLICK", ActionAsks::Nothing, "MOUSE"},
    {action::kMouseButton, 0x04, 0, 0, "MIDDLE CLICK", ActionAsks::Nothing, "MOUSE"},
    {action::kMouseButton, 0x10, 0, 0, "FORWARD", ActionAsks::Nothing, "MOUSE"},
    {action::kMouseButton, 0x08, 0, 0, "BACK", ActionAsks::Nothing, "MOUSE"},
    {action::kWheel, 0x01, 0, 0, "SCROLL UP", ActionAsks::Nothing, "MOUSE"},
    {action::kWheel, 0xFF, 0, 0, "SCROLL DOWN", ActionAsks::Nothing, "MOUSE"},
    {action::kKeyboard, 0x00, 0, 0, "KEYBOARD KEY", ActionAsks::Key, nullptr},
    {action::kCpiFunction, 0xF1, 0, 0, "CPI LOOP", ActionAsks::Nothing, "CPI"},
    {action::kFixedCpi, 0x00, 0, 0, "FIXED CPI", ActionAsks::FixedCpi, "CPI"},
    // Consumer-page usages, low byte in the code and high byte in param1.
    {action::kMedia, 0xCD, 0, 0, "PLAY/PAUSE", ActionAsks::Nothing, "MEDIA"},
    {action::kMedia, 0xB5, 0, 0, "NEXT", ActionAsks::Nothing, "MEDIA"},
    {action::kMedia, 0xB6, 0, 0, "PREVIOUS", ActionAsks::Nothing, "MEDIA"},
    {action::kMedia, 0xE2, 0, 0, "MUTE", ActionAsks::Nothing, "MEDIA"},
    {action::kMedia, 0xE9, 0, 0, "VOLUME UP", ActionAsks::Nothing, "MEDIA"},
    {action::kMedia, 0xEA, 0, 0, "VOLUME DOWN", ActionAsks::Nothing, "MEDIA"},
    {action::kLaunch, 0x96, 0x0001, 0, "BROWSER", ActionAsks::Nothing, "MEDIA"},
    {action::kLaunch, 0x94, 0x0001, 0, "EXPLORER", ActionAsks::Nothing, "MEDIA"},
    {action::kDisabled, 0x00, 0, 0, "DISABLE", ActionAsks::Nothing, nullptr},
};

void SetAction(ButtonBinding& binding, std::uint8_t type, std::uint8_t code, std::uint16_t param1,
               std::uint16_t param2) {
    binding.actionType = type;
    binding.actionCode = code;
    binding.param1 = param1;
    binding.param2 = param2;
}

void SetAction(ButtonBinding& binding, const ButtonAction& action) {
    SetAction(binding, action.type, action.code, action.param1, action.param2);
}

bool SameAction(const ButtonBinding& first, const ButtonBinding& second) {
    return first.actionType == second.actionType && first.actionCode == second.actionCode &&
           first.param1 == second.param1 && first.param2 == second.param2;
}

std::string ModifierPrefix(std::uint8_t modifiers) {
    std::string prefix;
    // Tested in caption order, not bit order: 0x03 gives "Shift+CTRL+". Bits outside these four
    // add nothing.
    if (modifiers & modifier::kShift) prefix += "Shift+";
    if (modifiers & modifier::kCtrl) prefix += "CTRL+";
    if (modifiers & modifier::kWin) prefix += "Win+";
    if (modifiers & modifier::kAlt) prefix += "Alt+";
    return prefix;
}

std::string FixedCpiCaption(int x, int y) {
    // Two ints of the greatest length give 30 characters and the terminator, so 40 bytes cannot
    // cut the text.
    char text[40];
    if (x == y) {
        std::snprintf(text, sizeof text, "CPI: %d", x);
    } else {
        std::snprintf(text, sizeof text, "X: %d, Y: %d", x, y);
    }
    return text;
}

bool ActionKnown(const ButtonBinding& binding) {
    switch (binding.actionType) {
        case action::kKeyboard: {
            // The stored usage must lead to a named key: usage 0 comes back as code 0 and is
            // refused. So is a modifier byte of 0x10, whose bit is none of the four.
            const std::uint16_t key = UsageToVirtualKey(binding.param1);
            return (binding.actionCode & ~(modifier::kCtrl | modifier::kShift | modifier::kAlt | modifier::kWin)) == 0 &&
                   key != 0 && !VirtualKeyName(key).empty() && binding.param2 == 0;
        }
        case action::kFixedCpi:
            return binding.actionCode == 0 && ValidCpi(binding.param1) && ValidCpi(binding.param2);
        default:
            break;
    }
    // Parameters are not compared here, so BROWSER is known by its type and 0x96 whatever param1
    // holds. The type has to match as well, since code 0x01 is LEFT CLICK for one type and SCROLL
    // UP for another.
    for (const ButtonAction& entry : kButtonActions) {
        if (TakenAsItStands(entry) && entry.type == binding.actionType && entry.code == binding.actionCode) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> ActionCaption(const ButtonBinding& binding) {
    switch (binding.actionType) {
        case action::kKeyboard:
            // A usage without a name still gives a caption, made of the prefix alone, so having a
            // caption does not prove that ActionKnown accepts the action.
            return ModifierPrefix(binding.actionCode) + VirtualKeyName(UsageToVirtualKey(binding.param1));
        case action::kFixedCpi:
            return FixedCpiCaption(binding.param1, binding.param2);
        case action::kDisabled:
            return std::string("DISABLE");
        default:
            break;
    }
    // Every other kind is named by its code alone, whatever its parameters hold.
    for (const ButtonAction& entry : kButtonActions) {
        if (entry.type == binding.actionType && entry.code == binding.actionCode) {
            return std::string(entry.text);
        }
    }
    return std::nullopt;
}

}  // namespace kestrova
