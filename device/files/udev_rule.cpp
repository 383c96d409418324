/*
 * Looks for the udev rule in the usual rule directories, in the order listed, and gives the first
 * path this process can read, or an empty string.
 */
#include "device/files/udev_rule.h"

#include <unistd.h>

namespace kestrova {

namespace {
const char* const kUdevRuleDirectories[] = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                            "/lib/udev/rules.d"};
}  // namespace

std::string InstalledUdevRule() {
    for (const char* directory : kUdevRuleDirectories) {
        const std::string path = std::string(directory) + "/" + kUdevRuleName;
        if (::access(path.c_str(), R_OK) == 0) {
            return path;
        }
    }
    return {};
}

}  // namespace kestrova
