/*
 * Turns a version word into text by printing it in hex, reading those digits back as decimal up to
 * the first letter and dividing by 100, so 0x0215 becomes 215 and then "2.15".
 */
#include "device/protocol/format_version.h"

#include <cstdio>

namespace kestrova {

unsigned VersionDigits(std::uint16_t version) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", version);
    unsigned value = 0;
    for (const char* digit = hex; *digit >= '0' && *digit <= '9'; ++digit) {
        value = value * 10 + static_cast<unsigned>(*digit - '0');
    }
    return value & 0xFFFF;
}

std::string FormatVersion(std::uint16_t version) {
    const float shown = static_cast<float>(VersionDigits(version) / 100.0);
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(shown));
    return text;
}

}  // namespace kestrova
