// The main window: the status band, the five pages under a tab control, APPLY and
// Factory Reset. It posts the device session's flows to a worker and shows their
// changes; it never waits on the device.
#pragma once

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <array>
#include <atomic>
#include <mutex>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dialog/dialog_builder.h"
#include "device/files/udev_rule.h"
#include "device/protocol/command_table.h"
#include "device/protocol/connection_state.h"
#include "device/session/confined_session.h"
#include "device/session/device_state.h"
#include "device/link/hotplug.h"
#include "device/files/profiles.h"
#include "device/session/focus_follower.h"
#include "device/session/session_worker.h"
#include "device/session/view_change.h"
#include "device/session/window_flows.h"
#include "pages/settings_page.h"
#include "status_band.h"
#include "ui_queue.h"

class QMenu;
class QSocketNotifier;
class QTimer;

namespace kestrova {

class BasicSettingsPage;
class AdvancedSettingsPage;
class ButtonMappingPage;
class PowerSettingsPage;
class PairingPage;
class ClockTimer;
namespace dialog {
class TabHost;
}

// What the window needs from the platform; tests pass their own.
struct MainWindowEnvironment {
    explicit MainWindowEnvironment(HotplugSource* plugging = nullptr) : hotplug(plugging) {}

    HotplugSource* hotplug = nullptr;
    // True while a top-level window with this title exists.
    std::function<bool(const QString& title)> topLevelWindowExists;
    // The installed udev rule that lets users open the devices, or empty.
    std::function<std::string()> installedUdevRule;
    // Takes the lock that keeps other programs off the device; false while another
    // holds it. Null: no other program is looked for.
    std::function<bool()> tryLockDevice;
    // While the lock is held: takes the devices plugged in since into it.
    std::function<void()> lockPluggedDevices;
    // Why the lock is only part of a guard (its file could not be made), or empty.
    std::function<std::string()> deviceLockProblem;
    // Where the named configurations are kept; the user's folder when empty.
    std::string profilesFolder;
    // The session's flows run at once on the window's thread, instead of on the worker:
    // for tests that step through a flow.
    bool inlineJobs = false;
    // How long the window waits for a mouse to pair after the pairing instruction.
    int pairingWaitMs = 30000;
    // How long an application holds the focus before its configuration is written.
    int focusSettleMs = static_cast<int>(FocusFollower::kSettleMs);
    // The clock of the window's own waits (for a mouse to pair, for the focus to
    // settle); real time when null.
    Clock* waits = nullptr;
    // The rules of switching by the application in use; the user's file when empty.
    std::string focusRulesPath;
    // Set when another process owns the mouse (the service): the window's flows run
    // there and `done` hears how each ended (nothing when the owner could not be asked),
    // on the window's thread. The window then watches no device and follows no focus.
    std::function<void(const WindowFlow& flow, std::function<void(std::optional<WindowOutcome>)> done)> runFlow;
    // With `runFlow`: the window holds changes not yet applied (switching by application
    // waits for them) or no longer does.
    std::function<void(bool holding)> holdEdits;
};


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
    static constexpr int kConfigurationsId = 1071;
    // Offered after a change that replaced the mouse's settings: writes back those kept.
    static constexpr int kUndoId = 1072;
    // What the tool has to tell beside the device's status, in the status band.
    static constexpr int kNoticeTextId = StatusBand::kNoticeTextId;
    enum Tab { kBasicTab = 0, kAdvancedTab, kButtonTab, kPowerTab, kPairingTab, kTabCount };
    // The pages that show the settings record, in the order they are loaded and
    // collected (the Button Mapping page collects nothing: it writes as the user works).
    static constexpr int kSettingsOrder[] = {kAdvancedTab, kBasicTab, kButtonTab, kPowerTab};

    static constexpr std::uint8_t kLinkUnknown = kestrova::kLinkUnknown;
    static constexpr std::uint8_t kLinkForeignMouse = kestrova::kLinkForeignMouse;
    static constexpr std::uint8_t kLinkUsable = kestrova::kLinkUsable;

    // What the band says while the device is being read, or written to.
    static constexpr const char* kReadingNotice = "Reading the mouse\u2026";
    static constexpr const char* kWritingNotice = "Writing\u2026";
    // What the band says after the pairing instruction, and what became of it.
    static constexpr const char* kWaitingForMouseNotice = "Waiting for the mouse\u2026";
    static constexpr const char* kPairedNotice = "Paired: battery %1%";
    static constexpr const char* kPairedChargingNotice = "Paired: charging";
    // What the band says of a loaded configuration and of settings kept for an undo.
    static constexpr const char* kLoadedNotice = "\"%1\" is loaded: APPLY writes it to the mouse.";
    static constexpr const char* kKeptNotice = "The settings before are kept as \"%1\": Undo writes them back.";
    static constexpr const char* kUndoneNotice = "The settings kept as \"%1\" are written back.";
    static constexpr const char* kWrittenNotice = "The changes are written to the mouse.";
    static constexpr const char* kServiceGoneNotice = "The service that owns the mouse has ended: starting it again\u2026";
    static constexpr const char* kServiceRefusedNotice = "The service that owns the mouse did not take the window's request: %1";
    static constexpr const char* kNotPairedNotice =
        "No mouse paired within %1 seconds. Press Pair Dongle to try again.";

    // The window owns the device session, which talks through `backend` and waits by
    // `clock` (both outlive it). The session's flows run on a worker thread, or,
    // `inlineJobs`, at once on the window's thread.
    MainWindow(MainWindowEnvironment environment, HidBackend& backend, Clock& clock, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Starts the start-up sequence. False when the tool must end at once.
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
    // What the template lays out: the band, the tabs and the buttons below them. It
    // scrolls inside the window when the screen is smaller than it.
    QWidget* Canvas() const { return canvas_; }
    QScrollArea* Scroller() const { return scroller_; }
    QWidget* Footer() const { return footer_; }
    // Sizes the window to its canvas, or to the screen's free area where that is smaller.
    void FitToScreen();
    // What is known of the mouse behind the dongle, as of the last flow that ended.
    std::uint8_t LinkState() const { return linkState_; }

    // Device events; each runs as a flow of the session, after those before it.
    void OnDeviceChange(const HotplugEvent& event);
    // Mouse movement seen from a named input device while the tool has none in use.
    // Where the platform reports such input, it calls this.
    void OnRawMouseInput(const QString& deviceName);
    // A whole report as the listener reads it.
    void OnListenerReport(const std::vector<std::uint8_t>& report);
    // A report of the listener, bytes 1..7 of the 8-byte input report.
    void OnInputReport(const std::array<std::uint8_t, 7>& report);
    // True while a reader runs on the device in use. Asked between flows.
    bool ListenerActive() const { return state_.listenerActive; }
    bool WatcherRunning() const { return state_.watcherRunning; }
    // What the session knew when its last flow ended.
    const DeviceState& State() const { return state_; }
    // The clock of the window's own waits: real time unless the environment gave one.
    Clock& Waits() const;
    // What the user wants and what the mouse holds, as the pages show them.
    UserRecords& Records() { return records_; }
    const UserRecords& Records() const { return records_; }
    // The session, to post flows to; they run after those posted before.
    ConfinedSession& Session() { return session_; }
    // True while a flow of the session runs or waits to run.
    bool Busy() const { return jobRunning_ || !jobs_.empty() || reportsUnshown_ > 0; }
    // True while a flow that reads or writes the mouse holds the controls.
    bool Working() const { return held_; }
    // Hears, on the worker, every state a flow or a report's flow ends with, before the
    // window shows it (which waits while a prompt is open): the bus announces it at once.
    void SetStateSink(std::function<void(const DeviceState&)> sink);

    // Runs `work` now, or, while a message box, a dialog or a menu is open, after it
    // closes, in the order it came: nothing reloads a page under a prompt.
    void WhenNoModal(std::function<void()> work);

    // Ends the window for a quit request or the session's end: whatever is open over it
    // closes as cancelled, held work is dropped, and nothing is asked. A flow under way
    // finishes when the window goes; nothing after it runs.
    void EndForQuit();
    // Quit from the tray: with changes not yet applied it asks first, as closing does.
    void QuitFromTray();
    // Lets the flow under way end and runs no other: the device is free afterwards.
    void FinishDeviceWork() { session_.Stop(); }
    // The desktop session is ending: a close that follows does not ask.
    void OnSessionEnding() { ending_ = true; }
    // A quit request or the session's end has come.
    bool Ending() const { return ending_; }

    // Notices in the status band, each kind shown until it is cleared with an empty text.
    using Notice = StatusBand::Notice;
    void SetNotice(Notice which, const QString& text) { band_->SetNotice(which, text); }
    // What the notice says of a `device` ("mouse", "dongle") this user may not open.
    QString AccessNotice(const char* device) const;

    // The battery level the band shows, -1 while it shows none; `wired`: charging.
    int ShownBatteryLevel() const { return shownBattery_; }
    // Whether a mouse is in use, as of the last flow the window has shown.
    bool MouseInUse() const { return connection_ != ConnectionKind::None; }
    bool ShownBatteryWired() const { return shownBatteryWired_; }

    // Closing the window hides it instead (the tool goes on in the tray); a quit request
    // still ends it.
    void SetKeepInTray(bool keep) { keepInTray_ = keep; }
    // Brings the window up from the tray.
    void ShowFromTray();

    // Named configurations: saved from what the pages show (an error text, or empty),
    // loaded into the pages (a problem is said in a message box).
    ProfileStore::Listing Configurations() const;
    QString SaveConfiguration(const QString& name);
    void LoadConfiguration(const QString& name);
    // Loads a configuration and writes it to the mouse at once (the tray's choice).
    void WriteConfiguration(const QString& name);
    // The application that has the focus now (its id, its executable's name): the mouse
    // follows it with the configuration the user's rules name for it.
    void FollowFocus(const std::string& applicationId, const std::string& executable);
    // What the band says of switching by application: the configuration the rules chose
    // and why, or what holds it back; empty when nothing is to say.
    QString SwitchingText() const { return band_->NoticeOf(Notice::Switching); }
    // What the window can see of the focus on this desktop, said in the rules' dialog.
    void SetFocusAvailability(const QString& text) { focusAvailability_ = text; }
    // "Switch Automatically…": the rules' dialog.
    void OpenSwitchingDialog();
    // What the window can see of the focus on this desktop, in the user's words.
    enum class FocusSource { None, X11, Wlroots };
    static QString FocusAvailability(FocusSource source);
    // Pauses switching by application, or resumes it (the tray's choice).
    void SetSwitchingPaused(bool paused);
    bool SwitchingPaused() const;
    // Whether the mouse holds what the configuration of that name (saved or kept) holds.
    bool MouseHolds(const std::string& name) const;
    static constexpr const char* kNoneSavedCaption = "(none saved)";
    static constexpr const char* kKeptSection = "Kept before changes";
    // A list of the configurations for `menu`, one the mouse holds checked, the
    // settings kept before changes after them; choosing one runs `chosen`.
    void AddConfigurationChoices(QMenu* menu, const std::function<void(const QString&)>& chosen);
    // Save As, and Load, Rename and Delete of each saved one.
    void FillConfigurationsMenu(QMenu* menu);

    // APPLY, Factory Reset and the change check every page runs.
    void OnApply();
    void OnFactoryReset();
    void RefreshApplyButton();

    // A flow asked for by another program (over the bus): it runs after those posted
    // before, holds the controls while it runs (the band says "Writing…"), and the
    // window shows what it changed; `after` runs on this thread once it is shown.
    //
    // `call` ties it to its caller: ended unstarted with a reason (a newer write of the
    // same keys replaced it, an exchange before it failed), or dropped when the caller
    // has left the bus.
    struct ClientCall {
        std::function<void(const std::string& reason)> end;
        // Calls that write the same keys: a newer one replaces a queued older one.
        std::string sameAs;
        std::shared_ptr<const std::atomic<bool>> callerGone;
    };
    void RunClientFlow(std::function<void(DeviceSession&)> run, std::function<void()> after = {},
                       ClientCall call = {});
    // Ends every client's flow still queued, with the reason, at once.
    void EndQueuedClientFlows(const std::string& reason);
    // How many clients' flows wait to start.
    std::size_t QueuedClientFlows() const;
    // The start-up exchange has ended, or waits for another program to let the mouse go:
    // what the window knows of the mouse is worth telling.
    bool StartUpOver() const { return startUpOver_; }
    // A change that replaces the mouse's settings keeps them first: `change` names it for
    // the kept configuration; after the flow, `kept` holds its name, or `problem` why
    // nothing could be kept.
    struct Keeping : KeptCopy {
        bool done = false;
    };
    // After such a change: the band offers to undo it, or says why it cannot.
    void OfferUndo(const Keeping& keeping);
    const ProfileStore& Profiles() const { return profiles_; }
    // Where the rules of switching by application are kept.
    std::string RulesPath() const;
    // The window is a client of the service, which owns the mouse.
    bool IsClient() const { return static_cast<bool>(environment_.runFlow); }
    // A flow the owner ran for itself (a report, plugging) or for another client: the
    // window shows it as its own reports' flows, never under a prompt.
    void OnOwnerOutcome(const WindowOutcome& outcome);
    // The owner went: nothing is known of the mouse until another tells it; the user's
    // changes stay. Another took its place (the service started again): the window asks
    // it what it knows.
    void OnOwnerGone();
    void OnOwnerReplaced();
    // The owner did not take a flow of the window's, for `why`.
    void OnOwnerRefused(const QString& why);

signals:
    // A flow began or ended: Busy() and State() may differ.
    void flowsChanged();
    // A configuration was saved, renamed or deleted from the window.
    void configurationsChanged();
    // The band shows what a flow found (after every flow).
    void bandChanged();
    // The mouse's battery level as the band shows it; `wired`: on its cable, charging.
    void batteryShown(int level, bool wired);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void accept() override {}  // the OK command does nothing
    // Escape and the close box: with changes not yet applied, asks first.
    void reject() override;

private:
    // A flow of the session. `activity` is what the band says while it runs; a flow
    // with one holds the controls that would start another. `after` runs on the
    // window's thread once its changes are shown.
    struct Job {
        Job(const char* says = nullptr, std::function<void(DeviceSession&)> runs = {})
            : activity(says), run(std::move(runs)) {}

        const char* activity = nullptr;
        std::function<void(DeviceSession&)> run;
        // On the window's thread, as the flow starts.
        std::function<void()> before;
        std::function<void()> after;
        // APPLY, Factory Reset, pairing: one at a time.
        bool userAction = false;
        // Whether the pages are held while it runs. A switch by the application in use
        // leaves them to the user: what is typed meanwhile stays the user's.
        bool holdsPages = true;
        ClientCall client;
        // A flow of the window's own that the owner of the mouse runs (this window's
        // session or the service's) in place of `run`; `keepAs` is filled in by `before`,
        // and `afterFlow` runs with the flow's outcome before `after`.
        std::optional<WindowFlow::Kind> flow;
        std::shared_ptr<std::string> keepAs;
        std::function<void(const WindowOutcome&)> afterFlow;
        // Runs between flows and asks nothing of the device: a client of the service
        // runs it on its own.
        bool touchesNoDevice = false;
    };
    void RunJob(Job job);
    // The pages' values typed but not yet committed go into the user's record.
    void CollectPages();
    Job ApplyJob();
    void StartNextJob();
    // A flow of the window's own, posted to the owner of the mouse.
    static Job FlowJob(const char* activity, WindowFlow::Kind kind);
    // Shows a job's outcome once the reports' flows before it are shown.
    void FinishWhenShown(const Job& job, WindowOutcome outcome);
    // Tells the service whether the window holds changes not yet applied.
    void TellEditsHeld();
    bool editsHeldTold_ = false;
    // A job that will not run: its client hears why.
    void DropJob(const Job& job, const std::string& reason);
    // What a flow hands back: what it asks of the window, all the session knows after it,
    // and the user's record as the flow began with it.
    using Outcome = WindowOutcome;
    void FinishJob(const Job& job, const Outcome& outcome);
    // Shows what a flow (the window's or a report's) found and asked for.
    void ShowOutcome(const Outcome& outcome);
    void Hold(const char* activity, bool pages = true);
    void Release();
    void GiveBackFocus();
    // Shows what a flow changed.
    void ShowChanges(const ViewChanges& changes);
    // Shows the facts of the state: the band, its notices, the pair button.
    void ShowState(const DeviceState& before, const DeviceState& state);
    void ShowChange(const ViewChange& change);

    void SetupPages();
    // Widens the tab control (and the window) to the widest page's content.
    void FitPages();
    // The start-up exchange, once the device is the window's to talk to.
    void StartWithDevice();
    void ShowPage(int tab);
    void OnPairRequested();
    void OnUndo();
    // Before the window ends with changes not yet applied: asks what to do with them.
    // True when it may end now (nothing pending, or Discard); after Apply, `applied`
    // runs once the write is done; false to stay (Go Back, or while it writes).
    bool EndsNowOrAfterApply(const std::function<void()>& applied);
    // Puts what the writes carry of the configuration `name` (saved or kept) into
    // `record`: the bytes no write changes stay as the record has them, or APPLY could
    // never match them. An error text, and the record as it was, when it cannot be read.
    std::string LoadWritten(const std::string& name, SettingsRecord& record) const;
    // After the pairing instruction: waits for a mouse to pair, saying so in the band.
    void StartPairingWait();
    // Ends the wait, saying `said` in the band and on the page.
    void EndPairingWait(const QString& said);
    // Shows the whole seconds of the wait left, and wakes as the next one begins.
    void CountPairingDown();
    // Whether `state` shows a mouse that paired since the wait began; says so if it does.
    void FollowPairing(const DeviceState& state);
    void EnableDeviceControls(bool enable);
    void SetApplyEnabled(bool enable);
    void LoadSettingsPages();
    void WatchHotplug();
    // A Delete entry of the Configurations menu: asks, then forgets the configuration.
    void AddDeleteAction(QMenu* menu, const QString& name, const QString& caption);
    // Says on stderr and in the band when the device lock is only part of a guard.
    void TellDeviceLockProblem();
    bool ModalOpen() const;
    void RunHeldWork();

    MainWindowEnvironment environment_;
    UserRecords records_;
    DeviceState state_;
    ProfileStore profiles_;
    std::unique_ptr<QSocketNotifier> hotplugNotifier_;
    BasicSettingsPage* basicPage_ = nullptr;
    AdvancedSettingsPage* advancedPage_ = nullptr;
    ButtonMappingPage* buttonPage_ = nullptr;
    PowerSettingsPage* powerPage_ = nullptr;
    PairingPage* pairPage_ = nullptr;
    dialog::TabHost* tabControl_ = nullptr;
    QWidget* canvas_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    // Configurations and APPLY, below the scrolled content.
    QWidget* footer_ = nullptr;
    QWidget* MakeFooter();
    bool fitted_ = false;
    bool checkFrame_ = false;
    bool screenWatched_ = false;
    dialog::DialogControls controls_;
    std::unique_ptr<StatusBand> band_;
    bool ending_ = false;
    bool keepInTray_ = false;
    int shownBattery_ = -1;
    bool shownBatteryWired_ = false;
    // The device is the window's: until then, plugging waits for the start-up exchange.
    bool deviceLocked_ = false;
    std::uint8_t linkState_ = kLinkUnknown;
    ConnectionKind connection_ = ConnectionKind::None;
    // What APPLY and Factory Reset would be without a flow holding them.
    bool applyWanted_ = false;
    bool resetWanted_ = false;
    bool held_ = false;
    // Where the keyboard focus was when the controls were held, and where holding them
    // moved it: given back when they are released, unless the user has moved it since.
    QPointer<QWidget> focusBeforeHold_;
    QPointer<QWidget> focusAfterHold_;
    QTimer* activityTimer_ = nullptr;
    // The configuration loaded into the pages and not yet applied, and the kept
    // settings the Undo button writes back.
    QString pendingLoad_;
    QString undoName_;
    // The configuration an APPLY last wrote: the Load menu marks it while the mouse holds it.
    QString lastWritten_;
    // Switching by the application in use: the decisions, and the wait for the focus to
    // settle.
    void CheckFocus();
    // The user has changes not yet applied, or a configuration loaded and not applied.
    bool UserHasChanges() const;
    // Why the last switch wrote nothing (its configuration could not be loaded), said in
    // the band and the tray's tool tip until the next switch.
    QString switchProblem_;
    // The band says which configuration the rules chose and why, or what holds it back.
    void ShowSwitching();
    FocusFollower follower_;
    ClockTimer* focusTimer_ = nullptr;
    QString focusAvailability_;
    // The applications seen in use, most recent first: offered for a new rule.
    QStringList seenApplications_;
    std::string focusedId_;
    std::string focusedExecutable_;
    // The rules changed: the application in use asks anew.
    void FollowRulesAnew();
    // Runs while the window waits for a mouse to pair; what the mouse did as it began.
    ClockTimer* pairingTimer_ = nullptr;
    ClockTimer* pairingCountdown_ = nullptr;
    bool pairingAnsweredAtStart_ = false;
    unsigned pairingReportsAtStart_ = 0;
    QString activity_;
    std::deque<Job> jobs_;
    bool startUpOver_ = false;
    bool jobRunning_ = false;
    // Reports handed to the worker whose flows are not yet shown (the readers count up).
    std::atomic<int> reportsUnshown_{0};
    int userActionsPending_ = 0;
    std::deque<std::function<void()>> heldWork_;
    QTimer* heldWorkTimer_ = nullptr;
    // Declared before the worker, so that it outlives the jobs that post to it.
    UiQueue fromWorker_;
    // On the worker, with the state a flow ended with.
    void TellState(const DeviceState& state);
    std::mutex stateSinkMutex_;
    std::function<void(const DeviceState&)> stateSink_;
    ConfinedSession session_;
};

}  // namespace kestrova
