// APPLY, Factory Reset, and the change check that keeps APPLY enabled exactly while
// the working copy differs from what the mouse holds.
#include <QPushButton>

#include "device/button_actions.h"
#include "device/clock.h"
#include "device/device_actions.h"
#include "device/commands.h"
#include "device/settings.h"
#include "main_window.h"
#include "pages/settings_page.h"

namespace kestrova {

namespace {

// Clears the busy flag on every way out of an action.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

const char* const kUnknownSettingsNotice =
    "The mouse did not confirm the last change and could not be read back: its settings are unknown "
    "until it is plugged in again or answers.";

}  // namespace

void MainWindow::RefreshApplyButton() {
    Control(kApplyId)->setEnabled(SettingsDiffer(session_.workingSettings, session_.deviceSettings));
}

void MainWindow::OnApply() {
    if (actionBusy_) {
        return;
    }
    {
        BusyScope busy(actionBusy_);
        ApplyChanges();
    }
    // Detection may have found a device, or a write lost it: the readers follow
    // whatever is in use now.
    FollowDeviceInUse();
}

void MainWindow::ApplyChanges() {
    for (int tab : kSettingsOrder) {
        Page(tab)->StoreToSettings();
    }

    // Every page's changes are saved, each through the write that carries it.
    if (!WritesDiffer(session_.workingSettings, session_.deviceSettings)) {
        RefreshApplyButton();
        return;
    }

    if (session_.connectionKind == ConnectionKind::None) {
        session_.DetectConnection();
    }
    const unsigned writeWait = session_.PrepareDeviceAction(kWriteWaits);
    if (session_.connectionKind == ConnectionKind::None) {
        return;
    }

    // The device copy takes only what the mouse accepted. A write that may or may not
    // have reached it is settled by reading back what it holds.
    const bool uncertain = WriteDifferences(session_.link, session_.workingSettings, session_.deviceSettings, writeWait).uncertain;
    if (uncertain) {
        ReadBackAfterUncertainChange();
    }
    RefreshApplyButton();
}

void MainWindow::ReadBackAfterUncertainChange() {
    const CommandResult step = session_.ReadConfiguration();
    if (step == result::kDone) {
        ShowReadConfiguration();
        return;
    }
    // What the mouse holds is unknown: nothing is shown as its settings until it is
    // read again.
    FailRefresh(step);
    SetNotice(Notice::DeviceState, QString::fromLatin1(kUnknownSettingsNotice));
}

void MainWindow::OnFactoryReset() {
    if (actionBusy_) {
        return;
    }
    {
        BusyScope busy(actionBusy_);
        ResetDevice();
    }
    // Detection may have found a device: the readers follow whatever is in use now.
    FollowDeviceInUse();
}

void MainWindow::ResetDevice() {
    const unsigned resetWait = session_.PrepareDeviceAction(kResetWaits);
    if (session_.connectionKind == ConnectionKind::None) {
        session_.DetectConnection();  // a device found here keeps the short wait chosen above
    }
    if (session_.connectionKind == ConnectionKind::None) {
        return;
    }
    const CommandResult reset = FactoryReset(session_.link, resetWait);
    if (reset != result::kDone) {
        if (AnswerLost(reset)) {
            ReadBackAfterUncertainChange();
        }
        return;
    }
    ResetSettingsToDefaults(session_.workingSettings);
    ResetSettingsToDefaults(session_.deviceSettings);
    LoadSettingsPages();
    Control(kApplyId)->setEnabled(false);
}

}  // namespace kestrova
