// What the user asks of the mouse: APPLY, Factory Reset and pairing.
#include "device/link/commands.h"
#include "device/session/device_session.h"
#include "device/protocol/setting_table.h"

namespace kestrova {

void DeviceSession::Apply() {
    // Every page's changes are saved, each through the write that carries it.
    if (!WritesDiffer(workingSettings, deviceSettings)) {
        Show(ViewChange::Kind::RefreshApply);
        FollowDeviceInUse();
        return;
    }
    if (connectionKind == ConnectionKind::None) {
        DetectConnection();
        ShowFoundConnection();
    }
    const unsigned writeWait = PrepareDeviceAction(kWriteWaits);
    if (connectionKind != ConnectionKind::None) {
        // The device copy takes only what the mouse accepted. A write that may or may
        // not have reached it is settled by reading back what it holds.
        if (WriteDifferences(link, workingSettings, deviceSettings, writeWait).uncertain) {
            ReadBackAfterUncertainChange();
        }
        Show(ViewChange::Kind::RefreshApply);
    }
    // Detection may have found a device, or a write lost it: the readers follow
    // whatever is in use now.
    FollowDeviceInUse();
}

void DeviceSession::ShowFoundConnection() {
    // The band names what the change talks to, as the mouse's reports will go on to.
    if (connectionKind == ConnectionKind::Wired) {
        ShowConnection(ConnectionKind::Wired);
    } else if (connectionKind == ConnectionKind::Wireless) {
        ShowConnection(ConnectionKind::Wireless);
    }
}

void DeviceSession::ReadBackAfterUncertainChange() {
    const CommandResult step = ReadConfiguration();
    if (step == result::kDone) {
        ShowReadConfiguration();
        return;
    }
    // What the mouse holds is unknown: nothing is shown as its settings until it is
    // read again.
    FailRefresh(step);
    shown_.settingsUnknown = true;
}

std::optional<CommandResult> DeviceSession::ResetToFactory() {
    std::optional<CommandResult> outcome;
    const unsigned resetWait = PrepareDeviceAction(kResetWaits);
    if (connectionKind == ConnectionKind::None) {
        DetectConnection();  // a device found here keeps the short wait chosen above
        ShowFoundConnection();
    }
    if (connectionKind != ConnectionKind::None) {
        const CommandResult reset = FactoryReset(link, resetWait);
        outcome = reset;
        if (reset == result::kDone) {
            ResetSettingsToDefaults(workingSettings);
            ResetSettingsToDefaults(deviceSettings);
            Show(ViewChange::Kind::LoadSettingsPages);
            Show(ViewChange::Kind::EnableApply, 0, false);
        } else if (AnswerLost(reset)) {
            ReadBackAfterUncertainChange();
        }
    }
    // Detection may have found a device: the readers follow whatever is in use now.
    FollowDeviceInUse();
    return outcome;
}

WriteReport DeviceSession::WriteForClient(const SettingsRecord& wanted) {
    const SettingsRecord before = deviceSettings;
    WriteReport report = WriteWanted(*this, wanted);
    FollowSavedChanges(workingSettings, before, deviceSettings, connectionKind);
    Show(ViewChange::Kind::LoadSettingsPages);
    Show(ViewChange::Kind::RefreshApply);
    return report;
}

bool DeviceSession::Pair() {
    const bool opened = link.Open(kVendorId, kDongleProductId);
    if (opened && connectionKind == ConnectionKind::Wired) {
        // The wired mouse is no longer the open device; APPLY and Factory Reset find it again.
        switchedToDongle = true;
    }
    bool pairing = false;
    if (opened && LinkCheckThenRecover(link) == result::kDone) {
        pairing = StartPairing(link) == result::kDone;
    }
    // The dongle is open now: the readers follow.
    FollowDeviceInUse();
    return pairing;
}

}  // namespace kestrova
