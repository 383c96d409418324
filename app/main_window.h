// The main window: status band, the five pages under a tab control, APPLY and
// Factory Reset, and the handling of devices coming and going.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <array>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dialog/dialog_builder.h"
#include "device/command_table.h"
#include "device/connection_state.h"
#include "device/device_session.h"
#include "device/hotplug.h"
#include "device/input_reader.h"
#include "status_band.h"
#include "ui_queue.h"

class QSocketNotifier;
class QTimer;

namespace kestrova {

class BasicSettingsPage;
class AdvancedSettingsPage;
class ButtonMappingPage;
class PowerSettingsPage;
class PairingPage;
class SettingsPage;
namespace dialog {
class TabHost;
}

// What the window needs from the platform; tests pass their own.
struct MainWindowEnvironment {
    HotplugSource* hotplug = nullptr;
    // True while a top-level window with this title exists.
    std::function<bool(const QString& title)> topLevelWindowExists;
    // The installed udev rule that lets users open the devices, or empty.
    std::function<std::string()> installedUdevRule;
    // Takes the lock that keeps other programs off the device; false while another
    // holds it. Null: no other program is looked for.
    std::function<bool()> tryLockDevice;
};

// Where the udev rule of the devices is installed on this machine, or empty: by the
// package, or by hand as the README says.
std::string InstalledUdevRule();

class MainWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kConnectionTextId = StatusBand::kConnectionTextId;
    static constexpr int kBatteryTextId = StatusBand::kBatteryTextId;
    static constexpr int kSoftwareVersionTextId = StatusBand::kSoftwareVersionTextId;
    static constexpr int kMouseFirmwareTextId = StatusBand::kMouseFirmwareTextId;
    static constexpr int kDongleFirmwareTextId = StatusBand::kDongleFirmwareTextId;
    static constexpr int kFactoryResetId = 1039;
    static constexpr int kTabControlId = 1060;
    static constexpr int kApplyId = 1043;
    // What the tool has to tell beside the device's status, in the status band.
    static constexpr int kNoticeTextId = StatusBand::kNoticeTextId;
    enum Tab { kBasicTab = 0, kAdvancedTab, kButtonTab, kPowerTab, kPairingTab, kTabCount };
    // The pages that show the settings record, in the order they are loaded and
    // collected (the Button Mapping page collects nothing: it writes as the user works).
    static constexpr int kSettingsOrder[] = {kAdvancedTab, kBasicTab, kButtonTab, kPowerTab};

    static constexpr std::uint8_t kLinkUnknown = 0;
    static constexpr std::uint8_t kLinkForeignMouse = 0xF0;
    static constexpr std::uint8_t kLinkUsable = 0xF1;

    // The window talks to the device through `session`, which outlives it.
    MainWindow(MainWindowEnvironment environment, DeviceSession& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs the start-up sequence. False when the tool must end at once.
    bool OnInitDialog();

    // Page hosting.
    void ShowPairingTab();
    void LeavePairingTab();
    int SelectedTab() const;
    SettingsPage* Page(int tab) const;
    BasicSettingsPage* BasicPage() const { return basicPage_; }
    AdvancedSettingsPage* AdvancedPage() const { return advancedPage_; }
    ButtonMappingPage* ButtonPage() const { return buttonPage_; }
    PowerSettingsPage* PowerPage() const { return powerPage_; }
    PairingPage* PairPage() const { return pairPage_; }
    QWidget* Control(int id) const;
    QString Text(int id) const;
    std::uint8_t LinkState() const { return linkState_; }

    // Connection and status.
    CommandResult RefreshDeviceStatus(ConnectionKind kind);
    void EnableDeviceControls(bool enable);
    void LoadAllPages();
    void LoadSettingsPages();
    void UpdatePairButton();
    void WirelessLinkCheck();
    void OnDeviceChange(const HotplugEvent& event);
    // Mouse movement seen from a named input device while the tool has none in use.
    // Where the platform reports such input, it calls this.
    void OnRawMouseInput(const QString& deviceName);
    // A whole report as the listener reads it; passed on while the listener is active.
    void OnListenerReport(const std::vector<std::uint8_t>& report);
    // A report of the listener, bytes 1..7 of the 8-byte input report.
    void OnInputReport(const std::array<std::uint8_t, 7>& report);
    // True while a reader runs on the device in use.
    bool ListenerActive() const;
    bool WatcherRunning() const { return watcher_.Running(); }

    // Runs `work` now, or, while a message box, a dialog or a menu is open, after it
    // closes, in the order it came: nothing reloads a page under a prompt.
    void WhenNoModal(std::function<void()> work);

    // Ends the window for a quit request or the session's end: whatever is open over it
    // closes as cancelled, held work is dropped, and nothing is asked. An exchange
    // under way finishes first, as the window runs it to its end before it gets here.
    void EndForQuit();
    // The desktop session is ending: a close that follows does not ask.
    void OnSessionEnding() { ending_ = true; }
    // A quit request or the session's end has come.
    bool Ending() const { return ending_; }

    // Notices in the status band, each kind shown until it is cleared with an empty text.
    using Notice = StatusBand::Notice;
    void SetNotice(Notice which, const QString& text) { band_->SetNotice(which, text); }
    // Names a plugged mouse or dongle that this user may not open, while none is in use.
    void UpdateAccessNotice();
    // What the notice says of a `device` ("mouse", "dongle") this user may not open.
    QString AccessNotice(const char* device) const;

    // APPLY, Factory Reset and the change check every page runs.
    void OnApply();
    void OnFactoryReset();
    void RefreshApplyButton();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void accept() override {}  // the OK command does nothing
    // Escape and the close box: with changes not yet applied, asks first.
    void reject() override;

private:
    void SetupPages();
    // The start-up exchange, once the device is the window's to talk to.
    void StartWithDevice();
    void ShowPage(int tab);
    // The input-report listener follows the device in use: the wired mouse, else the
    // dongle while it is open, else nothing. The watcher of the dongle's mouse input
    // runs only while it is armed. Every change of the connection ends in both.
    std::uint16_t ListenedProduct() const;
    void StartListener();
    void UpdateWatcher();
    void FollowDeviceInUse();
    void OnWatcherReport();
    CommandResult RefreshWireless();
    // The link check and the dongle's own version.
    CommandResult ReadDongleThroughLink();
    // Battery, mouse firmware and the configuration, each behind a link check.
    CommandResult ReadWirelessBatteryAndConfiguration(const std::array<std::uint8_t, kDeviceInfoDataLength>& mouseInfo);
    CommandResult RefreshWired();
    CommandResult FailRefresh(CommandResult result);
    // After a successful configuration read: both records equal, pages loaded, APPLY off.
    void ShowReadConfiguration();
    // Writes what the pages changed, each group through the write that carries it.
    void ApplyChanges();
    // After a write or reset whose outcome is unknown: shows what the mouse holds, or,
    // when it cannot be read, nothing as its settings.
    void ReadBackAfterUncertainChange();
    // The reset with its waits and link discipline, and what the window then shows.
    void ResetDevice();
    void ShowDongleVersionIfLinked();
    bool IsMouseName(const std::string& name) const;
    bool IsDongleName(const std::string& name) const;
    void WatchHotplug();
    bool ModalOpen() const;
    void RunHeldWork();
    void OnMouseArrival();
    void OnDongleArrival();
    void OnMouseRemoval();
    void OnDongleRemoval();

    MainWindowEnvironment environment_;
    DeviceSession& session_;
    std::unique_ptr<QSocketNotifier> hotplugNotifier_;
    BasicSettingsPage* basicPage_ = nullptr;
    AdvancedSettingsPage* advancedPage_ = nullptr;
    ButtonMappingPage* buttonPage_ = nullptr;
    PowerSettingsPage* powerPage_ = nullptr;
    PairingPage* pairPage_ = nullptr;
    dialog::TabHost* tabControl_ = nullptr;
    dialog::DialogControls controls_;
    std::unique_ptr<StatusBand> band_;
    bool actionBusy_ = false;
    bool ending_ = false;
    // The device is the window's: until then, plugging waits for the start-up exchange.
    bool deviceLocked_ = false;
    std::uint8_t linkState_ = kLinkUnknown;
    bool rawInputProbed_ = false;
    // The product the listener reads, 0 when none; reports of an earlier reader carry
    // an older generation and are dropped.
    std::uint16_t listenedProduct_ = 0;
    unsigned listenerGeneration_ = 0;
    // Declared before the readers, so that it outlives them.
    UiQueue fromReaders_;
    InputReader listener_;
    InputReader watcher_;
    std::deque<std::function<void()>> heldWork_;
    QTimer* heldWorkTimer_ = nullptr;
};

}  // namespace kestrova
