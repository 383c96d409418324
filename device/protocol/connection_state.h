// Which device the tool talks to.
#pragma once

#include <cstdint>

namespace kestrova {

enum class ConnectionKind : std::uint8_t { Wired = 0x11, Wireless = 0x22, None = 0xFF };

}  // namespace kestrova
