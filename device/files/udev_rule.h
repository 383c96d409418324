// Where the udev rule that lets users open the mouse and dongle is installed on this
// machine, for the advice given when a device may not be opened.
#pragma once

#include <string>

namespace kestrova {

inline constexpr const char* kUdevRuleName = "70-kestrova-config.rules";

// The commands that install the rule and apply it to the devices plugged in already, as
// every program of the tool advises them.
inline constexpr const char* kUdevRuleInstallCommands =
    "sudo install -m 644 /usr/lib/udev/rules.d/70-kestrova-config.rules /etc/udev/rules.d/ (from a source tree: "
    "resources/70-kestrova-config.rules), then sudo udevadm control --reload && sudo udevadm trigger "
    "--action=change --subsystem-match=hidraw";

// The installed rule's path (by the package, or by hand as the README says), or empty.
std::string InstalledUdevRule();

}  // namespace kestrova
