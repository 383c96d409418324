// Firmware versions are BCD-coded: 0x0103 is shown as "1.03".
#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// The number's hexadecimal digits read as a decimal number (leading decimal digits
// only; none gives 0), low 16 bits kept.
unsigned VersionDigits(std::uint16_t version);
// "%.2f" of the digits divided by 100: 0x0103 gives "1.03", 0x1A3 gives "0.01".
std::string FormatVersion(std::uint16_t version);

}  // namespace kestrova
