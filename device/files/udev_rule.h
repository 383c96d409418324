// Where the udev rule that lets users open the mouse and dongle is installed on this
// machine, for the advice given when a device may not be opened.
#pragma once

#include <string>

namespace kestrova {

inline constexpr const char* kUdevRuleName = "70-kestrova-config.rules";

// The installed rule's path (by the package, or by hand as the README says), or empty.
std::string InstalledUdevRule();

}  // namespace kestrova
