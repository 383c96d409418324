/*
 * Folds the changes meant for the view, one at a time, into a DeviceState, so that its readers see
 * the sum of them. The order of changes matters, as a later one overwrites or clears what an
 * earlier one set.
 */
#include "device_state.h"

namespace kestrova {

void FoldChange(DeviceState& state, const ViewChange& change) {
    using Kind = ViewChange::Kind;
    switch (change.kind) {
        case Kind::ShowWired: state.mouseConnection = ConnectionKind::Wired; break;
        case Kind::ShowWireless: state.mouseConnection = ConnectionKind::Wireless; break;
        case Kind::ShowNoConnection: state.mouseConnection = ConnectionKind::None; break;
        // Clears the dongle's version and then all that ShowMouseGone clears. ShowMouseGone alone
        // keeps the dongle's version, since the dongle may still be there. Neither touches
        // controlsUsable, settingsUnknown or accessDeniedProduct, which wait for changes of their
        // own.
        case Kind::ShowNothing:
            state.dongleFirmware.reset();
            [[fallthrough]];
        case Kind::ShowMouseGone:
            state.mouseConnection = ConnectionKind::None;
            state.mouseFirmware.reset();
            // Emptied rather than set to 0, so that StatusLines says "unknown" and not an empty
            // battery.
            state.batteryLevel.reset();
            state.charging = false;
            break;
        case Kind::ShowBattery:
            state.batteryLevel = static_cast<std::uint8_t>(change.value);
            state.charging = change.flag;
            break;
        case Kind::ShowMouseFirmware: state.mouseFirmware = static_cast<std::uint16_t>(change.value); break;
        case Kind::ShowDongleFirmware: state.dongleFirmware = static_cast<std::uint16_t>(change.value); break;
        case Kind::ClearDongleFirmware: state.dongleFirmware.reset(); break;
        case Kind::EnableDeviceControls: state.controlsUsable = change.flag; break;
        case Kind::SettingsUnknown: state.settingsUnknown = change.flag; break;
        case Kind::AccessDenied: state.accessDeniedProduct = static_cast<std::uint16_t>(change.value); break;
        // What only the window does with it: its buttons, tabs and pages.
        case Kind::EnableApply:
        case Kind::RefreshApply:
        case Kind::LoadSettingsPages:
        case Kind::EnablePairButton:
        case Kind::ShowPairingTab:
        case Kind::LeavePairingTab:
        case Kind::ShowReportedRate:
            // Listed by name, without a default, so that a compiler can warn of a new Kind not
            // handled here.
            break;
    }
}

}  // namespace kestrova
