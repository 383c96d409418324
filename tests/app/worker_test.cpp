// The window with its flows on the worker thread, as the tool runs: every flow sends
// the same frames with the same waits and ends showing the same as when it runs step by
// step; while the device works the window answers, holds what would start a second
// exchange and says what is going on; events queue behind the flow; a quit lets the
// flow under way end.
#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpression>
#include <QTimer>
#include <QMenu>
#include <QApplication>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/protocol/settings.h"
#include "dialog/message_box.h"
#include "device/files/focus_rules.h"
#include "device/files/profiles.h"
#include "dialog/translate.h"
#include "harness.h"
#include "pages/advanced_settings_page.h"
#include "pages/basic_settings_page.h"
#include "pages/pairing_page.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace worker_test {

using namespace kestrova;
using namespace kestrova::testing;
using sim::Device;

namespace {

// The simulated devices, with feature requests of one command held until the test lets
// them go: the worker then waits inside the flow, as it does on a slow device.
class GatedBackend final : public HidBackend {
public:
    explicit GatedBackend(HidBackend& inner) : inner_(inner) {}

    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
        return inner_.Enumerate(vendorId, productId);
    }
    std::unique_ptr<HidConnection> Open(const HidInterfaceInfo& entry, int& error) override {
        std::unique_ptr<HidConnection> opened = inner_.Open(entry, error);
        return opened ? std::make_unique<Connection>(*this, std::move(opened)) : nullptr;
    }
    void Note(std::uint16_t productId, const char* event) override { inner_.Note(productId, event); }

    // Requests with this command byte wait from now on.
    void Hold(std::uint8_t command) {
        const std::lock_guard lock(mutex_);
        held_ = command;
        holding_ = true;
    }
    // Whether a request waits now.
    bool Waiting() {
        const std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }
    void Release() {
        {
            const std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }

private:
    class Connection final : public HidConnection {
    public:
        Connection(GatedBackend& gate, std::unique_ptr<HidConnection> inner) : gate_(gate), inner_(std::move(inner)) {}
        HidTransfer SendFeature(const std::uint8_t* report, std::size_t length) override {
            gate_.Pass(report[1]);
            return inner_->SendFeature(report, length);
        }
        HidTransfer GetFeature(std::uint8_t* report, std::size_t length) override {
            return inner_->GetFeature(report, length);
        }
        HidTransfer ReadInput(std::uint8_t* report, std::size_t length, int timeoutMs) override {
            return inner_->ReadInput(report, length, timeoutMs);
        }
        void CancelRead() override { inner_->CancelRead(); }

    private:
        GatedBackend& gate_;
        std::unique_ptr<HidConnection> inner_;
    };

    void Pass(std::uint8_t command) {
        std::unique_lock lock(mutex_);
        if (!holding_ || command != held_) {
            return;
        }
        ++waiting_;
        changed_.wait(lock, [this] { return !holding_; });
        --waiting_;
    }

    HidBackend& inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint8_t held_ = 0;
    bool holding_ = false;
    int waiting_ = 0;
};

// Puts the gate before the simulated devices for a test's harness; whichever way the
// test ends, the requests held are let go and the window is gone before the gate.
class GateScope {
public:
    explicit GateScope(Harness& harness) : harness_(harness), gate_(harness.sim) {
        harness_.backend = &gate_;
    }
    ~GateScope() {
        gate_.Release();
        harness_.Close();
        harness_.backend = &harness_.sim;
    }
    GatedBackend& operator*() { return gate_; }
    GatedBackend* operator->() { return &gate_; }

private:
    Harness& harness_;
    GatedBackend gate_;
};

constexpr std::uint8_t kWriteSensorCommand = 0x14;
constexpr std::uint8_t kWriteButtonsCommand = 0x16;
constexpr std::uint8_t kReadConfigCommand = 0x12;

// What the simulated mouse holds, decoded.
SettingsRecord MouseRecord(const Harness& harness) {
    const sim::Block held = harness.sim.MouseBlock();
    ConfigBlock block{};
    std::copy(held.begin(), held.end(), block.begin());
    SettingsRecord record;
    DecodeSettings(block, record);
    return record;
}

// What a flow did and left on screen.
struct Outcome {
    QStringList start;
    std::vector<unsigned> startWaits;
    QStringList frames;
    std::vector<unsigned> waits;
    QStringList shown;
    sim::Block block;
    SettingsImage wanted{};
    SettingsImage saved{};
};

struct Flow {
    const char* name;
    const char* scenario;
    std::function<void(Harness&)> act;
};

Outcome RunFlow(const Flow& flow, bool onWorker) {
    Harness harness(flow.scenario);
    harness.onWorker = onWorker;
    QStringList boxes;
    Outcome outcome;
    if (!harness.Start()) {
        return outcome;
    }
    harness.Settle();
    outcome.start = harness.startCommands;
    outcome.startWaits = harness.startWaits;
    harness.Commands(Device::Mouse);
    harness.Commands(Device::Dongle);
    harness.clock.ClearWaits();
    flow.act(harness);
    harness.Settle();
    outcome.frames = harness.Commands(Device::Mouse) + QStringList{QStringLiteral("|")} + harness.Commands(Device::Dongle);
    outcome.waits = harness.clock.Waits();
    MainWindow& window = harness.Window();
    // Settings kept before a change are named for the minute: the two runs may straddle one.
    static const QRegularExpression minute(QStringLiteral(", \\d+ [A-Z][a-z]{2} \\d\\d:\\d\\d"));
    for (int id : {MainWindow::kConnectionTextId, MainWindow::kBatteryTextId, MainWindow::kMouseFirmwareTextId,
                   MainWindow::kDongleFirmwareTextId, MainWindow::kNoticeTextId}) {
        outcome.shown << window.Text(id).replace(minute, QStringLiteral(", <minute>"));
    }
    outcome.shown << QString::number(window.Control(MainWindow::kApplyId)->isEnabled())
                  << QString::number(window.Control(MainWindow::kFactoryResetId)->isEnabled())
                  << QString::number(AngleSnapping(harness)->isEnabled()) << QString::number(window.SelectedTab())
                  << QString::number(window.ListenerActive()) << QString::number(window.WatcherRunning());
    outcome.shown += harness.messages;
    outcome.block = harness.sim.MouseBlock();
    outcome.wanted = EncodeSettingsImage(harness.Wanted());
    outcome.saved = EncodeSettingsImage(harness.Saved());
    return outcome;
}

}  // namespace

class WorkerTest : public QObject {
    Q_OBJECT
private slots:
    void EveryFlowSendsAndShowsTheSameOnTheWorker_data();
    void EveryFlowSendsAndShowsTheSameOnTheWorker();
    void TheWindowAnswersAndHoldsItsControlsWhileTheMouseIsWritten();
    void EventsDuringAFlowWaitForItInArrivalOrder();
    void ThePagesNeverReadTheSessionWhileAReportRuns();
    void TheFocusStaysWhereTheKeyWasPressed_data();
    void TheFocusStaysWhereTheKeyWasPressed();
    void AQuitLetsTheButtonWriteUnderWayEnd();
    void ASwitchByApplicationLeavesThePagesToTheUser();
};

void WorkerTest::EveryFlowSendsAndShowsTheSameOnTheWorker_data() {
    QTest::addColumn<int>("row");
    for (int row = 0; row < 10; ++row) {
        QTest::newRow(QByteArray::number(row).constData()) << row;
    }
}

void WorkerTest::EveryFlowSendsAndShowsTheSameOnTheWorker() {
    const auto apply = [](Harness& h) {
        AngleSnapping(h)->click();
        h.Window().OnApply();
    };
    const std::vector<Flow> flows = {
        {"start-up, wired", "wired", [](Harness&) {}},
        {"start-up, asleep behind the dongle", "dongle-asleep", [](Harness&) {}},
        {"APPLY, wired", "wired", apply},
        {"APPLY through the dongle", "dongle", apply},
        {"Factory Reset through the dongle", "dongle", [](Harness& h) { h.Window().OnFactoryReset(); }},
        {"pairing from the cable", "both",
         [](Harness& h) {
             h.Window().ShowPairingTab();
             h.Window().PairPage()->OnPairDongle();
         }},
        {"unplug and plug the mouse", "wired",
         [](Harness& h) {
             h.sim.Unplug(Device::Mouse);
             h.Settle();
             h.sim.Plug(Device::Mouse);
         }},
        {"drop-out and return", "dongle",
         [](Harness& h) {
             h.sim.PutMouseToSleep();
             h.Settle();
             h.sim.MoveMouse();
         }},
        {"battery report", "dongle", [](Harness& h) { h.sim.ReportBattery(35); }},
        // The rate reaches both records, through the dongle.
        {"report-rate report", "dongle",
         [](Harness& h) {
             h.sim.SendMouseReport({0x01, 0x06, 0x08, 0, 0, 0, 0, 0});
             // On a loaded machine the reader may take longer than the settling rounds.
             TRY_COMPARE_WITH_TIMEOUT(h.Saved().pollingRate, 0x08, 5000);
         }},
    };
    QFETCH(int, row);
    const Flow& flow = flows[static_cast<std::size_t>(row)];
    qInfo("%s", flow.name);
    const Outcome stepped = RunFlow(flow, false);
    const Outcome worker = RunFlow(flow, true);
    QVERIFY(!stepped.start.isEmpty());
    QCOMPARE(worker.start, stepped.start);
    QCOMPARE(worker.startWaits, stepped.startWaits);
    QCOMPARE(worker.frames, stepped.frames);
    QCOMPARE(worker.waits, stepped.waits);
    QCOMPARE(worker.shown, stepped.shown);
    QVERIFY(worker.block == stepped.block);
    QVERIFY(worker.wanted == stepped.wanted);
    QVERIFY(worker.saved == stepped.saved);
}

void WorkerTest::TheWindowAnswersAndHoldsItsControlsWhileTheMouseIsWritten() {
    Harness harness("dongle");
    harness.onWorker = true;
    GateScope gate(harness);
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    AngleSnapping(harness)->click();
    QVERIFY(window.Control(MainWindow::kApplyId)->isEnabled());

    gate->Hold(kWriteSensorCommand);
    harness.Click(window.Control(MainWindow::kApplyId));
    TRY_VERIFY(gate->Waiting());
    // The worker waits inside the write; the window goes on answering.
    TRY_COMPARE(window.Text(MainWindow::kNoticeTextId), QStringLiteral("Writing\u2026"));
    QVERIFY(!window.Control(MainWindow::kApplyId)->isEnabled());
    QVERIFY(!window.Control(MainWindow::kFactoryResetId)->isEnabled());
    QVERIFY(!AngleSnapping(harness)->isEnabled());
    QVERIFY(window.Busy());
    // A second APPLY or a reset asked for now starts nothing.
    window.OnApply();
    window.OnFactoryReset();
    QVERIFY(!window.PairPage()->PairButton()->isEnabled());

    gate->Release();
    harness.WaitUntilIdle();
    QCOMPARE(window.Text(MainWindow::kNoticeTextId), dialog::Tr(MainWindow::kWrittenNotice));
    QVERIFY(!window.Control(MainWindow::kApplyId)->isEnabled());  // written
    QVERIFY(window.Control(MainWindow::kFactoryResetId)->isEnabled());
    QVERIFY(AngleSnapping(harness)->isEnabled());
    // One sensor write behind the link commands, and nothing after it.
    QCOMPARE(harness.Commands(Device::Dongle), (QStringList{"0f01", "14"}));
    QCOMPARE(MouseRecord(harness).angleSnapping, harness.Wanted().angleSnapping);
    QCOMPARE(MouseRecord(harness).angleSnapping, AngleSnapping(harness)->isChecked() ? 1 : 0);
    harness.Close();
}

// While a switch by the application in use writes, the pages stay the user's: what is
// typed meanwhile is kept, pending, and the mouse holds the configuration switched to.
void WorkerTest::ASwitchByApplicationLeavesThePagesToTheUser() {
    Harness harness("wired");
    harness.onWorker = true;
    GateScope gate(harness);
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    const ProfileStore profiles(harness.ProfilesFolder().toStdString());
    QVERIFY(harness.SaveWithFirstCpi("Games", 1600));
    FocusRules rules;
    rules.rules = {{"steam_app_*", "Games"}};
    QCOMPARE(FocusRuleStore(harness.RulesPath()).Save(rules), std::string());

    gate->Hold(kWriteSensorCommand);
    window.FollowFocus("steam_app_730", "");
    harness.clock.Advance(static_cast<unsigned>(harness.focusSettleMs));
    TRY_VERIFY(gate->Waiting());
    auto* edit = qobject_cast<QLineEdit*>(window.BasicPage()->Control(BasicSettingsPage::kYEditIds[1]));
    QVERIFY(edit != nullptr);
    QVERIFY(edit->isEnabled());
    QVERIFY(!window.Control(MainWindow::kApplyId)->isEnabled());
    harness.TypeInto(edit, QStringLiteral("2000"));
    QTest::keyClick(edit, Qt::Key_Return);
    gate->Release();
    harness.WaitUntilIdle();
    QCOMPARE(MouseRecord(harness).cpiLevels[0].cpiX, 1600);
    QCOMPARE(edit->text(), QStringLiteral("2000"));
    QCOMPARE(harness.Wanted().cpiLevels[1].cpiY, 2000);
    QCOMPARE(harness.Wanted().cpiLevels[0].cpiX, 1600);
    QVERIFY(window.Control(MainWindow::kApplyId)->isEnabled());
    QVERIFY2(window.SwitchingText().contains(QStringLiteral("Configuration \"Games\" for steam_app_730")),
             qPrintable(window.SwitchingText()));
    harness.Close();
}

// Reports do not hold the pages: a report rate chosen while the wireless mouse drops out
// and comes back must not read what the report's flow is changing on the worker. Under
// ThreadSanitizer (as CI runs this test) a read of the session here is a reported race.
void WorkerTest::ThePagesNeverReadTheSessionWhileAReportRuns() {
    Harness harness("dongle");
    harness.onWorker = true;
    QVERIFY(harness.Start());
    harness.Settle();
    MainWindow& window = harness.Window();
    harness.ClickTab(MainWindow::kAdvancedTab);
    auto* rate = window.AdvancedPage()->Get<QComboBox>(AdvancedSettingsPage::kPollingRateId);
    int chosen = 0;
    for (int round = 0; round < 40; ++round) {
        harness.sim.PutMouseToSleep();
        for (int pick = 0; pick < 3 && rate->isEnabled(); ++pick, ++chosen) {
            Harness::Choose(rate, (round + pick) % rate->count());
        }
        harness.sim.MoveMouse();
        for (int pick = 0; pick < 3 && rate->isEnabled(); ++pick, ++chosen) {
            Harness::Choose(rate, (round + pick) % rate->count());
        }
        QTest::qWait(1);
    }
    harness.Settle();
    QVERIFY(chosen > 0);
    // The dongle's reports of the last rounds may overflow the reader's queue and be lost, as
    // a hidraw node drops reports when its buffer is full; the watcher of a sleeping mouse then
    // waits for its next movement, which brings it back.
    harness.sim.MoveMouse();
    harness.Settle();
    QCOMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("Wireless"));
}

void WorkerTest::TheFocusStaysWhereTheKeyWasPressed_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("flow");
    QTest::newRow("pairing") << QStringLiteral("dongle") << 0;
    QTest::newRow("factory reset") << QStringLiteral("wired") << 1;
    QTest::newRow("APPLY") << QStringLiteral("wired") << 2;
    QTest::newRow("load a configuration") << QStringLiteral("wired") << 3;
}

// A keyboard user starts each flow with a key; when it ends, the focus is where it was,
// so the next key works the same control.
void WorkerTest::TheFocusStaysWhereTheKeyWasPressed() {
    QFETCH(QString, scenario);
    QFETCH(int, flow);
    Harness harness(scenario.toStdString());
    harness.onWorker = true;
    QVERIFY(harness.Start());
    harness.Settle();
    MainWindow& window = harness.Window();
    QWidget* focused = nullptr;
    switch (flow) {
        case 0:
            QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
            focused = window.PairPage()->PairButton();
            QVERIFY(focused->hasFocus());
            QTest::keyClick(focused, Qt::Key_Return);
            break;
        case 1:
            focused = window.Control(MainWindow::kFactoryResetId);
            focused->setFocus();
            QTest::keyClick(focused, Qt::Key_Space);
            break;
        case 2:
            // A write the mouse refuses: APPLY stays on, and keeps the focus for another try.
            AngleSnapping(harness)->click();
            harness.sim.RejectNextCommand(Device::Mouse, 5);
            focused = window.Control(MainWindow::kApplyId);
            focused->setFocus();
            QTest::keyClick(focused, Qt::Key_Space);
            break;
        case 3: {
            AngleSnapping(harness)->click();
            QCOMPARE(window.SaveConfiguration(QStringLiteral("Game")), QString());
            AngleSnapping(harness)->click();
            focused = window.Control(MainWindow::kConfigurationsId);
            focused->setFocus();
            // Enter opens the menu, as Space does.
            bool opened = false;
            QTimer::singleShot(0, [&opened] {
                if (QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    opened = true;
                    menu->close();
                }
            });
            QTest::keyClick(focused, Qt::Key_Return);
            TRY_VERIFY(opened);
            window.LoadConfiguration(QStringLiteral("Game"));
            break;
        }
    }
    harness.Settle();
    QVERIFY(!window.Busy());
    if (flow == 2) {
        QVERIFY(window.Control(MainWindow::kApplyId)->isEnabled());
    }
    // The window's focus: where the keys go while it is active.
    QWidget* now = window.focusWidget();
    QVERIFY2(now == focused, qPrintable(now == nullptr ? QStringLiteral("nobody") : now->objectName() + QStringLiteral(" ") +
                                                            QString::fromLatin1(now->metaObject()->className()) +
                                                            QStringLiteral(" ") + now->property("controlId").toString()));
    if (flow == 0) {
        // Space on the button pairs again.
        harness.Commands(sim::Device::Dongle);
        QTest::keyClick(focused, Qt::Key_Space);
        harness.Settle();
        QVERIFY(harness.Commands(sim::Device::Dongle).contains(QStringLiteral("70")));
    }
}

void WorkerTest::EventsDuringAFlowWaitForItInArrivalOrder() {
    Harness harness("dongle");
    harness.onWorker = true;
    GateScope gate(harness);
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();

    // A Factory Reset is under way when the mouse reports its battery, then goes to sleep.
    gate->Hold(0x13);
    window.OnFactoryReset();
    TRY_VERIFY(gate->Waiting());
    // Each report is read and passed on to the window, which holds it back.
    harness.sim.ReportBattery(20);
    TRY_VERIFY(harness.sim.ReportsCollected());
    harness.sim.PutMouseToSleep();
    TRY_VERIFY(harness.sim.ReportsCollected());
    QCoreApplication::processEvents();
    // Nothing of them shows while the reset runs.
    QCOMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("Wireless"));
    QVERIFY(window.Text(MainWindow::kBatteryTextId) != QStringLiteral("20%"));

    gate->Release();
    harness.Settle();
    // The battery first, then the drop-out: the band ends on the mouse gone.
    QCOMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    QVERIFY(!window.Control(MainWindow::kFactoryResetId)->isEnabled());
    harness.Close();
}

void WorkerTest::AQuitLetsTheButtonWriteUnderWayEnd() {
    Harness harness("wired");
    harness.onWorker = true;
    GateScope gate(harness);
    QVERIFY(harness.Start());
    harness.Wanted().buttons[5].actionType = 0xFF;
    harness.Window().RefreshApplyButton();

    gate->Hold(kWriteButtonsCommand);
    harness.Window().OnApply();
    TRY_VERIFY(gate->Waiting());
    harness.Window().EndForQuit();
    // The window goes while its first button frame waits; the frame is let go a little
    // later, from elsewhere.
    std::thread releaser([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate->Release();
    });
    harness.Close();
    releaser.join();
    // Both frames of the button write went out, and nothing after them.
    QCOMPARE(harness.Commands(Device::Mouse), (QStringList{"16", "16"}));
    QCOMPARE(MouseRecord(harness).buttons[5].actionType, 0xFF);
    QVERIFY(!harness.Started());
}

QTEST_MAIN(WorkerTest)

}  // namespace worker_test
#include "worker_test.moc"
