/*
 * Registers the left-handed control and the six action controls, 1039 to 1044 inclusive, as device
 * controls.
 */
#include "mouse_set_page.h"

namespace kestrova {

CMouseSet::CMouseSet(QWidget* parent) : SettingsPage(139, parent) {
    std::vector<int> deviceControls = {kLeftHandedId};
    for (int id = kFirstActionButtonId; id <= kLastActionButtonId; ++id) {
        deviceControls.push_back(id);
    }
    SetDeviceControls(deviceControls);
}

}  // namespace kestrova
