// Which device is in use, its status in the band, and devices coming and going.
#include <QPushButton>

#include "device/format_version.h"
#include "device/clock.h"
#include "device/commands.h"
#include "device/device_actions.h"
#include "device/settings.h"
#include "device/transport.h"
#include "main_window.h"
#include "pages/pairing_page.h"

namespace kestrova {

namespace {

// The identifiers and the texts that device names carry them as.
struct DeviceIds {
    std::uint16_t vendorId = 0;
    std::uint16_t mouseProductId = 0;
    std::uint16_t dongleProductId = 0;
    std::string vendorText;
    std::string mouseText;
    std::string dongleText;
};
const DeviceIds deviceIds{kVendorId, kMouseProductId, kDongleProductId, "5A17", "4C32", "4C30"};

// Compared with VersionDigits, which reads the hexadecimal digits as a decimal number: 0x0199
// gives 199 and is below the limit, 0x0200 gives 200 and is not.
constexpr unsigned kDongleVersionLimit = 200;

// Only the first occurrence counts, and one at index 0 is refused: in "0003:5A17:4C30" the text
// "5A17" is found at index 5 and passes, while a name that begins with it fails. The search is
// case-sensitive.
bool FoundAfterFirstCharacter(const std::string& name, const std::string& text) {
    const std::size_t position = name.find(text);
    return position != std::string::npos && position > 0;
}

}  // namespace

// The kind only picks the exchange and is not stored here. session_.connectionKind must already
// hold it, because ShowReadConfiguration chooses the band's text by that field. None reads nothing
// and counts as done.
CommandResult MainWindow::RefreshDeviceStatus(ConnectionKind kind) {
    switch (kind) {
        case ConnectionKind::Wireless: return RefreshWireless();
        case ConnectionKind::Wired: return RefreshWired();
        case ConnectionKind::None: break;
    }
    return result::kDone;
}

// Hands back the failure it was given, so a caller can leave with it in one statement. linkState_
// is left alone: if it is kLinkUsable, the next battery report can start WirelessLinkCheck again,
// which needs the kind to be None.
CommandResult MainWindow::FailRefresh(CommandResult failed) {
    session_.connectionKind = ConnectionKind::None;
    EnableDeviceControls(false);
    return failed;
}

// Asks the dongle first, then the mouse behind it, then battery and configuration. The first
// failing step ends the exchange, so settings are decoded and controls enabled only after a
// complete read.
CommandResult MainWindow::RefreshWireless() {
    session_.dongleSeen = true;
    UpdatePairButton();
    CommandResult step = ReadDongleThroughLink();
    if (step != result::kDone) {
        return FailRefresh(step);
    }
    // From here on the dongle has answered: a silent mouse means it needs pairing.
    DeviceInfoData mouseInfo{};
    step = LinkCheckThenRecover(session_.link);
    if (step == result::kDone) {
        step = ReadDeviceInfo(session_.link, wait::kDeviceInfoWireless, mouseInfo);
    }
    if (step != result::kDone) {
        ShowPairingTab();
        return FailRefresh(step);
    }
    // A mouse with another product id answered through the dongle. WirelessLinkCheck probes only
    // from kLinkUnknown and goes on only with kLinkUsable, so this state keeps it from taking that
    // mouse into use.
    if (DeviceInfoProductId(mouseInfo) != deviceIds.mouseProductId) {
        linkState_ = kLinkForeignMouse;
        session_.connectionKind = ConnectionKind::None;
        EnableDeviceControls(false);
        return result::kReadFailed;
    }
    // Set before battery and configuration are read: if one of those fails, the state stays usable
    // and a later battery report can try again.
    linkState_ = kLinkUsable;
    band_->ShowWireless();
    step = ReadWirelessBatteryAndConfiguration(mouseInfo);
    if (step != result::kDone) {
        return FailRefresh(step);
    }
    ShowReadConfiguration();
    return result::kDone;
}

// A failure here returns before the mouse is asked, so RefreshWireless does not open the pairing
// tab for a dongle that is silent itself.
CommandResult MainWindow::ReadDongleThroughLink() {
    CommandResult step = LinkCheckThenRecover(session_.link);
    if (step != result::kDone) {
        return step;
    }
    DeviceInfoData dongleInfo{};
    step = ReadDongleInfo(session_.link, dongleInfo);
    if (step != result::kDone) {
        return step;
    }
    // Through the dongle itself, versions from 2.00 on are left as the band shows them.
    const std::uint16_t dongleVersion = DongleInfoFirmwareVersion(dongleInfo);
    if (VersionDigits(dongleVersion) < kDongleVersionLimit) {
        band_->ShowDongleFirmware(dongleVersion);
    }
    return result::kDone;
}

CommandResult MainWindow::ReadWirelessBatteryAndConfiguration(const DeviceInfoData& mouseInfo) {
    CommandResult step = LinkCheckThenRecover(session_.link);
    std::uint8_t level = 0;
    // A failed link check skips the battery read, and step carries that failure to the test below.
    if (step == result::kDone) {
        step = ReadBattery(session_.link, wait::kBatteryWireless, level);
    }
    if (step != result::kDone) {
        return step;
    }
    // The second argument tells whether the mouse is wired. The level and version go to the band
    // before the configuration is read, so they appear even if that read fails.
    band_->ShowBattery(level, false);
    band_->ShowMouseFirmware(DeviceInfoFirmwareVersion(mouseInfo));
    step = LinkCheckThenRecover(session_.link);
    return step == result::kDone ? ReadConfigBlock(session_.link, wait::kConfigWireless, session_.configBlock) : step;
}

// Reads without the link check that the wireless path puts before its commands. The mouse is
// finished completely, settings shown included, before the link is tried on a dongle, and a dongle
// that does not answer leaves the result at done.
CommandResult MainWindow::RefreshWired() {
    DeviceInfoData mouseInfo{};
    CommandResult step = ReadDeviceInfo(session_.link, wait::kDeviceInfoWired, mouseInfo);
    if (step != result::kDone) {
        return FailRefresh(step);
    }
    linkState_ = kLinkUsable;
    band_->ShowMouseFirmware(DeviceInfoFirmwareVersion(mouseInfo));
    std::uint8_t level = 0;
    step = ReadBattery(session_.link, wait::kBatteryWired, level);
    if (step != result::kDone) {
        return FailRefresh(step);
    }
    band_->ShowBattery(level, true);
    step = ReadConfigBlock(session_.link, wait::kConfigWired, session_.configBlock);
    if (step != result::kDone) {
        return FailRefresh(step);
    }
    ShowReadConfiguration();

    // A dongle plugged as well only shows its version; the wired mouse stays in use.
    if (session_.link.Open(deviceIds.vendorId, deviceIds.dongleProductId)) {
        session_.dongleSeen = true;
        UpdatePairButton();
        ShowDongleVersionIfLinked();
    }
    // The link was last opened with the dongle's product id, so the connection is detected again
    // before the wired mouse is used further.
    session_.DetectConnection();
    return result::kDone;
}

// Needs session_.configBlock freshly filled and the connection kind set.
void MainWindow::ShowReadConfiguration() {
    SetNotice(Notice::DeviceState, QString());
    // The band names the device whose settings are now shown; after APPLY or a reset
    // found it anew, nothing else has said so yet.
    if (session_.connectionKind == ConnectionKind::Wired) {
        band_->ShowWired();
    } else {
        band_->ShowWireless();
    }
    EnableDeviceControls(true);
    // Must follow EnableDeviceControls(true), which switches APPLY on with the rest. Nothing has
    // been edited yet, so there is nothing to apply.
    Control(kApplyId)->setEnabled(false);
    // Both records are decoded from the same block, so they start out equal. The pages are loaded
    // only after that.
    DecodeSettings(session_.configBlock, session_.workingSettings);
    DecodeSettings(session_.configBlock, session_.deviceSettings);
    LoadAllPages();
}

// A failure is silent and leaves the band as it was. Unlike ReadDongleThroughLink, this shows
// versions of 2.00 and above too.
void MainWindow::ShowDongleVersionIfLinked() {
    if (LinkCheckThenRecover(session_.link) != result::kDone) {
        return;
    }
    DeviceInfoData dongleInfo{};
    if (ReadDongleInfo(session_.link, dongleInfo) == result::kDone) {
        band_->ShowDongleFirmware(DongleInfoFirmwareVersion(dongleInfo));
    }
}

// Covers APPLY as well, so a caller that wants it off while the pages are on must disable it
// afterwards.
void MainWindow::EnableDeviceControls(bool enable) {
    Control(kFactoryResetId)->setEnabled(enable);
    Control(kApplyId)->setEnabled(enable);
    for (int tab = 0; tab < kTabCount; ++tab) {
        Page(tab)->EnableControls(enable);
    }
}

void MainWindow::LoadSettingsPages() {
    for (int tab : kSettingsOrder) {
        Page(tab)->LoadFromSettings();
    }
}

void MainWindow::LoadAllPages() {
    LoadSettingsPages();
    UpdatePairButton();
}

// The button does not follow session_.dongleSeen by itself: code that changes the field calls this
// afterwards.
void MainWindow::UpdatePairButton() {
    pairPage_->PairButton()->setEnabled(session_.dongleSeen);
}

// Brings a wireless mouse into use when none is. From kLinkUnknown it first probes through the
// open link; with kLinkUsable remembered from before, it goes straight to opening the dongle.
void MainWindow::WirelessLinkCheck() {
    if (session_.connectionKind != ConnectionKind::None) {
        return;
    }
    if (linkState_ == kLinkUnknown) {
        CommandResult link = LinkCheck(session_.link);
        if (LinkNeedsRecover(link)) {
            link = LinkRecover(session_.link);
        }
        // A failed check or read leaves kLinkUnknown, so a later call probes again.
        if (link == result::kDone) {
            DeviceInfoData info{};
            if (ReadDeviceInfo(session_.link, wait::kDeviceInfoLinkCheck, info) == result::kDone) {
                if (DeviceInfoProductId(info) == deviceIds.mouseProductId) {
                    linkState_ = kLinkUsable;
                } else {
                    linkState_ = kLinkForeignMouse;
                    session_.connectionKind = ConnectionKind::None;
                }
            }
        }
    }
    if (linkState_ != kLinkUsable) {
        return;
    }
    // A usable state may date from an earlier exchange, so the dongle can still fail to open; the
    // kind then stays None.
    if (!session_.link.Open(deviceIds.vendorId, deviceIds.dongleProductId)) {
        return;
    }
    // The kind is set first: the listener follows it to the dongle.
    session_.dongleSeen = true;
    UpdatePairButton();
    session_.connectionKind = ConnectionKind::Wireless;
    StartListener();
    band_->ShowWireless();
    RefreshDeviceStatus(ConnectionKind::Wireless);
    LeavePairingTab();
    Control(kApplyId)->setEnabled(false);
}

void MainWindow::OnRawMouseInput(const QString& deviceName) {
    if (session_.connectionKind != ConnectionKind::None || rawInputProbed_) {
        return;
    }
    if (deviceName.contains(QString::fromStdString(deviceIds.dongleText), Qt::CaseInsensitive)) {
        // Set before the check, so that continuing motion does not start a check for each report.
        // A lost wireless link clears it again.
        rawInputProbed_ = true;
        WirelessLinkCheck();
    }
}

// Both texts must be found: "0003:5A17:4C32" has them at 5 and 10 and passes, while the same name
// ending in "4C30" is the dongle's.
bool MainWindow::IsMouseName(const std::string& name) const {
    return FoundAfterFirstCharacter(name, deviceIds.vendorText) && FoundAfterFirstCharacter(name, deviceIds.mouseText);
}

bool MainWindow::IsDongleName(const std::string& name) const {
    return FoundAfterFirstCharacter(name, deviceIds.vendorText) && FoundAfterFirstCharacter(name, deviceIds.dongleText);
}

// At most one branch runs for an event, but the access notice, listener and watcher are brought up
// to date after each one, even if no branch matched.
void MainWindow::OnDeviceChange(const HotplugEvent& event) {
    if (!deviceLocked_) {
        return;  // the start-up exchange will find what is plugged in
    }
    // A device with several interfaces announces each; the state checks make only the
    // first announcement act.
    const bool arrival = event.kind == HotplugEvent::Kind::Arrival;
    // If the mouse could not be opened, the kind is None again and the announcement of its next
    // interface makes another attempt.
    if (arrival && IsMouseName(event.name) && session_.connectionKind != ConnectionKind::Wired) {
        OnMouseArrival();
    } else if (arrival && IsDongleName(event.name) && !session_.dongleSeen) {
        OnDongleArrival();
    } else if (!arrival && IsMouseName(event.name) &&
               (session_.connectionKind == ConnectionKind::Wired || session_.link.OpenProductId() == deviceIds.mouseProductId)) {
        // Also a wired mouse whose start-up failed: the band must not go on naming it.
        OnMouseRemoval();
    } else if (!arrival && IsDongleName(event.name) && session_.dongleSeen) {
        OnDongleRemoval();
    }
    UpdateAccessNotice();
    FollowDeviceInUse();
}

// Also takes over from a wireless mouse in use, since only a wired one keeps this from being
// called.
void MainWindow::OnMouseArrival() {
    session_.connectionKind = ConnectionKind::Wired;
    if (!session_.link.Open(deviceIds.vendorId, deviceIds.mouseProductId)) {
        band_->ShowNoConnection();
        session_.connectionKind = ConnectionKind::None;
        return;
    }
    CurrentClock().Sleep(wait::kArrivalSettle);
    // Comes after the kind is set, because ListenedProduct picks the device to read by it.
    StartListener();
    band_->ShowWired();
    RefreshDeviceStatus(ConnectionKind::Wired);
}

void MainWindow::OnDongleArrival() {
    session_.dongleSeen = true;
    UpdatePairButton();
    if (session_.connectionKind == ConnectionKind::None) {
        if (session_.link.Open(deviceIds.vendorId, deviceIds.dongleProductId)) {
            CurrentClock().Sleep(wait::kArrivalSettle);
            session_.connectionKind = ConnectionKind::Wireless;
            StartListener();
            RefreshDeviceStatus(ConnectionKind::Wireless);
        }
    } else if (session_.connectionKind == ConnectionKind::Wired) {
        // The wired mouse stays in use; the dongle only shows its version.
        session_.link.Open(deviceIds.vendorId, deviceIds.dongleProductId);
        ShowDongleVersionIfLinked();
        session_.DetectConnection();
    }
}

// Falls back to the dongle if it opens, whether or not it was seen before; otherwise no device is
// left in use.
void MainWindow::OnMouseRemoval() {
    // The band names the dongle's mouse only once it answers.
    band_->ShowMouseGone();
    if (session_.link.Open(deviceIds.vendorId, deviceIds.dongleProductId)) {
        session_.dongleSeen = true;
        UpdatePairButton();
        session_.connectionKind = ConnectionKind::Wireless;
        StartListener();
        RefreshDeviceStatus(ConnectionKind::Wireless);
        return;
    }
    EnableDeviceControls(false);
    session_.connectionKind = ConnectionKind::None;
    band_->ShowNothing();
}

void MainWindow::OnDongleRemoval() {
    // Cleared before StartListener below: with no dongle and no kind, ListenedProduct gives 0, so
    // the reader is stopped and not started again.
    session_.dongleSeen = false;
    UpdatePairButton();
    if (session_.connectionKind == ConnectionKind::Wired) {
        linkState_ = kLinkUsable;
        band_->ClearDongleFirmware();
        return;
    }
    // Forgets what was learnt through this dongle, a foreign mouse included, so the next check
    // probes afresh.
    linkState_ = kLinkUnknown;
    EnableDeviceControls(false);
    session_.connectionKind = ConnectionKind::None;
    band_->ShowNothing();
    // Reports the reader may still deliver are dropped from here on.
    StartListener();
}

}  // namespace kestrova
