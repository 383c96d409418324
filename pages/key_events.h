// Which Windows virtual-key code a key event stands for: the codes the key tables and
// the stored keyboard actions are defined by.
#pragma once

#include <cstdint>

class QKeyEvent;

namespace kestrova {

// From the event's X keysym where the platform gives one (xcb, Wayland), which tells
// left from right modifiers and the keypad from the main row; otherwise from the Qt
// key and the keypad modifier. 0 for a key without a code.
std::uint16_t VirtualKeyOfEvent(const QKeyEvent& event);

}  // namespace kestrova
