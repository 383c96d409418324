// What the window shows of the session's flows: the band, the controls, the pages.
#include <QPushButton>

#include "device/protocol/settings.h"
#include "dialog/translate.h"
#include "main_window.h"
#include "pages/advanced_settings_page.h"
#include "pages/pairing_page.h"
#include "pages/settings_page.h"

namespace kestrova {

namespace {

const char* const kUnknownSettingsNotice =
    "The mouse did not confirm the last change and could not be read back: its settings are unknown "
    "until it is plugged in again or answers.";

}  // namespace

// Changes are applied in list order, and the last one that touches Apply wins:
// EnableDeviceControls with true, then RefreshApply while the records match, leaves the button
// disabled.
void MainWindow::ShowChanges(const ViewChanges& changes) {
    for (const ViewChange& change : changes) {
        ShowChange(change);
    }
}

void MainWindow::ShowState(const DeviceState& before, const DeviceState& state) {
    band_->Show(state);
    if (state.batteryLevel) {
        shownBattery_ = *state.batteryLevel;
        shownBatteryWired_ = state.charging;
        // The test is on batteryReports, not on the level: when it differs while the level stays
        // at 80, the signal still goes out.
        if (state.batteryReports != before.batteryReports) {
            emit batteryShown(shownBattery_, shownBatteryWired_);
        }
    } else {
        // -1 marks the level as unknown; shownBatteryWired_ keeps its old value, so it means
        // something only beside a level of 0 or more.
        shownBattery_ = -1;
    }
    // Both notices are set on every call, so one whose condition has passed is replaced by an
    // empty text.
    SetNotice(Notice::DeviceState, state.settingsUnknown ? dialog::Tr(kUnknownSettingsNotice) : QString());
    SetNotice(Notice::DeviceAccess, state.accessDeniedProduct == kMouseProductId    ? AccessNotice("mouse")
                                    : state.accessDeniedProduct == kDongleProductId ? AccessNotice("dongle")
                                                                                    : QString());
    pairPage_->OfferPairing(state.pairingOffered);
    FollowPairing(state);
}

void MainWindow::ShowChange(const ViewChange& change) {
    using Kind = ViewChange::Kind;
    // There is no default case: a kind added to ViewChange without a case here would do nothing at
    // run time.
    switch (change.kind) {
        case Kind::EnableDeviceControls: EnableDeviceControls(change.flag); break;
        case Kind::EnableApply: SetApplyEnabled(change.flag); break;
        case Kind::RefreshApply: RefreshApplyButton(); break;
        case Kind::LoadSettingsPages: LoadSettingsPages(); break;
        case Kind::ShowPairingTab: ShowPairingTab(); break;
        case Kind::LeavePairingTab: LeavePairingTab(); break;
        case Kind::ShowReportedRate:
            if (change.flag) {
                // The session's records took it; the user's takes it as well.
                records_.wanted.pollingRate = records_.saved.pollingRate;
            }
            // The rate is shown whatever the flag says; the cast keeps only the low 8 bits, so the
            // value must lie within 0 to 255.
            advancedPage_->ShowReportedRate(static_cast<std::uint8_t>(change.value));
            break;
    }
}

void MainWindow::SetApplyEnabled(bool enable) {
    // The request is stored apart from held_, so a hold can disable the button without losing what
    // was asked for.
    applyWanted_ = enable;
    Control(kApplyId)->setEnabled(enable && !held_);
    // Comparing with editsHeldTold_ keeps calls that leave the answer unchanged from telling it
    // again.
    if (environment_.holdEdits && UserHasChanges() != editsHeldTold_) {
        TellEditsHeld();
    }
}

void MainWindow::EnableDeviceControls(bool enable) {
    resetWanted_ = enable;
    Control(kFactoryResetId)->setEnabled(enable && !held_);
    // Apply follows the flag here without a look at the records; RefreshApplyButton() ties it to a
    // real difference.
    SetApplyEnabled(enable);
    for (int tab = 0; tab < kTabCount; ++tab) {
        Page(tab)->EnableControls(enable);
    }
}

void MainWindow::RefreshApplyButton() {
    // The records are compared afresh, so a setting changed and then put back disables Apply
    // again.
    const bool changed = SettingsDiffer(records_.wanted, records_.saved);
    // "Written" stands only until the next change.
    if (changed && band_->NoticeOf(Notice::Change) == dialog::Tr(kWrittenNotice)) {
        SetNotice(Notice::Change, QString());
    }
    SetApplyEnabled(changed);
}

void MainWindow::LoadSettingsPages() {
    for (int tab : kSettingsOrder) {
        Page(tab)->LoadFromSettings();
    }
}

}  // namespace kestrova
