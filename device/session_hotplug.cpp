// Devices coming and going: which device is in use after each, and what the band says.
#include "clock.h"
#include "device_names.h"
#include "device_session.h"

namespace kestrova {

void DeviceSession::OnDeviceChange(const HotplugEvent& event) {
    // A device with several interfaces announces each; the state checks make only the
    // first announcement act.
    const bool arrival = event.kind == HotplugEvent::Kind::Arrival;
    if (arrival && IsMouseName(event.name) && connectionKind != ConnectionKind::Wired) {
        OnMouseArrival();
    } else if (arrival && IsDongleName(event.name) && !dongleSeen) {
        OnDongleArrival();
    } else if (!arrival && IsMouseName(event.name) &&
               (connectionKind == ConnectionKind::Wired || link.OpenProductId() == kMouseProductId)) {
        // Also a wired mouse whose start-up failed: the band must not go on naming it.
        OnMouseRemoval();
    } else if (!arrival && IsDongleName(event.name) && dongleSeen) {
        OnDongleRemoval();
    }
    UpdateAccessNotice();
    FollowDeviceInUse();
}

void DeviceSession::OnMouseArrival() {
    connectionKind = ConnectionKind::Wired;
    if (!link.Open(kVendorId, kMouseProductId)) {
        Show(ViewChange::Kind::ShowNoConnection);
        connectionKind = ConnectionKind::None;
        return;
    }
    CurrentClock().Sleep(wait::kArrivalSettle);
    StartListener();
    Show(ViewChange::Kind::ShowWired);
    RefreshDeviceStatus(ConnectionKind::Wired);
}

void DeviceSession::OnDongleArrival() {
    dongleSeen = true;
    UpdatePairButton();
    if (connectionKind == ConnectionKind::None) {
        if (link.Open(kVendorId, kDongleProductId)) {
            CurrentClock().Sleep(wait::kArrivalSettle);
            connectionKind = ConnectionKind::Wireless;
            StartListener();
            RefreshDeviceStatus(ConnectionKind::Wireless);
        }
    } else if (connectionKind == ConnectionKind::Wired) {
        // The wired mouse stays in use; the dongle only shows its version.
        link.Open(kVendorId, kDongleProductId);
        ShowDongleVersionIfLinked();
        DetectConnection();
    }
}

void DeviceSession::OnMouseRemoval() {
    // The band names the dongle's mouse only once it answers.
    Show(ViewChange::Kind::ShowMouseGone);
    if (link.Open(kVendorId, kDongleProductId)) {
        dongleSeen = true;
        UpdatePairButton();
        connectionKind = ConnectionKind::Wireless;
        StartListener();
        RefreshDeviceStatus(ConnectionKind::Wireless);
        return;
    }
    EnableDeviceControls(false);
    connectionKind = ConnectionKind::None;
    Show(ViewChange::Kind::ShowNothing);
}

void DeviceSession::OnDongleRemoval() {
    dongleSeen = false;
    UpdatePairButton();
    if (connectionKind == ConnectionKind::Wired) {
        linkState = kLinkUsable;
        Show(ViewChange::Kind::ClearDongleFirmware);
        return;
    }
    linkState = kLinkUnknown;
    EnableDeviceControls(false);
    connectionKind = ConnectionKind::None;
    Show(ViewChange::Kind::ShowNothing);
    // Reports the reader may still deliver are dropped from here on.
    StartListener();
}

}  // namespace kestrova
