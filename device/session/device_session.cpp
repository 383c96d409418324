/*
 * Finds the mouse on its cable or behind the dongle, reads its information, battery and
 * configuration, and records what is to be shown. The reads leave their results in `shown_`, from
 * which State() builds a snapshot, and queue view changes that TakeChanges hands over. StartUp
 * detects, starts the listener and refreshes; a refresh ends in ShowReadConfiguration when it
 * succeeds and mostly in FailRefresh when it does not. `connectionKind` picks the waits and the
 * link checks, so it has to be right before a read starts.
 */
#include "device/session/device_session.h"

#include "device/link/clock.h"
#include "device/link/commands.h"
#include "device/protocol/format_version.h"
#include "device/link/device_names.h"

namespace kestrova {

namespace {

// Through the dongle itself, versions from 2.00 on are left as the band shows them.
constexpr unsigned kDongleVersionLimit = 200;

}  // namespace

DeviceSession::~DeviceSession() {
    StopReaders();
}

// The mouse's own product is tried first, so the cable wins when the dongle is plugged in too.
// `dongleSeen` is set here but not cleared: it tells that a dongle was found at some time, not
// that it is open.
ConnectionKind DeviceSession::DetectConnection() {
    connectionKind = ConnectionKind::None;
    if (link.Open(kVendorId, kMouseProductId)) {
        connectionKind = ConnectionKind::Wired;
    } else if (link.Open(kVendorId, kDongleProductId)) {
        dongleSeen = true;
        connectionKind = ConnectionKind::Wireless;
    }
    return connectionKind;
}

// Waits as the connection requires and returns the milliseconds slept. Over the dongle the link is
// checked after the wait, but the result of that check is not passed on.
unsigned DeviceSession::PrepareDeviceAction(const ActionWaits& waits) {
    switch (connectionKind) {
        case ConnectionKind::Wired:
            link.Time().Sleep(waits.wired);
            // The Pairing page may have left the dongle open: go back to the wired mouse.
            if (switchedToDongle && DetectConnection() == ConnectionKind::Wired) {
                switchedToDongle = false;
            }
            return waits.wired;
        case ConnectionKind::Wireless:
            link.Time().Sleep(waits.wireless);
            LinkCheckThenRecover(link);
            return waits.wireless;
        case ConnectionKind::None:
            break;
    }
    link.Time().Sleep(waits.noDevice);
    return waits.noDevice;
}

CommandResult DeviceSession::ReadConfiguration() {
    // Over the dongle the mouse may be out of reach, so the link is checked, and recovered if need
    // be, before the block is asked for. On the cable there is no such link.
    if (connectionKind == ConnectionKind::Wireless) {
        const CommandResult checked = LinkCheckThenRecover(link);
        if (checked != result::kDone) {
            return checked;
        }
    }
    const CommandResult read =
        ReadConfigBlock(link, connectionKind == ConnectionKind::Wired ? wait::kConfigWired : wait::kConfigWireless,
                        configBlock);
    // A failed read leaves workingSettings as they were. deviceSettings are not touched here, even
    // on success.
    if (read == result::kDone) {
        DecodeSettings(configBlock, workingSettings);
    }
    return read;
}

// The swap leaves the queue empty, so each change is handed over once.
ViewChanges DeviceSession::TakeChanges() {
    ViewChanges taken;
    taken.swap(changes_);
    return taken;
}

void DeviceSession::Show(ViewChange::Kind kind, std::uint32_t value, bool flag) {
    changes_.push_back({kind, value, flag});
}

void DeviceSession::EnableDeviceControls(bool enable) {
    shown_.controlsUsable = enable;
    Show(ViewChange::Kind::EnableDeviceControls, 0, enable);
}

// The dongle's version stays, since the dongle may still be plugged in without its mouse;
// ShowNothing clears that too.
void DeviceSession::ShowMouseGone() {
    shown_.mouseConnection = ConnectionKind::None;
    shown_.mouseFirmware.reset();
    shown_.batteryLevel.reset();
    shown_.charging = false;
}

void DeviceSession::ShowNothing() {
    ShowMouseGone();
    shown_.dongleFirmware.reset();
}

void DeviceSession::ShowBattery(std::uint8_t level, bool charging) {
    shown_.batteryLevel = level;
    shown_.charging = charging;
    // Counts on even when level and charging are the same as before, so that a repeated report can
    // be told from no report.
    ++shown_.batteryReports;
}

// What lives in the session itself is copied in at the moment of the call, so `shown_` does not
// have to be kept in step with it.
DeviceState DeviceSession::State() const {
    DeviceState state = shown_;
    state.openDevice = connectionKind;
    state.openProduct = link.OpenProductId();
    state.dongleSeen = dongleSeen;
    state.switchedToDongle = switchedToDongle;
    state.linkState = linkState;
    state.deviceSettings = deviceSettings;
    state.workingSettings = workingSettings;
    state.listenerActive = ListenerActive();
    state.watcherRunning = WatcherRunning();
    return state;
}

void DeviceSession::StartUp() {
    const ConnectionKind kind = DetectConnection();
    // After the detection, because the listener follows the kind found there.
    StartListener();
    switch (kind) {
        case ConnectionKind::Wired:
            ShowConnection(ConnectionKind::Wired);
            RefreshDeviceStatus(ConnectionKind::Wired);
            break;
        case ConnectionKind::Wireless:
            // The connection is not shown before the refresh, as it is on the cable: an open
            // dongle does not prove that a mouse answers. RefreshWireless shows it once the mouse
            // has, and a later failure takes it back here.
            if (RefreshDeviceStatus(ConnectionKind::Wireless) != result::kDone) {
                EnableDeviceControls(false);
                ShowConnection(ConnectionKind::None);
            }
            break;
        case ConnectionKind::None:
            EnableDeviceControls(false);
            ShowConnection(ConnectionKind::None);
            break;
    }
    // After the refresh, because a failed one sets connectionKind to None, which is the case the
    // notice looks at.
    UpdateAccessNotice();
    FollowDeviceInUse();
    Show(ViewChange::Kind::EnableApply, 0, false);
}

CommandResult DeviceSession::RefreshDeviceStatus(ConnectionKind kind) {
    switch (kind) {
        case ConnectionKind::Wireless: return RefreshWireless();
        case ConnectionKind::Wired: return RefreshWired();
        case ConnectionKind::None: break;
    }
    return result::kDone;
}

// Hands `failed` back unchanged, so that a refresh can give up in one statement. What was shown
// before the failure, such as the battery, is not cleared here, and the link is not closed.
CommandResult DeviceSession::FailRefresh(CommandResult failed) {
    connectionKind = ConnectionKind::None;
    EnableDeviceControls(false);
    return failed;
}

// Asks the dongle first and the mouse after it, so that the two failures can be told apart: a
// silent dongle just fails the refresh, while a silent mouse behind a working dongle also brings
// up the pairing tab.
CommandResult DeviceSession::RefreshWireless() {
    dongleSeen = true;
    UpdatePairButton();
    CommandResult step = ReadDongleThroughLink();
    if (step != result::kDone) {
        return FailRefresh(step);
    }
    // From here on the dongle has answered: a silent mouse means it needs pairing.
    DeviceInfoData mouseInfo{};
    step = LinkCheckThenRecover(link);
    if (step == result::kDone) {
        step = ReadDeviceInfo(link, wait::kDeviceInfoWireless, mouseInfo);
    }
    if (step != result::kDone) {
        Show(ViewChange::Kind::ShowPairingTab);
        return FailRefresh(step);
    }
    // The exchange worked, but with a mouse of another product. kReadFailed makes the callers
    // treat it as a failure, and the foreign link state makes WirelessLinkCheck stop early from
    // then on.
    if (DeviceInfoProductId(mouseInfo) != kMouseProductId) {
        linkState = kLinkForeignMouse;
        connectionKind = ConnectionKind::None;
        EnableDeviceControls(false);
        return result::kReadFailed;
    }
    linkState = kLinkUsable;
    ShowConnection(ConnectionKind::Wireless);
    step = ReadWirelessBatteryAndConfiguration(mouseInfo);
    if (step != result::kDone) {
        return FailRefresh(step);
    }
    ShowReadConfiguration();
    return result::kDone;
}

CommandResult DeviceSession::ReadDongleThroughLink() {
    CommandResult step = LinkCheckThenRecover(link);
    if (step != result::kDone) {
        return step;
    }
    DeviceInfoData dongleInfo{};
    step = ReadDongleInfo(link, dongleInfo);
    if (step != result::kDone) {
        return step;
    }
    const std::uint16_t dongleVersion = DongleInfoFirmwareVersion(dongleInfo);
    // A version whose digits come to 199 is shown; one that comes to 200 leaves dongleFirmware as
    // it was, and the step still succeeds.
    if (VersionDigits(dongleVersion) < kDongleVersionLimit) {
        shown_.dongleFirmware = static_cast<std::uint16_t>(dongleVersion);
    }
    return result::kDone;
}

// Checks the link before each of the two reads, as the mouse may drop out between them. Battery
// and firmware are recorded before the configuration is read, so they stay even if that read
// fails. The configuration goes to `configBlock` undecoded, for ShowReadConfiguration.
CommandResult DeviceSession::ReadWirelessBatteryAndConfiguration(const DeviceInfoData& mouseInfo) {
    CommandResult step = LinkCheckThenRecover(link);
    std::uint8_t level = 0;
    if (step == result::kDone) {
        step = ReadBattery(link, wait::kBatteryWireless, level);
    }
    if (step != result::kDone) {
        return step;
    }
    ShowBattery(level, false);
    shown_.mouseFirmware = static_cast<std::uint16_t>(DeviceInfoFirmwareVersion(mouseInfo));
    step = LinkCheckThenRecover(link);
    return step == result::kDone ? ReadConfigBlock(link, wait::kConfigWireless, configBlock) : step;
}

CommandResult DeviceSession::RefreshWired() {
    DeviceInfoData mouseInfo{};
    CommandResult step = ReadDeviceInfo(link, wait::kDeviceInfoWired, mouseInfo);
    if (step != result::kDone) {
        return FailRefresh(step);
    }
    linkState = kLinkUsable;
    shown_.mouseFirmware = static_cast<std::uint16_t>(DeviceInfoFirmwareVersion(mouseInfo));
    std::uint8_t level = 0;
    step = ReadBattery(link, wait::kBatteryWired, level);
    if (step != result::kDone) {
        return FailRefresh(step);
    }
    // On the cable the mouse is taken to be charging; over the dongle the same call passes false.
    ShowBattery(level, true);
    step = ReadConfigBlock(link, wait::kConfigWired, configBlock);
    if (step != result::kDone) {
        return FailRefresh(step);
    }
    ShowReadConfiguration();

    // A dongle plugged as well only shows its version; the wired mouse stays in use.
    if (link.Open(kVendorId, kDongleProductId)) {
        dongleSeen = true;
        UpdatePairButton();
        ShowDongleVersionIfLinked();
    }
    // Looks for the mouse first again, which takes the link back from the dongle opened above.
    DetectConnection();
    return result::kDone;
}

// Needs a `configBlock` that has just been read whole. Both records are decoded from it, so that
// no edit is pending and Apply can be switched off; the pages are told to load only after both are
// filled.
void DeviceSession::ShowReadConfiguration() {
    shown_.settingsUnknown = false;
    // The band names the device whose settings are now shown; after APPLY or a reset
    // found it anew, nothing else has said so yet.
    ShowConnection(connectionKind == ConnectionKind::Wired ? ConnectionKind::Wired : ConnectionKind::Wireless);
    EnableDeviceControls(true);
    Show(ViewChange::Kind::EnableApply, 0, false);
    DecodeSettings(configBlock, workingSettings);
    DecodeSettings(configBlock, deviceSettings);
    Show(ViewChange::Kind::LoadSettingsPages);
    UpdatePairButton();
}

// Failures are ignored, since the wired mouse is already in use and this version is an extra. An
// earlier version then stays as it was.
void DeviceSession::ShowDongleVersionIfLinked() {
    if (LinkCheckThenRecover(link) != result::kDone) {
        return;
    }
    DeviceInfoData dongleInfo{};
    if (ReadDongleInfo(link, dongleInfo) == result::kDone) {
        shown_.dongleFirmware = static_cast<std::uint16_t>(DongleInfoFirmwareVersion(dongleInfo));
    }
}

// Brings the dongle into use while nothing is connected. An unknown link is probed first; if the
// mouse does not answer, the state stays unknown and a later call probes again. A link already
// known to be usable goes straight to opening the dongle, and a foreign mouse ends the check.
void DeviceSession::WirelessLinkCheck() {
    if (connectionKind != ConnectionKind::None) {
        return;
    }
    if (linkState == kLinkUnknown) {
        CommandResult checked = LinkCheck(link);
        if (LinkNeedsRecover(checked)) {
            checked = LinkRecover(link);
        }
        if (checked == result::kDone) {
            DeviceInfoData info{};
            if (ReadDeviceInfo(link, wait::kDeviceInfoLinkCheck, info) == result::kDone) {
                if (DeviceInfoProductId(info) == kMouseProductId) {
                    linkState = kLinkUsable;
                } else {
                    linkState = kLinkForeignMouse;
                    connectionKind = ConnectionKind::None;
                }
            }
        }
    }
    if (linkState != kLinkUsable) {
        return;
    }
    if (!link.Open(kVendorId, kDongleProductId)) {
        return;
    }
    // The kind is set first: the listener follows it to the dongle.
    dongleSeen = true;
    UpdatePairButton();
    connectionKind = ConnectionKind::Wireless;
    StartListener();
    ShowConnection(ConnectionKind::Wireless);
    RefreshDeviceStatus(ConnectionKind::Wireless);
    Show(ViewChange::Kind::LeavePairingTab);
    Show(ViewChange::Kind::EnableApply, 0, false);
}

void DeviceSession::OnRawMouseInput(const std::string& deviceName) {
    if (connectionKind != ConnectionKind::None || rawInputProbed_) {
        return;
    }
    if (NameCarries(deviceName, kDongleIdText)) {
        // Set before the check and whatever comes of it, so that a stream of input from the dongle
        // starts one check and not one for each event.
        rawInputProbed_ = true;
        WirelessLinkCheck();
    }
}

// Names the product that is plugged in but may not be opened, or 0 when there is none or a device
// is in use. The mouse is looked at first, so it is the one named when both are refused.
void DeviceSession::UpdateAccessNotice() {
    std::uint16_t denied = 0;
    if (connectionKind == ConnectionKind::None) {
        for (const std::uint16_t productId : {kMouseProductId, kDongleProductId}) {
            // Still plugged in, and refused the last time it was looked for.
            if (link.AccessDeniedAtLastDiscovery(productId) && link.Backend() != nullptr &&
                !link.Backend()->Enumerate(kVendorId, productId).empty()) {
                denied = productId;
                break;
            }
        }
    }
    shown_.accessDeniedProduct = denied;
}

}  // namespace kestrova
