/*
 * Drives the main window against a simulated mouse and dongle, and compares what it shows with
 * what the devices hold. A test sets the public fields; Start then builds the window from them,
 * runs its start-up and drains the frames and waits that caused, so later counts begin afresh.
 * Input goes in as mouse and key events, Advance moves the clock the window runs on, and
 * WaitUntilIdle or Settle lets the resulting flows end. The two untruth functions return a text
 * naming a mismatch, empty when they find none.
 */
#include "harness.h"

#include "device/files/profiles.h"

#include <QCheckBox>

#include "pages/basic_settings_page.h"
#include "device/protocol/format_version.h"
#include "device/protocol/setting_rules.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "dialog/message_box.h"
#include "dialog/tab_host.h"
#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"
#include "device/link/transport.h"

namespace kestrova::testing {

// The handlers belong to the process, not to a window, and capture this harness: with two
// harnesses alive at once, the later one would collect the boxes of both.
Harness::Harness(const std::string& scenario, sim::InterfaceLayout layout)
    : config_(std::make_unique<QTemporaryDir>()) {
    sim.SetInterfaceLayout(layout);
    sim::ApplyScenario(sim, scenario);
    dialog::SetMessageBoxHandler([this](QWidget*, const QString& text) { messages << text; });
    dialog::SetConfirmHandler([this](QWidget*, const QString& text) {
        questions << text;
        return confirmAnswer;
    });
}

Harness::~Harness() {
    // The window goes first, while the handlers that catch its boxes still stand; they capture
    // this object, so they are cleared before it is gone.
    Close();
    dialog::SetMessageBoxHandler({});
    dialog::SetConfirmHandler({});
    dialog::SetMessageBoxesEnded(false);
}

void Harness::Close() {
    window_.reset();
}

// Fields such as onWorker and focusSettleMs are copied here, so changing them after the call does
// nothing to this window; updaterRunning and installedUdevRule are read through lambdas when asked
// for, and can change while it runs.
bool Harness::Start() {
    MainWindowEnvironment environment;
    environment.hotplug = hotplug != nullptr ? hotplug : &sim;
    environment.topLevelWindowExists = [this](const QString& title) {
        return updaterRunning && title == QLatin1String("Quillmark 4k Dongle Firmware Updater");
    };
    environment.installedUdevRule = [this] { return installedUdevRule; };
    environment.tryLockDevice = tryLockDevice;
    environment.deviceLockProblem = deviceLockProblem;
    environment.inlineJobs = !onWorker;
    environment.pairingWaitMs = pairingWaitMs;
    environment.profilesFolder = ProfilesFolder().toStdString();
    environment.focusSettleMs = focusSettleMs;
    environment.waits = &clock;
    environment.focusRulesPath = RulesPath();
    window_ = std::make_unique<MainWindow>(environment, backend != nullptr ? *backend : sim, clock);
    if (whenCreated) {
        whenCreated(*window_);
    }
    if (!window_->OnInitDialog()) {
        return false;
    }
    window_->show();
    if (!QTest::qWaitForWindowActive(window_.get())) {
        qWarning("main window did not become active");
    }
    // With onWorker set, start-up flows may still be running here; taking the frames before they
    // end would leave their later commands to be counted as the test's own.
    WaitUntilIdle();
    startCommands = Commands(sim::Device::Mouse) + QStringList{QStringLiteral("|")} + Commands(sim::Device::Dongle);
    startWaits = clock.Waits();
    clock.ClearWaits();
    return true;
}

QString Harness::ProfilesFolder() const {
    return config_->filePath(QStringLiteral("profiles"));
}

std::string Harness::RulesPath() const {
    return config_->filePath(QStringLiteral("rules.json")).toStdString();
}

void Harness::WaitUntilIdle() const {
    QElapsedTimer waited;
    waited.start();
    while (window_ && window_->Busy() && waited.elapsed() < 10000) {
        QTest::qWait(2);
    }
}

// Events are handled on both sides of the wait, since a report can start a flow and a flow can
// post more. A single quiet look could fall between the two, so a busy one sets the count back to
// zero. At the time limit it returns without saying so.
void Harness::Settle() const {
    QElapsedTimer waited;
    waited.start();
    for (int quiet = 0; quiet < 2 && waited.elapsed() < 5000;) {
        QCoreApplication::processEvents();
        WaitUntilIdle();
        QCoreApplication::processEvents();
        const int readers = window_ ? (window_->ListenerActive() ? 1 : 0) + (window_->WatcherRunning() ? 1 : 0) : 0;
        if (sim.ReportsCollected() && sim.WaitingReaders() >= readers && !(window_ && window_->Busy())) {
            ++quiet;
        } else {
            quiet = 0;
            QTest::qSleep(1);
        }
    }
}

void Harness::Advance(unsigned milliseconds) {
    clock.Advance(milliseconds);
    // The window's timers hear of the move through posted calls.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // The posted calls have by now started what fell due; waiting before them could find the
    // window idle and return too soon.
    WaitUntilIdle();
}

void Harness::Click(QWidget* widget) const {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void Harness::ClickTab(int index) const {
    auto* tabs = Get<dialog::TabHost>(MainWindow::kTabControlId);
    QTabBar* bar = tabs->Bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void Harness::TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Call it before the click that opens the menu: a menu's own event loop holds up the caller, so
// the timer does the choosing from inside it. For {"MEDIA", "NEXT"}, step 0 presses Right on MEDIA
// and moves to its submenu, and step 1 presses Return on NEXT.
void Harness::ChooseFromNextMenu(const QStringList& path) {
    QTimer::singleShot(0, [path] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (int step = 0; menu != nullptr && step < path.size(); ++step) {
            QAction* target = nullptr;
            for (QAction* item : menu->actions()) {
                if (item->text() == path[step]) {
                    target = item;
                }
            }
            if (target == nullptr) {
                qWarning("no menu item \"%s\"", qPrintable(path[step]));
                break;
            }
            menu->setActiveAction(target);
            if (step + 1 == path.size()) {
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
            QTest::keyClick(menu, Qt::Key_Right);
            menu = target->menu();
        }
        // Reached, for example, when an item is missing or has no submenu to go on into. A popup
        // left open would keep its event loop running and hold up the test.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    });
}

void Harness::ChooseEntry(QAction* entry) {
    entry->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Set up before the dialog opens. The timer is armed again until a modal widget is there, with no
// limit, and `act` runs inside the dialog's own loop, so a caller blocked on the dialog goes on
// only once it is closed.
void Harness::WhenDialogOpens(std::function<void(QWidget* dialog)> act) {
    QTimer::singleShot(0, [act] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            if (!QTest::qWaitForWindowActive(dialog)) {
                qWarning("the dialog did not become active");
            }
            act(dialog);
        } else {
            WhenDialogOpens(act);
        }
    });
}

// One key press per step, towards the index: from entry 1 to entry 3 takes two Downs. The number
// of entries bounds the presses, so an index the list lacks ends the loop too.
void Harness::Choose(QComboBox* list, int index) {
    list->setFocus();
    for (int step = 0; step < list->count() && list->currentIndex() != index; ++step) {
        QTest::keyClick(list, list->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
}

bool Harness::StartOnTab(int tab, BlockBytes bytes) {
    sim.SetMouseBlock(FactoryBlockWith(bytes));
    if (!Start()) {
        return false;
    }
    ClickTab(tab);
    return true;
}

sim::Block FactoryBlockWith(BlockBytes bytes) {
    sim::Block block = sim::FactoryBlock();
    for (const auto& [offset, value] : bytes) {
        block[offset] = value;
    }
    return block;
}

namespace {
// Compares the encoded bytes, not the records, so a field that reaches none of the three payloads
// makes no difference.
bool SamePayloads(const SettingsRecord& first, const SettingsRecord& second) {
    return EncodeSensorPayload(first) == EncodeSensorPayload(second) &&
           EncodeAdvancedPayload(first) == EncodeAdvancedPayload(second) &&
           EncodeButtonPayload(first) == EncodeButtonPayload(second);
}
}  // namespace

// Stops at the first mismatch. The result is also empty when the controls are off and nothing was
// compared, so a caller looks at `usable` to tell the two apart.
QString WindowUntruth(Harness& harness, bool& usable) {
    MainWindow& window = harness.Window();
    usable = window.Control(MainWindow::kFactoryResetId)->isEnabled();
    if (!usable) {
        return {};
    }
    ConfigBlock block{};
    const sim::Block held = harness.sim.MouseBlock();
    std::copy(held.begin(), held.end(), block.begin());
    SettingsRecord mouse;
    DecodeSettings(block, mouse);
    if (!SamePayloads(harness.Saved(), mouse)) {
        const char* which = EncodeSensorPayload(harness.Saved()) != EncodeSensorPayload(mouse)       ? "sensor"
                            : EncodeAdvancedPayload(harness.Saved()) != EncodeAdvancedPayload(mouse) ? "advanced"
                                                                                                    : "button";
        return QStringLiteral("what counts as saved differs from what the mouse holds (%1 settings)")
            .arg(QLatin1String(which));
    }
    // With Apply off there is nothing left to save, so the wanted values must match the mouse;
    // with Apply on, a difference is an edit not yet sent.
    if (!window.Control(MainWindow::kApplyId)->isEnabled() && !SamePayloads(harness.Wanted(), mouse)) {
        return QStringLiteral("shows values the mouse does not hold, with nothing to save");
    }
    const QString shown = window.Text(MainWindow::kConnectionTextId);
    const ConnectionKind connectionKind = harness.State().openDevice;
    const QString expected = connectionKind == ConnectionKind::Wired      ? QStringLiteral("Wired")
                             : connectionKind == ConnectionKind::Wireless ? QStringLiteral("Wireless")
                                                                          : QStringLiteral("(no device in use)");
    if (shown != expected) {
        return QStringLiteral("the band says \"%1\" with controls on and %2 in use").arg(shown, expected);
    }
    return {};
}

std::set<std::size_t> ChangedBytes(const sim::Block& before, const sim::Block& after) {
    std::set<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            changed.insert(i);
        }
    }
    return changed;
}

QString BandUntruth(Harness& harness, BandCheck check) {
    MainWindow& window = harness.Window();
    const sim::SimulatedHid::Truth truth = harness.sim.Now();
    const QString shown = window.Text(MainWindow::kConnectionTextId);
    const bool resetOn = window.Control(MainWindow::kFactoryResetId)->isEnabled();
    const bool controlsOn = AngleSnapping(harness)->isEnabled();
    QStringList wrong;
    const auto expect = [&wrong](const char* what, const QString& seen, const QString& want) {
        if (seen != want) {
            wrong << QStringLiteral("%1 \"%2\", not \"%3\"").arg(QLatin1String(what), seen, want);
        }
    };
    const auto expectOn = [&wrong](const char* what, bool on, bool want) {
        if (on != want) {
            wrong << QStringLiteral("%1 %2").arg(QLatin1String(what), QLatin1String(want ? "off" : "on"));
        }
    };
    if (check == BandCheck::Exact) {
        const bool connected = truth.wiredPlugged || truth.linked;
        // The cable comes first: with the mouse both plugged in and linked, the band has to say
        // Wired.
        expect("connection", shown,
               truth.wiredPlugged ? QStringLiteral("Wired") : truth.linked ? QStringLiteral("Wireless") : QStringLiteral("N/A"));
        expect("battery", window.Text(MainWindow::kBatteryTextId),
               connected ? QString::fromStdString(rules::BatteryText(truth.batteryLevel, truth.wiredPlugged)) : QString());
        expect("mouse firmware", window.Text(MainWindow::kMouseFirmwareTextId),
               connected ? QString::fromStdString(FormatVersion(truth.mouseFirmware)) : QString());
        expectOn("Factory Reset", resetOn, connected);
        expectOn("the pages' controls", controlsOn, connected);
        return wrong.join(QStringLiteral("; "));
    }
    // Wireless is held against the dongle being plugged in, not against the link, so a mouse that
    // has just lost its link does not count as a false claim.
    if ((shown == QStringLiteral("Wired") && !truth.wiredPlugged) ||
        (shown == QStringLiteral("Wireless") && !truth.donglePlugged)) {
        wrong << QStringLiteral("the band says \"%1\" with that device unplugged").arg(shown);
    }
    if (shown != QStringLiteral("Wired") && shown != QStringLiteral("Wireless")) {
        expect("battery", window.Text(MainWindow::kBatteryTextId), QString());
        expect("mouse firmware", window.Text(MainWindow::kMouseFirmwareTextId), QString());
        expectOn("Factory Reset", resetOn, false);
    }
    return wrong.join(QStringLiteral("; "));
}

QCheckBox* AngleSnapping(const Harness& harness) {
    return harness.Window().BasicPage()->Get<QCheckBox>(BasicSettingsPage::kAngleSnappingId);
}

QStringList Harness::Commands(sim::Device device) {
    QStringList commands;
    // Taking the frames empties the device's record, which is how Start keeps its own exchange out
    // of later results. A byte 1 of 0x04 gives "04"; 0x0F followed by 0x02 gives "0f02".
    for (const auto& frame : sim.TakeFrames(device)) {
        // The link commands share a byte and differ in their sub-code.
        commands << (frame[1] == 0x0F ? QString::asprintf("%02x%02x", frame[1], frame[2])
                                      : QString::asprintf("%02x", frame[1]));
    }
    return commands;
}

// Needs a started window, whose saved record it copies, so the window's own settings stay as they
// are. Level 1 sits at index 0, and an empty text from Save counts as success.
bool Harness::SaveWithFirstCpi(const std::string& name, std::uint16_t cpi) const {
    SettingsRecord record = Saved();
    record.cpiLevels[0] = CpiLevel{0, cpi, cpi};
    return ProfileStore(ProfilesFolder().toStdString()).Save(name, record).empty();
}

}  // namespace kestrova::testing
