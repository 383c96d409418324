// When the mouse's battery is worth a warning: once when a reported level falls to 15 %
// or below, once more at 5 %, and not again until the mouse has been charged (seen on
// its cable, or reporting well above the first mark again).
#pragma once

namespace kestrova {

// What the user is told, "%1" standing for the level in percent.
inline constexpr const char* kLowBatteryTitle = "Kestrova battery low";
inline constexpr const char* kLowBatteryText = "The mouse has %1 % of its battery left: charge it soon.";
inline constexpr const char* kLastBatteryText =
    "The mouse has %1 % of its battery left and will soon stop: plug in its cable.";

class LowBatteryAlerts {
public:
    static constexpr int kFirstMark = 15;
    static constexpr int kLastMark = 5;
    // A level this far above the first mark means the mouse has been charged.
    static constexpr int kChargedMargin = 10;

    // The mark this report reaches and that has not been told yet (kFirstMark or
    // kLastMark), or 0 when there is nothing to tell. `wired`: the mouse is on its
    // cable, and charges.
    int OnLevel(int level, bool wired);

private:
    bool firstTold_ = false;
    bool lastTold_ = false;
};

}  // namespace kestrova
