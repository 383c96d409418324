// The device's own reports: the listener of the device in use, the watcher that notices
// a wireless mouse moving while none is in use, and what a report changes.
#include "device/session/device_session.h"
#include "device/protocol/setting_rules.h"

namespace kestrova {

namespace {

constexpr std::size_t kInputReportLength = 8;

namespace report = input_report;

// The dongle's name as the raw-input check looks for it.
const char* const kDongleInputName = "0003:5A17:4C30";

}  // namespace

void DeviceSession::StopReaders() {
    watcher_.Stop();
    listener_.Stop();
    listenedProduct_ = 0;
}

std::uint16_t DeviceSession::ListenedProduct() const {
    switch (connectionKind) {
        case ConnectionKind::Wired: return kMouseProductId;
        case ConnectionKind::Wireless: return kDongleProductId;
        case ConnectionKind::None: break;
    }
    // A wireless mouse that dropped out or sleeps comes back through the dongle's
    // reports, so the dongle is read for as long as it is there and open.
    return dongleSeen && link.OpenProductId() == kDongleProductId ? kDongleProductId : 0;
}

void DeviceSession::Hand(ReaderReport report) const {
    if (reportSink_) {
        reportSink_(std::move(report));
    }
}

void DeviceSession::StartListener() {
    const std::uint16_t productId = ListenedProduct();
    // A reader already on the right device goes on: restarting it would only open a
    // window in which a report is lost.
    if (productId != 0 && productId == listenedProduct_ && listener_.Running()) {
        return;
    }
    listener_.Stop();
    listenedProduct_ = 0;
    // Reports the stopped reader handed over but no flow has yet seen are dropped:
    // they belong to a device no longer in use.
    const unsigned generation = ++listenerGeneration_;
    if (productId == 0) {
        return;
    }
    const bool started = listener_.Start(link.Backend(), {productId, kInputUsagePage, kInputUsage},
                                         [this, generation](const std::vector<std::uint8_t>& bytes) {
                                             Hand({generation, false, bytes});
                                         });
    if (started) {
        listenedProduct_ = productId;
    }
}

void DeviceSession::UpdateWatcher() {
    // Armed only while the dongle is there and no mouse is in use: a connected mouse's
    // motion, thousands of reports a second, is never read.
    const bool armed = dongleSeen && connectionKind == ConnectionKind::None && !rawInputProbed_;
    if (!armed) {
        watcher_.Stop();
        return;
    }
    if (watcher_.Running()) {
        return;
    }
    watcher_.Start(link.Backend(), {kDongleProductId, kMouseUsagePage, kMouseUsage},
                   [this](const std::vector<std::uint8_t>& bytes) { Hand({0, true, bytes}); }, true);
}

void DeviceSession::FollowDeviceInUse() {
    StartListener();
    UpdateWatcher();
}

void DeviceSession::OnReaderReport(const ReaderReport& handed) {
    if (handed.fromWatcher) {
        OnRawMouseInput(kDongleInputName);
        FollowDeviceInUse();
        return;
    }
    if (handed.generation == listenerGeneration_) {
        OnListenerReport(handed.bytes);
    }
}

void DeviceSession::OnListenerReport(const std::vector<std::uint8_t>& bytes) {
    // Only whole reports, and only while the listener is active.
    if (bytes.size() != kInputReportLength || listenedProduct_ == 0) {
        return;
    }
    std::array<std::uint8_t, 7> passed{};
    std::copy(bytes.begin() + 1, bytes.end(), passed.begin());
    OnInputReport(passed);
    FollowDeviceInUse();
}

void DeviceSession::TakeReportedRate(std::uint8_t reported) {
    const std::uint8_t code = rules::ReportRateCode(rules::ReportRateEntry(reported));
    workingSettings.pollingRate = code;
    deviceSettings.pollingRate = code;
}

void DeviceSession::OnInputReport(const std::array<std::uint8_t, 7>& bytes) {
    const std::uint8_t kind = bytes[0];
    const std::uint8_t value = bytes[1];
    const auto word = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    switch (kind) {
        case report::kReportRate:
            if (linkState == kLinkUsable) {
                if (connectionKind == ConnectionKind::Wireless) {
                    TakeReportedRate(value);
                }
                Show(ViewChange::Kind::ShowReportedRate, value, connectionKind == ConnectionKind::Wireless);
            }
            break;
        case report::kMouseProductId:
            if (word != kMouseProductId) {
                EnableDeviceControls(false);
            }
            break;
        case report::kLinkState:
            if (connectionKind == ConnectionKind::Wireless && report::IsLinkLostState(value)) {
                // The wireless mouse dropped out; linkState stays, so its next battery
                // report brings it back at once.
                rawInputProbed_ = false;
                EnableDeviceControls(false);
                connectionKind = ConnectionKind::None;
                ShowMouseGone();
            }
            break;
        case report::kBattery:
            if (linkState != kLinkUsable) {
                break;
            }
            if (connectionKind == ConnectionKind::None) {
                WirelessLinkCheck();
            } else {
                ShowBattery(value, connectionKind == ConnectionKind::Wired);
            }
            break;
        default:
            break;
    }
}

}  // namespace kestrova
