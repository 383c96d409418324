// Devices coming and going: which device is in use after each, and what the band says.
#include "device/link/clock.h"
#include "device/link/device_names.h"
#include "device/session/device_session.h"
#include "device/link/hid_backend.h"

namespace kestrova {

void DeviceSession::OnDeviceChange(const HotplugEvent& event) {
    // A device with several interfaces announces each; the state checks make only the
    // first announcement act.
    const bool arrival = event.kind == HotplugEvent::Kind::Arrival;
    bool mouseTried = false;
    if (arrival && IsMouseName(event.name) && connectionKind != ConnectionKind::Wired) {
        OnMouseArrival();
        mouseTried = true;
    } else if (arrival && IsDongleName(event.name) && !dongleSeen) {
        OnDongleArrival();
    } else if (!arrival && IsMouseName(event.name) &&
               (connectionKind == ConnectionKind::Wired || link.OpenProductId() == kMouseProductId)) {
        // Also a wired mouse whose start-up failed: the band must not go on naming it.
        OnMouseRemoval();
    } else if (!arrival && IsDongleName(event.name) && dongleSeen) {
        OnDongleRemoval();
    }
    FollowPluggedDevices(mouseTried);
    UpdateAccessNotice();
    FollowDeviceInUse();
}

namespace {
bool Plugged(const DeviceLink& link, std::uint16_t productId) {
    return link.Backend() != nullptr && !link.Backend()->Enumerate(kVendorId, productId).empty();
}
}  // namespace

void DeviceSession::FollowPluggedDevices(bool mouseTried) {
    // The flow of an event runs after it, seconds after when flows before it talked to
    // the wireless mouse: a device may have come or gone again since. What is plugged in
    // now decides, so that the last flow leaves the window as the devices are.
    const bool mousePlugged = Plugged(link, kMouseProductId);
    if (connectionKind == ConnectionKind::Wired && !mousePlugged) {
        OnMouseRemoval();
    } else if (connectionKind != ConnectionKind::Wired && mousePlugged && !mouseTried &&
               !link.AccessDeniedAtLastDiscovery(kMouseProductId)) {
        OnMouseArrival();
    }
    const bool donglePlugged = Plugged(link, kDongleProductId);
    if (dongleSeen && !donglePlugged) {
        OnDongleRemoval();
    } else if (!dongleSeen && donglePlugged) {
        OnDongleArrival();
    }
}

void DeviceSession::OnMouseArrival() {
    const ConnectionKind before = connectionKind;
    connectionKind = ConnectionKind::Wired;
    if (!link.Open(kVendorId, kMouseProductId)) {
        // Gone again, or not this user's: the dongle goes on, if it is there.
        if (before == ConnectionKind::Wireless || Plugged(link, kDongleProductId)) {
            OnMouseRemoval();
            return;
        }
        // What an earlier try showed of the mouse is no longer so.
        ShowMouseGone();
        EnableDeviceControls(false);
        connectionKind = ConnectionKind::None;
        return;
    }
    link.Time().Sleep(wait::kArrivalSettle);
    StartListener();
    ShowConnection(ConnectionKind::Wired);
    RefreshDeviceStatus(ConnectionKind::Wired);
}

void DeviceSession::OnDongleArrival() {
    dongleSeen = true;
    UpdatePairButton();
    if (connectionKind == ConnectionKind::None) {
        if (link.Open(kVendorId, kDongleProductId)) {
            link.Time().Sleep(wait::kArrivalSettle);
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
    ShowMouseGone();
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
    ShowNothing();
}

void DeviceSession::OnDongleRemoval() {
    dongleSeen = false;
    UpdatePairButton();
    if (connectionKind == ConnectionKind::Wired) {
        linkState = kLinkUsable;
        shown_.dongleFirmware.reset();
        return;
    }
    linkState = kLinkUnknown;
    EnableDeviceControls(false);
    connectionKind = ConnectionKind::None;
    ShowNothing();
    // Reports the reader may still deliver are dropped from here on.
    StartListener();
}

}  // namespace kestrova
