// Starts the main window on a simulated scenario with the test clock, and records
// message boxes instead of showing them.
#pragma once

#include <QStringList>
#include <QTemporaryDir>

class QAction;
class QComboBox;
class QLineEdit;
#include <functional>
#include <set>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "device/link/clock.h"
#include "device/session/device_session.h"
#include "device/sim/simulated_hid.h"

class QCheckBox;

namespace kestrova::testing {

using BlockBytes = std::initializer_list<std::pair<std::size_t, std::uint8_t>>;

class Harness {
public:
    // Sets up the scenario; Start() then opens the window on it.
    explicit Harness(const std::string& scenario,
                     sim::InterfaceLayout layout = sim::InterfaceLayout::Separate);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Runs the window's start-up and shows it. False when start-up ended the tool.
    bool Start();
    // Ends the window and closes the device, as the destructor does, earlier.
    void Close();
    // Starts on a mouse whose block holds these bytes, and opens a tab.
    bool StartOnTab(int tab, BlockBytes bytes = {});
    MainWindow& Window() const { return *window_; }
    // The window's records and what its session knew when its last flow ended.
    SettingsRecord& Wanted() const { return window_->Records().wanted; }
    SettingsRecord& Saved() const { return window_->Records().saved; }
    const DeviceState& State() const { return window_->State(); }
    bool Started() const { return window_ != nullptr; }
    template <typename T>
    T* Get(int id) const {
        return qobject_cast<T*>(window_->Control(id));
    }
    // Clicks a control of the main window or of a page as a user would.
    void Click(QWidget* widget) const;
    // Clicks tab `index` of the tab control.
    void ClickTab(int index) const;
    // Focuses the edit and types over its whole text, as a user who selects it first.
    static void TypeInto(QLineEdit* edit, const QString& text);
    // Chooses a list entry with the keyboard, as a user does.
    static void Choose(QComboBox* list, int index);
    // Chooses an item of the next menu that opens, by the texts of its path ("MEDIA",
    // "NEXT"), with the keyboard as a user does; an item not found closes the menu.
    static void ChooseFromNextMenu(const QStringList& path);
    // Chooses a menu entry as a click does: it is triggered, and what it leaves to run
    // once the menu has closed (a dialog) runs too.
    static void ChooseEntry(QAction* entry);
    // Runs `act` on the next modal dialog once it is open.
    static void WhenDialogOpens(std::function<void(QWidget* dialog)> act);
    // Lets the window's event loop run until the flows it has posted have ended.
    void WaitUntilIdle() const;
    // Lets the readers' reports reach the window and the flows they start end: settled when
    // each reader the window runs is in a read, no report is on its way from the simulated
    // devices through a reader, and no flow runs; twice in a row, with the posted events
    // handled in between. Bounded at five seconds.
    void Settle() const;
    // Moves the test clock on: the window's waits that fall due (a pairing's end, a
    // focus settled) run, and then the flows they start.
    void Advance(unsigned milliseconds);
    // Request frames the device received since the last call, as "cmd" hex bytes.
    QStringList Commands(sim::Device device);

    TestClock clock;
    sim::SimulatedHid sim;
    // What the start-up exchange sent, the mouse's and then after "|" the dongle's, and
    // the waits it made.
    QStringList startCommands;
    std::vector<unsigned> startWaits;
    // What the window talks through; the simulated device when left null.
    HidBackend* backend = nullptr;
    QStringList messages;
    // The questions asked before something that cannot be taken back, and the answer.
    QStringList questions;
    bool confirmAnswer = true;
    bool updaterRunning = false;
    // The hotplug source the window gets; the simulated device when left null.
    HotplugSource* hotplug = nullptr;
    // The window's device lock; none looked for when null.
    std::function<bool()> tryLockDevice;
    // Why the device lock is only part of a guard; none when null.
    std::function<std::string()> deviceLockProblem;
    // Where the window finds the udev rule installed; nowhere when empty.
    std::string installedUdevRule;
    // The window runs the session's flows on its worker thread, as the tool does; left
    // false, each runs at once when it is posted, so a test can check it step by step.
    bool onWorker = false;
    // Runs on the new window before its start-up.
    std::function<void(MainWindow&)> whenCreated;
    // How long the window waits for a mouse to pair.
    int pairingWaitMs = 30000;
    // How long a focused application waits before its configuration is written.
    int focusSettleMs = 50;

    // Where the window keeps named configurations: a folder of the harness's own.
    QString ProfilesFolder() const;
    // Where the window reads the rules of switching by application.
    std::string RulesPath() const;
    // Saves, as the window would, the settings the mouse holds with CPI level 1 at `cpi`
    // under `name`; false when it could not be saved.
    bool SaveWithFirstCpi(const std::string& name, std::uint16_t cpi) const;

private:
    std::unique_ptr<QTemporaryDir> config_;
    std::unique_ptr<MainWindow> window_;
};

// The Basic Settings page's Angle Snapping box: a control that is on whenever a mouse is.
QCheckBox* AngleSnapping(const Harness& harness);

// How strictly the band is held against the simulated devices: Exact, once every event
// has been followed: the connection, battery, mouse firmware, Factory Reset and the pages'
// controls are those of the devices; NoFalseClaims, at any moment (a fault may keep a
// plugged device from being used): the band names no device that is not plugged in, and
// with no mouse in use it shows neither battery nor firmware, with the controls off.
enum class BandCheck { Exact, NoFalseClaims };
// What is untrue in the band and the controls, or nothing.
QString BandUntruth(Harness& harness, BandCheck check);

// The simulated mouse's factory block with these bytes changed.
sim::Block FactoryBlockWith(BlockBytes bytes);
// What is untrue about the window against the simulated mouse, or nothing: with its
// device controls on (`usable`), what counts as saved must be what the mouse holds, no
// value may be shown that the mouse does not hold while nothing is left to save, and
// the status band must name the connection in use.
QString WindowUntruth(Harness& harness, bool& usable);
// Offsets at which two blocks differ.
std::set<std::size_t> ChangedBytes(const sim::Block& before, const sim::Block& after);

}  // namespace kestrova::testing
