// The key tables of keyboard actions: the display name of a Windows virtual-key code
// (the codes the stored actions and their captions are defined by), and the
// conversions between virtual-key codes and HID Keyboard/Keypad usage IDs.
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// The key's display name; empty for a code without one.
std::string VirtualKeyName(std::uint16_t virtualKey);
// The usage ID stored for a captured key; codes without one are returned unchanged.
std::uint16_t VirtualKeyToUsage(std::uint16_t virtualKey);
// The virtual-key code a stored usage is shown as; others are returned unchanged.
std::uint16_t UsageToVirtualKey(std::uint16_t usage);

}  // namespace kestrova
