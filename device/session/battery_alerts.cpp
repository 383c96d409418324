#include "device/session/battery_alerts.h"

namespace kestrova {

int LowBatteryAlerts::OnLevel(int level, bool wired) {
    if (wired || level > kFirstMark + kChargedMargin) {
        firstTold_ = false;
        lastTold_ = false;
        return 0;
    }
    if (level <= kLastMark && !lastTold_) {
        // A mouse found at 5 % is not told of 15 % afterwards.
        firstTold_ = true;
        lastTold_ = true;
        return kLastMark;
    }
    if (level <= kFirstMark && !firstTold_) {
        firstTold_ = true;
        return kFirstMark;
    }
    return 0;
}

}  // namespace kestrova
