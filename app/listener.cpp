// The mouse's own reports: the input-report listener of the device in use, what its
// reports change in the window, and the watcher that notices a wireless mouse moving
// while none is in use.
#include "device/transport.h"
#include "main_window.h"
#include "pages/advanced_settings_page.h"

namespace kestrova {

namespace {

constexpr std::size_t kInputReportLength = 8;

namespace report = input_report;

// The dongle's name as the raw-input check looks for it.
const char* const kDongleInputName = "0003:5A17:4C30";

}  // namespace

std::uint16_t MainWindow::ListenedProduct() const {
    switch (session_.connectionKind) {
        case ConnectionKind::Wired: return kMouseProductId;
        case ConnectionKind::Wireless: return kDongleProductId;
        case ConnectionKind::None: break;
    }
    // A wireless mouse that dropped out or sleeps comes back through the dongle's
    // reports, so the dongle is read for as long as it is there and open.
    return session_.dongleSeen && session_.link.OpenProductId() == kDongleProductId ? kDongleProductId : 0;
}

void MainWindow::StartListener() {
    const std::uint16_t productId = ListenedProduct();
    // A reader already on the right device goes on: restarting it would only open a
    // window in which a report is lost.
    if (productId != 0 && productId == listenedProduct_ && listener_.Running()) {
        return;
    }
    listener_.Stop();
    listenedProduct_ = 0;
    // Reports the stopped reader handed over but the window has not yet seen are
    // dropped: they belong to a device no longer in use.
    const unsigned generation = ++listenerGeneration_;
    if (productId == 0) {
        return;
    }
    // The reader thread hands each report to this window's thread, in arrival order.
    const bool started = listener_.Start({productId, kInputUsagePage, kInputUsage},
                                         [this, generation](const std::vector<std::uint8_t>& report) {
                                             fromReaders_.Post([this, generation, report] {
                                                 WhenNoModal([this, generation, report] {
                                                     if (generation == listenerGeneration_) {
                                                         OnListenerReport(report);
                                                     }
                                                 });
                                             });
                                         });
    if (started) {
        listenedProduct_ = productId;
    }
}

bool MainWindow::ListenerActive() const {
    return listenedProduct_ != 0 && listener_.Running();
}

void MainWindow::FollowDeviceInUse() {
    StartListener();
    UpdateWatcher();
}

void MainWindow::OnListenerReport(const std::vector<std::uint8_t>& report) {
    // Only whole reports, and only while the listener is active.
    if (report.size() != kInputReportLength || listenedProduct_ == 0) {
        return;
    }
    std::array<std::uint8_t, 7> passed{};
    std::copy(report.begin() + 1, report.end(), passed.begin());
    OnInputReport(passed);
    FollowDeviceInUse();
}

void MainWindow::OnInputReport(const std::array<std::uint8_t, 7>& report) {
    const std::uint8_t kind = report[0];
    const std::uint8_t value = report[1];
    const auto word = static_cast<std::uint16_t>(report[2] | (report[3] << 8));
    switch (kind) {
        case report::kReportRate:
            if (linkState_ == kLinkUsable) {
                // Both records change together: APPLY stays as it is.
                advancedPage_->ShowReportedRate(value);
            }
            break;
        case report::kMouseProductId:
            if (word != kMouseProductId) {
                EnableDeviceControls(false);
            }
            break;
        case report::kLinkState:
            if (session_.connectionKind == ConnectionKind::Wireless &&
                report::IsLinkLostState(value)) {
                // The wireless mouse dropped out; linkState stays, so its next battery
                // report brings it back at once.
                rawInputProbed_ = false;
                EnableDeviceControls(false);
                session_.connectionKind = ConnectionKind::None;
                band_->ShowMouseGone();
            }
            break;
        case report::kBattery:
            if (linkState_ != kLinkUsable) {
                break;
            }
            if (session_.connectionKind == ConnectionKind::None) {
                WirelessLinkCheck();
            } else {
                band_->ShowBattery(value, session_.connectionKind == ConnectionKind::Wired);
            }
            break;
        default:
            break;
    }
}

void MainWindow::UpdateWatcher() {
    // Armed only while the dongle is there and no mouse is in use: a connected mouse's
    // motion, thousands of reports a second, is never read.
    const bool armed = session_.dongleSeen && session_.connectionKind == ConnectionKind::None && !rawInputProbed_;
    if (!armed) {
        watcher_.Stop();
        return;
    }
    if (watcher_.Running()) {
        return;
    }
    watcher_.Start({kDongleProductId, kMouseUsagePage, kMouseUsage},
                   [this](const std::vector<std::uint8_t>&) {
                       fromReaders_.Post([this] { WhenNoModal([this] { OnWatcherReport(); }); });
                   },
                   true);
}

void MainWindow::OnWatcherReport() {
    OnRawMouseInput(QString::fromLatin1(kDongleInputName));
    FollowDeviceInUse();
}

}  // namespace kestrova
