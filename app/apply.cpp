// APPLY, Factory Reset, and the change check that keeps APPLY enabled exactly while
// the working copy differs from what the mouse holds.
#include <QPushButton>

#include "device/button_actions.h"
#include "device/clock.h"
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

// The request went out but its answer never came back whole, or only as busy: the
// mouse may or may not have carried it out.
bool AnswerLost(CommandResult result) {
    return result == result::kReadFailed || result == status::kBusy;
}

const char* const kUnknownSettingsNotice =
    "The mouse did not confirm the last change and could not be read back: its settings are unknown "
    "until it is plugged in again or answers.";

bool ButtonActionsDiffer(const SettingsRecord& first, const SettingsRecord& second) {
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        if (!SameAction(first.buttons[i], second.buttons[i])) {
            return true;
        }
    }
    return false;
}

}  // namespace

unsigned CUpdaterDlg::PrepareDeviceAction(const ActionWaits& waits) {
    switch (connectionKind) {
        case ConnectionKind::Wired:
            CurrentClock().Sleep(waits.wired);
            // The Pairing page may have left the dongle open: go back to the wired mouse.
            if (switchedToDongle && DetectConnection() == ConnectionKind::Wired) {
                switchedToDongle = false;
            }
            return waits.wired;
        case ConnectionKind::Wireless:
            CurrentClock().Sleep(waits.wireless);
            // The command goes ahead whatever the link commands answer.
            if (LinkCheck() != result::kDone) {
                LinkRecover();
            }
            return waits.wireless;
        case ConnectionKind::None:
            break;
    }
    CurrentClock().Sleep(waits.noDevice);
    return waits.noDevice;
}

void CUpdaterDlg::RefreshApplyButton() {
    Control(kApplyId)->setEnabled(SettingsDiffer(workingSettings, deviceSettings));
}

void CUpdaterDlg::OnApply() {
    if (actionBusy_) {
        return;
    }
    BusyScope busy(actionBusy_);
    for (int tab : kSettingsOrder) {
        Page(tab)->StoreToSettings();
    }

    // Every page's changes are saved, each through the write that carries it.
    const bool sendSensor = EncodeSensorPayload(workingSettings) != EncodeSensorPayload(deviceSettings);
    const bool sendAdvanced = EncodeAdvancedPayload(workingSettings) != EncodeAdvancedPayload(deviceSettings);
    const bool sendButtons = ButtonActionsDiffer(workingSettings, deviceSettings);
    if (!sendSensor && !sendAdvanced && !sendButtons) {
        RefreshApplyButton();
        return;
    }

    if (connectionKind == ConnectionKind::None) {
        DetectConnection();
    }
    const unsigned writeWait =
        PrepareDeviceAction({wait::kWriteWired, wait::kWriteWireless, wait::kWriteNoDevice});
    if (connectionKind == ConnectionKind::None) {
        return;
    }

    // The device copy takes only what the mouse accepted. A write that may or may not
    // have reached it is settled by reading back what it holds.
    bool uncertain = false;
    if (sendSensor) {
        const CommandResult written = WriteSensorSettings(EncodeSensorPayload(workingSettings), writeWait);
        if (written == result::kDone) {
            CopySensorFields(workingSettings, deviceSettings);
        }
        uncertain = uncertain || AnswerLost(written);
    }
    if (sendAdvanced) {
        const CommandResult written = WriteAdvancedSettings(EncodeAdvancedPayload(workingSettings), writeWait);
        if (written == result::kDone) {
            CopyAdvancedFields(workingSettings, deviceSettings);
        }
        uncertain = uncertain || AnswerLost(written);
    }
    if (sendButtons) {
        int framesSent = 0;
        const CommandResult written = WriteButtonBindings(EncodeButtonPayload(workingSettings), writeWait, &framesSent);
        if (written == result::kDone) {
            CopyButtonFields(workingSettings, deviceSettings);
        }
        // A frame that went out may have changed the mouse, whatever came back.
        uncertain = uncertain || (written != result::kDone && framesSent > 0);
    }
    if (uncertain) {
        ReadBackAfterUncertainChange();
    }
    RefreshApplyButton();
    UpdateWatcher();
}

void CUpdaterDlg::ReadBackAfterUncertainChange() {
    CommandResult step = result::kDone;
    if (connectionKind == ConnectionKind::Wireless) {
        step = LinkCheck();
        if (step != result::kDone) {
            step = LinkRecover();
        }
    }
    if (step == result::kDone) {
        step = ReadConfigBlock(connectionKind == ConnectionKind::Wired ? wait::kConfigWired : wait::kConfigWireless);
    }
    if (step == result::kDone) {
        ShowReadConfiguration();
        return;
    }
    // What the mouse holds is unknown: nothing is shown as its settings until it is
    // read again.
    FailRefresh(step);
    SetNotice(Notice::DeviceState, QString::fromLatin1(kUnknownSettingsNotice));
}

void CUpdaterDlg::OnFactoryReset() {
    if (actionBusy_) {
        return;
    }
    BusyScope busy(actionBusy_);
    const unsigned resetWait =
        PrepareDeviceAction({wait::kResetWired, wait::kResetWireless, wait::kResetNoDevice});
    if (connectionKind == ConnectionKind::None) {
        DetectConnection();  // a device found here keeps the short wait chosen above
    }
    if (connectionKind == ConnectionKind::None) {
        return;
    }
    const CommandResult reset = FactoryReset(resetWait);
    if (reset != result::kDone) {
        if (AnswerLost(reset)) {
            ReadBackAfterUncertainChange();
            UpdateWatcher();
        }
        return;
    }
    ResetSettingsToDefaults(workingSettings);
    ResetSettingsToDefaults(deviceSettings);
    LoadSettingsPages();
    Control(kApplyId)->setEnabled(false);
    UpdateWatcher();
}

}  // namespace kestrova
