/*
 * Turns stored setting bytes into what is shown and back, replacing input outside the known values
 * with a fallback or a limit instead of reporting it, and swaps the two main buttons for
 * left-handed use.
 */
#include "device/protocol/setting_rules.h"

#include <algorithm>

#include "device/protocol/button_actions.h"

namespace kestrova::rules {

namespace {
// Must stay the index of 4000 in both report-rate arrays; unknown codes and entries outside the
// list fall back to it.
constexpr int k4000HzEntry = 2;
}

int ReportRateEntry(std::uint8_t code) {
    const auto found = std::find(kReportRateCodes.begin(), kReportRateCodes.end(), code);
    return found != kReportRateCodes.end() ? static_cast<int>(found - kReportRateCodes.begin()) : k4000HzEntry;
}

std::uint8_t ReportRateCode(int entry) {
    return entry >= 0 && entry < k4000HzEntry ? kReportRateCodes[static_cast<std::size_t>(entry)]
                                              : kReportRateCodes[k4000HzEntry];
}

std::uint8_t ClampFilter(std::uint32_t value) {
    // Clamped before it is narrowed: 300 gives 25, where a plain cast would give 44.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(value, kLargestFilter));
}

bool IsSpdtMode(std::uint8_t filter) {
    return filter == kSpdtSpeedMode || filter == kSpdtSafeMode;
}

bool IsLeftHanded(const SettingsRecord& record) {
    const ButtonBinding& right = record.buttons[kRightButtonEntry];
    return right.actionType == action::kMouseButton && right.actionCode == action::kLeftClick;
}

void SetLeftHanded(SettingsRecord& record, bool leftHanded) {
    ButtonBinding& left = record.buttons[kLeftButtonEntry];
    ButtonBinding& right = record.buttons[kRightButtonEntry];
    // The caller must know that the hand really changes. A left click with filter 5 and a right
    // click with filter 8 become right click 8 and left click 5; a second run would copy the left
    // click over the right click.
    if (leftHanded) {
        const std::uint8_t leftFilter = left.clickFilter;
        left = right;
        SetAction(right, action::kMouseButton, action::kLeftClick, 0, 0);
        right.clickFilter = leftFilter;  // the two filters are exchanged
    } else {
        right = left;
        SetAction(left, action::kMouseButton, action::kLeftClick, 0, 0);  // the left keeps its filter
    }
}

std::string BatteryText(std::uint8_t level, bool wired) {
    if (wired && level < 100) {
        return "Charging";
    }
    return std::to_string(std::min<int>(level, 100)) + "%";
}

}  // namespace kestrova::rules
