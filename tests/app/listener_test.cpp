// The mouse's own reports through the real reader threads: every row of the report
// table, the listener following the device in use, and the watcher that brings a
// sleeping wireless mouse back when it moves.
#include <QComboBox>
#include <functional>
#include <QTest>

#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"
#include "device/link/transport.h"
#include "harness.h"
#include "pages/pairing_page.h"
#include "pages/advanced_settings_page.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace listener_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

using Report = std::array<std::uint8_t, 8>;

QString Text(const Harness& harness, int id) {
    return harness.Window().Text(id);
}
// Factory Reset stands for the whole set of controls that go on and off with the device in use.
bool ControlsEnabled(const Harness& harness) {
    return harness.Window().Control(MainWindow::kFactoryResetId)->isEnabled();
}
bool ApplyEnabled(const Harness& harness) {
    return harness.Window().Control(MainWindow::kApplyId)->isEnabled();
}
// Reads the text shown, not the record behind it, because on the cable the two need not agree.
QString RateShown(const Harness& harness) {
    return harness.Window().AdvancedPage()->Get<QComboBox>(AdvancedSettingsPage::kPollingRateId)->currentText();
}

// Sends a report and waits until the window has handled it: a battery report that
// shows as "100%" on any connection follows it and is waited for.
void SendAndSettle(Harness& harness, sim::Device device, const Report& report) {
    // Reports are handled in the order they are queued, so once the second one shows, the first is
    // done with. The level 200 is above 100 and reads "100%" with or without the cable. The
    // battery text must not be "100%" beforehand, or the wait ends at once and proves nothing.
    harness.sim.QueueInputReport(device, report);
    harness.sim.QueueInputReport(device, {1, 0xB4, 200, 0, 0, 0, 0, 0});
    TRY_COMPARE(Text(harness, MainWindow::kBatteryTextId), QStringLiteral("100%"));
}

}  // namespace

// Each test starts a window on a named scenario of the simulated devices and then feeds it reports
// or plugs, unplugs and moves things. Reports cross from a reader thread to the window, so their
// effects are awaited with the TRY_ macros; plain checks follow where the state is already
// settled.
class ListenerTest : public QObject {
    Q_OBJECT
private slots:
    void AReportedRateChangesBothRecordsWhenWireless();
    void AReportedRateChangesNothingWhenWired();
    void TheMouseDropsOutAndItsBatteryReportBringsItBack();
    void BatteryReportsOnTheCable();
    void AForeignProductIdDisablesTheControls();
    void UnpluggingEndsTheReaderAndPluggingStartsOne();
    void ReportsAfterTheDongleWentAreDropped();
    void TheWatcherRunsOnlyWhileNoMouseIsInUse();
    void MovingTheSleepingMouseBringsItBack();
    void AResetThatFindsTheDongleStopsTheWatcher();
    void EveryWayToADeviceEndsWithItsListener_data();
    void EveryWayToADeviceEndsWithItsListener();
};

void ListenerTest::AReportedRateChangesBothRecordsWhenWireless() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    QCOMPARE(RateShown(harness), QStringLiteral("4000Hz"));
    // Byte 1 is the kind of report, 0x06 for a rate, and byte 2 the new rate code: 0x08 is 1000Hz.
    harness.sim.QueueInputReport(sim::Device::Dongle, {1, 0x06, 0x08, 0, 0, 0, 0, 0});
    TRY_COMPARE(RateShown(harness), QStringLiteral("1000Hz"));
    QCOMPARE(harness.Wanted().pollingRate, 0x08);
    QCOMPARE(harness.Saved().pollingRate, 0x08);
    // The wanted and the saved record take the rate together, so no difference is left for APPLY
    // to write.
    QVERIFY(!ApplyEnabled(harness));
}

void ListenerTest::AReportedRateChangesNothingWhenWired() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    // Nothing visible should change here, so there is nothing to wait for directly; the battery
    // report behind it shows when this one has been handled.
    SendAndSettle(harness, sim::Device::Mouse, {1, 0x06, 0x04, 0, 0, 0, 0, 0});
    QCOMPARE(RateShown(harness), QStringLiteral("1000Hz"));
    // The record keeps 0x02 while the box reads 1000Hz, so both are checked: a reported 0x04 may
    // alter neither.
    QCOMPARE(harness.Wanted().pollingRate, 0x02);
    QVERIFY(!ApplyEnabled(harness));
}

void ListenerTest::TheMouseDropsOutAndItsBatteryReportBringsItBack() {
    Harness harness("dongle");
    // 77 differs from the 0x50 (80) reported later, so a shown "77%" can only be the level the
    // mouse was asked for. It is set before the start so that each query answers it.
    harness.sim.SetBatteryLevel(77);
    QVERIFY(harness.Start());
    // This report takes the mouse out of use although the dongle stays plugged in: the band says
    // N/A, the firmware text empties and no device counts as open.
    harness.sim.QueueInputReport(sim::Device::Dongle, {1, 0xB1, 0xF0, 0, 0, 0, 0, 0});
    TRY_COMPARE(Text(harness, MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    QVERIFY(!ControlsEnabled(harness));
    QCOMPARE(Text(harness, MainWindow::kMouseFirmwareTextId), QString());
    QCOMPARE(harness.State().openDevice, ConnectionKind::None);

    // Its battery report is not shown: it runs the link check, which connects it again
    // and shows the level the mouse answers.
    harness.Commands(sim::Device::Dongle);
    harness.sim.QueueInputReport(sim::Device::Dongle, {1, 0xB4, 0x50, 0, 0, 0, 0, 0});
    TRY_COMPARE(Text(harness, MainWindow::kConnectionTextId), QStringLiteral("Wireless"));
    QCOMPARE(Text(harness, MainWindow::kBatteryTextId), QStringLiteral("77%"));
    QVERIFY(ControlsEnabled(harness));
    QVERIFY(harness.Commands(sim::Device::Dongle).contains(QStringLiteral("12")));
}

void ListenerTest::BatteryReportsOnTheCable() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    // On the cable only a full battery shows as a number: 0x64 is 100 and reads "100%", 0x63 is 99
    // and reads "Charging". The full level goes first, so that "Charging" can only come from the
    // second report.
    harness.sim.QueueInputReport(sim::Device::Mouse, {1, 0xB4, 0x64, 0, 0, 0, 0, 0});
    TRY_COMPARE(Text(harness, MainWindow::kBatteryTextId), QStringLiteral("100%"));
    harness.sim.QueueInputReport(sim::Device::Mouse, {1, 0xB4, 0x63, 0, 0, 0, 0, 0});
    TRY_COMPARE(Text(harness, MainWindow::kBatteryTextId), QStringLiteral("Charging"));
}

void ListenerTest::AForeignProductIdDisablesTheControls() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    // The two reports differ in one byte, 0x32 here and 0x31 below. The first must leave the
    // controls on, which is no visible change, so it is sent with the settling battery report.
    SendAndSettle(harness, sim::Device::Dongle, {1, 0x0E, 0x00, 0x32, 0x4C, 0, 0, 0});
    QVERIFY(ControlsEnabled(harness));
    harness.sim.QueueInputReport(sim::Device::Dongle, {1, 0x0E, 0x00, 0x31, 0x4C, 0, 0, 0});
    TRY_VERIFY(!ControlsEnabled(harness));
    // The link itself is not in doubt: the band keeps saying Wireless while the controls are off.
    QCOMPARE(Text(harness, MainWindow::kConnectionTextId), QStringLiteral("Wireless"));
}

void ListenerTest::UnpluggingEndsTheReaderAndPluggingStartsOne() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    // The reader is a thread of its own and reaches its first read some time after Start returns,
    // so the count is awaited.
    TRY_COMPARE(harness.sim.WaitingReaders(), 1);
    harness.sim.Unplug(sim::Device::Mouse);
    TRY_COMPARE(harness.sim.WaitingReaders(), 0);
    // The connection for commands has to be closed too, not just the listener's.
    QCOMPARE(harness.sim.OpenConnections(sim::Device::Mouse), 0);
    harness.sim.Plug(sim::Device::Mouse);  // one arrival per interface, one reader
    TRY_COMPARE(harness.sim.WaitingReaders(), 1);
    // Once the window has handled every arrival, still one.
    harness.Settle();
    TRY_COMPARE(harness.sim.WaitingReaders(), 1);  // between two reads it is briefly 0
    QCOMPARE(harness.sim.OpenConnections(sim::Device::Mouse), 2);  // commands and the listener
    // Shows that the new reader also delivers, and does not merely wait on the device.
    SendAndSettle(harness, sim::Device::Mouse, {1, 0xB4, 0x64, 0, 0, 0, 0, 0});
}

void ListenerTest::ReportsAfterTheDongleWentAreDropped() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    QVERIFY(harness.Window().ListenerActive());
    harness.sim.Unplug(sim::Device::Dongle);
    // Unplug has taken effect in the window when it returns, so no wait is needed here.
    QVERIFY(!harness.Window().ListenerActive());
    // A report the reader read before the dongle went arrives late.
    harness.Window().OnListenerReport({1, 0xB4, 0x21, 0, 0, 0, 0, 0});
    // The report was handed straight to the window and is dealt with by now. Had it been taken,
    // the band would read 33%, from 0x21.
    QCOMPARE(Text(harness, MainWindow::kBatteryTextId), QString());
}

void ListenerTest::TheWatcherRunsOnlyWhileNoMouseIsInUse() {
    {
        Harness asleep("dongle-asleep");
        QVERIFY(asleep.Start());
        QVERIFY(asleep.Window().WatcherRunning());
        // With the dongle gone there is nothing left to watch, so the watcher must stop although
        // there is still no mouse in use.
        asleep.sim.Unplug(sim::Device::Dongle);
        QVERIFY(!asleep.Window().WatcherRunning());
    }
    // The first three have a mouse in use from the start; "none" has no dongle to watch.
    for (const char* scenario : {"dongle", "wired", "both", "none"}) {
        Harness harness(scenario);
        QVERIFY(harness.Start());
        QVERIFY2(!harness.Window().WatcherRunning(), scenario);
    }
}

void ListenerTest::MovingTheSleepingMouseBringsItBack() {
    Harness harness("dongle-asleep");
    QVERIFY(harness.Start());
    QCOMPARE(harness.Window().SelectedTab(), static_cast<int>(MainWindow::kPairingTab));
    // Movement is the only thing that changes here, so the return can only be the watcher's doing.
    harness.sim.MoveMouse();
    TRY_COMPARE(Text(harness, MainWindow::kConnectionTextId), QStringLiteral("Wireless"));
    // The window opened on the pairing tab because no mouse answered; finding one takes the user
    // back to the basic settings.
    QCOMPARE(harness.Window().SelectedTab(), static_cast<int>(MainWindow::kBasicTab));
    QVERIFY(ControlsEnabled(harness));
    QVERIFY(!harness.Window().WatcherRunning());
}

void ListenerTest::AResetThatFindsTheDongleStopsTheWatcher() {
    Harness harness("dongle-asleep");
    QVERIFY(harness.Start());
    // Makes sure the watcher ran before the reset, or the last check would hold without proving
    // anything.
    QVERIFY(harness.Window().WatcherRunning());
    // The reset finds the dongle again, which the mouse behind then refuses.
    harness.sim.SetMouseAsleep(false);
    harness.sim.ArmFault(sim::SimulatedHid::Fault::Reject, 0, 5);
    harness.Window().OnFactoryReset();
    // The dongle counts as the open device even though the mouse refuses the reset, and that alone
    // has to end the watcher. OnFactoryReset does its work before it returns, so both checks are
    // made at once.
    QCOMPARE(harness.State().openDevice, ConnectionKind::Wireless);
    QVERIFY(!harness.Window().WatcherRunning());
}

namespace {

// One way of coming to a device in use, after the window started on `scenario`.
struct PathToDevice {
    const char* name;
    const char* scenario;
    // May return before the device is in use: the test itself waits for the outcome.
    std::function<void(Harness&)> walk;
    // Decides which band text is expected, which device must have the reader and how the later
    // drop-out is made.
    sim::Device inUse;
    // What the band says once the device in use is gone again; null where the path
    // leaves the window as it was (APPLY and Factory Reset only write, and the band
    // learns of the device at its next status refresh).
    const char* afterDropOut;
};

// Waits for N/A before going on; otherwise a later wait for "Wireless" could pass on the text from
// before the drop-out.
void DropOutBehindTheDongle(Harness& harness) {
    harness.sim.PutMouseToSleep();
    TRY_COMPARE(Text(harness, MainWindow::kConnectionTextId), QStringLiteral("N/A"));
}

// Edits the wanted record directly, not through the window's controls, which are off while the
// mouse is asleep. It gives OnApply something to write.
void ChangeTheCpiButton(Harness& harness) {
    harness.Wanted().buttons[5].actionType = 0xFF;
    harness.Wanted().buttons[5].actionCode = 0x00;
}

const std::vector<PathToDevice>& PathsToDevice() {
    using sim::Device;
    // Built once and kept, so an index given out by the _data slot names the same path when the
    // test looks it up.
    static const std::vector<PathToDevice> paths = {
        {"start-up wired", "wired", [](Harness&) {}, Device::Mouse, "N/A"},
        {"start-up wireless", "dongle", [](Harness&) {}, Device::Dongle, "N/A"},
        {"start-up asleep, then moved", "dongle-asleep", [](Harness& h) { h.sim.MoveMouse(); }, Device::Dongle, "N/A"},
        {"return by a battery report", "dongle",
         [](Harness& h) {
             h.sim.QueueInputReport(Device::Dongle, {1, 0xB1, 0xF0, 0, 0, 0, 0, 0});
             // The battery report may only follow once the mouse has dropped out: with the mouse
             // still in use it would just be shown, and nothing would be reconnected.
             TRY_COMPARE(Text(h, MainWindow::kConnectionTextId), QStringLiteral("N/A"));
             h.sim.QueueInputReport(Device::Dongle, {1, 0xB4, 0x50, 0, 0, 0, 0, 0});
         },
         Device::Dongle, "N/A"},
        {"return by movement", "dongle",
         [](Harness& h) {
             DropOutBehindTheDongle(h);
             h.sim.MoveMouse();
         },
         Device::Dongle, "N/A"},
        {"return by waking", "dongle",
         [](Harness& h) {
             DropOutBehindTheDongle(h);
             h.sim.WakeMouse();
         },
         Device::Dongle, "N/A"},
        {"pairing completed", "dongle-unpaired",
         [](Harness& h) {
             // Pairing takes both sides: the button starts it in the window, and the three held
             // buttons complete it on the mouse.
             h.ClickTab(MainWindow::kPairingTab);
             h.Click(h.Window().PairPage()->PairButton());
             h.sim.HoldThreeButtons();
         },
         Device::Dongle, "N/A"},
        {"dongle arrival", "none", [](Harness& h) { h.sim.Plug(Device::Dongle); }, Device::Dongle, "N/A"},
        {"mouse arrival", "none", [](Harness& h) { h.sim.Plug(Device::Mouse); }, Device::Mouse, "N/A"},
        {"mouse arrival beside the dongle", "dongle", [](Harness& h) { h.sim.Plug(Device::Mouse); }, Device::Mouse,
         "Wireless"},
        {"mouse removal beside the dongle", "both", [](Harness& h) { h.sim.Unplug(Device::Mouse); }, Device::Dongle,
         "N/A"},
        {"APPLY finds the mouse anew", "dongle-asleep",
         [](Harness& h) {
             // The mouse can answer again, but the path makes no movement that would bring it back
             // through the watcher, so it is left to OnApply to find it.
             h.sim.SetMouseAsleep(false);
             ChangeTheCpiButton(h);
             h.Window().OnApply();
             // The band is not refreshed on this path, so the open device is checked here in its
             // place.
             QCOMPARE(h.State().openDevice, ConnectionKind::Wireless);
         },
         Device::Dongle, nullptr},
        {"Factory Reset finds the mouse anew", "dongle-asleep",
         [](Harness& h) {
             h.sim.SetMouseAsleep(false);
             // Unlike APPLY, the reset needs no edited setting to have something to write.
             h.Window().OnFactoryReset();
             QCOMPARE(h.State().openDevice, ConnectionKind::Wireless);
         },
         Device::Dongle, nullptr},
    };
    return paths;
}

}  // namespace

void ListenerTest::EveryWayToADeviceEndsWithItsListener_data() {
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("layout");
    // Each path runs once with separate interface nodes and once with a shared one: 13 paths make
    // 26 rows. A row carries only the index of its path, since an int fits a test column as it is.
    for (int path = 0; path < static_cast<int>(PathsToDevice().size()); ++path) {
        for (const auto layout : {sim::InterfaceLayout::Separate, sim::InterfaceLayout::Shared}) {
            QTest::addRow("%s, %s", PathsToDevice()[path].name,
                          layout == sim::InterfaceLayout::Shared ? "shared node" : "own nodes")
                << path << static_cast<int>(layout);
        }
    }
}

void ListenerTest::EveryWayToADeviceEndsWithItsListener() {
    QFETCH(int, path);
    QFETCH(int, layout);
    const PathToDevice& row = PathsToDevice()[path];
    Harness harness(row.scenario, static_cast<sim::InterfaceLayout>(layout));
    QVERIFY(harness.Start());
    row.walk(harness);
    const bool wired = row.inUse == sim::Device::Mouse;
    const sim::Device other = wired ? sim::Device::Dongle : sim::Device::Mouse;
    // Waiting for the band first makes sure the way to the device has been completed before
    // readers are counted. Paths with null never change the band, so they go straight to the
    // count.
    if (row.afterDropOut != nullptr) {
        TRY_COMPARE(Text(harness, MainWindow::kConnectionTextId),
                     wired ? QStringLiteral("Wired") : QStringLiteral("Wireless"));
        QVERIFY(ControlsEnabled(harness));
    }

    // One reader, on the vendor input of the device in use; the watcher has stopped.
    TRY_COMPARE(harness.sim.ReadersOf(row.inUse), 1);
    // No reader may be left on the other device, for example on the dongle after a mouse was
    // plugged in beside it.
    QCOMPARE(harness.sim.ReadersOf(other), 0);
    // The false asks for the dongle's input that is not the vendor one, where a watcher still
    // running would be found.
    QCOMPARE(harness.sim.ReadersOf(sim::Device::Dongle, false), 0);
    // The band does not know of the device yet on these paths, so the checks on its texts below do
    // not apply.
    if (row.afterDropOut == nullptr) {
        return;
    }

    // A battery report after the return is shown.
    harness.sim.ReportBattery(wired ? 100 : 40);
    TRY_COMPARE(Text(harness, MainWindow::kBatteryTextId), wired ? QStringLiteral("100%") : QStringLiteral("40%"));

    // The next drop-out is noticed.
    if (wired) {
        // A mouse on the cable drops out by being unplugged; one behind the dongle falls asleep
        // while the dongle stays.
        harness.sim.Unplug(sim::Device::Mouse);
    } else {
        harness.sim.PutMouseToSleep();
    }
    TRY_COMPARE(Text(harness, MainWindow::kConnectionTextId), QString::fromLatin1(row.afterDropOut));
    // When a cabled mouse goes and the dongle has taken over, the band says Wireless and a device
    // is still in use, so the controls are expected off only for N/A.
    if (QString::fromLatin1(row.afterDropOut) == QStringLiteral("N/A")) {
        QVERIFY(!ControlsEnabled(harness));
    }
}

QTEST_MAIN(ListenerTest)

}  // namespace listener_test
#include "listener_test.moc"
