// The CPI value rule shared by every CPI edit: a slider position stands for 50 CPI, and
// a committed text is rounded to a valid value (an empty one reads as 0, so 50).
#pragma once

#include <cstdint>
#include <optional>

#include "device/protocol/settings.h"

namespace kestrova {

constexpr int kCpiSliderMaximum = kMostCpi / kCpiStep;

inline std::uint32_t CommitCpi(std::optional<std::uint32_t> typed) {
    return NormalizeCpi(typed.value_or(0));
}

}  // namespace kestrova
