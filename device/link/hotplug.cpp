/*
 * Cuts out the path component just before the last "/hidraw/", so that
 * "/devices/x/0003:5A17:4C32.0005/hidraw/hidraw3" gives "0003:5A17:4C32.0005".
 */
#include "device/link/hotplug.h"

namespace kestrova {

std::string HidDeviceNameFromDevpath(const std::string& devpath) {
    const std::string marker = "/hidraw/";
    const std::size_t end = devpath.rfind(marker);
    // At 0 no name precedes the marker, and end - 1 would wrap.
    if (end == std::string::npos || end == 0) {
        return {};
    }
    const std::size_t begin = devpath.rfind('/', end - 1);
    return devpath.substr(begin == std::string::npos ? 0 : begin + 1,
                          begin == std::string::npos ? end : end - begin - 1);
}

}  // namespace kestrova
