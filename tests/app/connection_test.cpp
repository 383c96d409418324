// Plugging and unplugging: which device is used, the status band, and the waits.
#include <QPushButton>
#include <QTest>
#include <cerrno>

#include "device/protocol/connection_state.h"
#include "device/link/transport.h"
#include "harness.h"
#include "pages/pairing_page.h"
#include "pages/basic_settings_page.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace connection_test {

using namespace kestrova;
using namespace kestrova::testing;
using Waits = std::vector<unsigned>;

namespace {
// The exchanges of a full status read, waits after each send.
const Waits kWiredRead = {150, 300, 110};
// Eight waits pair off with the eight commands that DongleArrivalWaitsThenReads expects: 300
// follows each "0f01", and 150, 350, 350 and 400 follow "0d", "0e", "b4" and "12". The wired list
// has one wait for each of "0e", "b4" and "12".
const Waits kWirelessRead = {300, 150, 300, 350, 300, 350, 300, 400};

// Takes the first list by value, so the insertion changes a copy. Concat({1100}, kWiredRead) gives
// {1100, 150, 300, 110}.
Waits Concat(Waits first, const Waits& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Reads the text shown in the window, so a check of it covers what the user sees; State() is
// compared separately where the open device matters.
QString Connection(const Harness& harness) {
    return harness.Window().Text(MainWindow::kConnectionTextId);
}
}  // namespace

// Each test builds its own Harness, so plugged devices, injected errors and recorded waits do not
// carry over from one test to the next.
class ConnectionTest : public QObject {
    Q_OBJECT
private slots:
    void WiredArrivalWaitsThenReads();
    void DongleArrivalWaitsThenReads();
    void WiredWinsOverTheDongle();
    void UnpluggingTheCableFallsBackToTheDongleAtOnce();
    void UnpluggingEverythingLeavesNothing();
    void UnpluggingTheDongleWhileWiredKeepsTheMouse();
    void AnArrivalThatCannotOpenIsTriedAgainOnTheNext();
    void DongleFirmwareOfTwoOrMoreShowsOnlyWhenWired();
    // Qt Test ties this to BatteryTexts by the _data suffix and runs that test once for each row,
    // so the two names must change together.
    void BatteryTexts_data();
    void BatteryTexts();
    void RemovingAMouseWhoseStartUpFailedClearsTheBand();
};

void ConnectionTest::WiredArrivalWaitsThenReads() {
    Harness harness("none");
    QVERIFY(harness.Start());
    harness.sim.Plug(sim::Device::Mouse);
    // The whole list is compared, so this also requires that Start() with no device leaves no wait
    // behind, and that the 1100 comes once, ahead of the first exchange.
    QCOMPARE(harness.clock.Waits(), Concat({1100}, kWiredRead));
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"0e", "b4", "12"}));
    QCOMPARE(Connection(harness), QStringLiteral("Wired"));
    QCOMPARE(harness.State().openDevice, ConnectionKind::Wired);
    QVERIFY(harness.Window().Control(MainWindow::kFactoryResetId)->isEnabled());
    // An arrival alone must not offer anything to apply, though it does enable Factory Reset.
    QVERIFY(!harness.Window().Control(MainWindow::kApplyId)->isEnabled());
}

void ConnectionTest::DongleArrivalWaitsThenReads() {
    Harness harness("none");
    QVERIFY(harness.Start());
    harness.sim.Plug(sim::Device::Dongle);
    QCOMPARE(harness.clock.Waits(), Concat({1100}, kWirelessRead));
    QCOMPARE(harness.Commands(sim::Device::Dongle),
             (QStringList{"0f01", "0d", "0f01", "0e", "0f01", "b4", "0f01", "12"}));
    QCOMPARE(Connection(harness), QStringLiteral("Wireless"));
    QCOMPARE(harness.Window().Text(MainWindow::kBatteryTextId), QStringLiteral("85%"));
    QVERIFY(harness.Window().PairPage()->PairButton()->isEnabled());
}

void ConnectionTest::WiredWinsOverTheDongle() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    QCOMPARE(Connection(harness), QStringLiteral("Wireless"));
    harness.sim.Plug(sim::Device::Mouse);
    // Only the first wait is pinned here. It shows that the cable's arrival gets the same 1100
    // delay when a dongle is already in use.
    QCOMPARE(harness.clock.Waits().front(), 1100u);
    QCOMPARE(Connection(harness), QStringLiteral("Wired"));
    QCOMPARE(harness.State().openProduct, kMouseProductId);

    // And a dongle arriving while wired only shows its version.
    Harness wired("wired");
    QVERIFY(wired.Start());
    wired.sim.Plug(sim::Device::Dongle);
    QCOMPARE(wired.Window().Text(MainWindow::kDongleFirmwareTextId), QStringLiteral("1.20"));
    QCOMPARE(Connection(wired), QStringLiteral("Wired"));
    QCOMPARE(harness.State().openProduct, kMouseProductId);
    // Of the four command pairs in a full wireless read only the first is sent. The dongle is
    // asked for its version, and the mouse is not read a second time through it.
    QCOMPARE(wired.Commands(sim::Device::Dongle), (QStringList{"0f01", "0d"}));
    QVERIFY(wired.Window().PairPage()->PairButton()->isEnabled());
}

void ConnectionTest::UnpluggingTheCableFallsBackToTheDongleAtOnce() {
    Harness harness("both");
    QVERIFY(harness.Start());
    harness.sim.Unplug(sim::Device::Mouse);
    // There is no leading 1100: the dongle was already plugged in, so the fallback starts with the
    // first exchange of the wireless read.
    QCOMPARE(harness.clock.Waits(), kWirelessRead);
    QCOMPARE(Connection(harness), QStringLiteral("Wireless"));
    QCOMPARE(harness.State().openProduct, kDongleProductId);
    QCOMPARE(harness.Window().Text(MainWindow::kBatteryTextId), QStringLiteral("85%"));

    // With no mouse answering behind the dongle, the band no longer names the cable.
    Harness asleep("both");
    QVERIFY(asleep.Start());
    // Set after Start() so that start-up runs normally over the cable, and before the unplugging
    // so that the fallback read is the one that meets a sleeping mouse.
    asleep.sim.SetMouseAsleep(true);
    asleep.sim.Unplug(sim::Device::Mouse);
    QCOMPARE(Connection(asleep), QStringLiteral("N/A"));
    QCOMPARE(asleep.Window().Text(MainWindow::kBatteryTextId), QString());
    QVERIFY(!asleep.Window().Control(MainWindow::kFactoryResetId)->isEnabled());
}

void ConnectionTest::UnpluggingEverythingLeavesNothing() {
    for (const char* scenario : {"wired", "dongle"}) {
        Harness harness(scenario);
        QVERIFY(harness.Start());
        // The scenario is a plain character pointer. Wrapping it in std::string compares the text,
        // where == on the pointers would compare addresses.
        harness.sim.Unplug(std::string(scenario) == "wired" ? sim::Device::Mouse : sim::Device::Dongle);
        MainWindow& window = harness.Window();
        QCOMPARE(Connection(harness), QStringLiteral("N/A"));
        QCOMPARE(window.Text(MainWindow::kBatteryTextId), QString());
        QCOMPARE(window.Text(MainWindow::kMouseFirmwareTextId), QString());
        QCOMPARE(window.Text(MainWindow::kDongleFirmwareTextId), QString());
        QVERIFY(!window.Control(MainWindow::kFactoryResetId)->isEnabled());
        QVERIFY(!window.BasicPage()->Control(1020)->isEnabled());
        QCOMPARE(harness.State().openDevice, ConnectionKind::None);
        // With no other device to fall back on, a removal must cause neither the arrival delay nor
        // any exchange.
        QVERIFY(harness.clock.Waits().empty());
    }
}

void ConnectionTest::UnpluggingTheDongleWhileWiredKeepsTheMouse() {
    Harness harness("both");
    QVERIFY(harness.Start());
    harness.sim.Unplug(sim::Device::Dongle);
    QCOMPARE(Connection(harness), QStringLiteral("Wired"));
    // The dongle's own parts of the window, its version and the pair button, go with it, while the
    // parts that depend on the mouse stay as they were.
    QCOMPARE(harness.Window().Text(MainWindow::kDongleFirmwareTextId), QString());
    QVERIFY(!harness.Window().PairPage()->PairButton()->isEnabled());
    QVERIFY(harness.Window().Control(MainWindow::kFactoryResetId)->isEnabled());
    QCOMPARE(harness.State().openDevice, ConnectionKind::Wired);
}

void ConnectionTest::AnArrivalThatCannotOpenIsTriedAgainOnTheNext() {
    Harness harness("none");
    QVERIFY(harness.Start());
    // The error has to be in place before Plug, because the arrival is handled within that call.
    harness.sim.SetCommandInterfaceOpenError(sim::Device::Mouse, EACCES);
    harness.sim.Plug(sim::Device::Mouse);
    QCOMPARE(Connection(harness), QStringLiteral("N/A"));
    QCOMPARE(harness.State().openDevice, ConnectionKind::None);
    // The failed attempt leaves no waits, so the exact comparison at the end of the test sees
    // those of the second attempt alone.
    QVERIFY(harness.clock.Waits().empty());

    harness.sim.SetCommandInterfaceOpenError(sim::Device::Mouse, 0);
    // The simulated mouse is still plugged in, so the arrival is handed to the window directly
    // instead of through another Plug.
    harness.Window().OnDeviceChange({HotplugEvent::Kind::Arrival, "0003:5A17:4C32.0007"});
    QCOMPARE(Connection(harness), QStringLiteral("Wired"));
    QCOMPARE(harness.clock.Waits(), Concat({1100}, kWiredRead));
}

void ConnectionTest::DongleFirmwareOfTwoOrMoreShowsOnlyWhenWired() {
    {
        Harness harness("dongle");
        // The version is set before Start(), which reads it. Its hex digits are shown as they
        // stand: 0x0250 has the high byte 02 and the low byte 50, and appears as "2.50".
        harness.sim.SetDongleFirmware(0x0250);
        QVERIFY(harness.Start());
        QCOMPARE(harness.Window().Text(MainWindow::kDongleFirmwareTextId), QString());
    }
    Harness harness("both");
    harness.sim.SetDongleFirmware(0x0250);
    QVERIFY(harness.Start());
    QCOMPARE(harness.Window().Text(MainWindow::kDongleFirmwareTextId), QStringLiteral("2.50"));
}

void ConnectionTest::BatteryTexts_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    // Over the cable, 99 and 100 are the two sides of a boundary: below 100 the text is
    // "Charging", from 100 on it is a percentage. The rows with 150 require the percentage to stop
    // at 100 on either connection.
    QTest::newRow("wired 99") << "wired" << 99 << "Charging";
    QTest::newRow("wired 100") << "wired" << 100 << "100%";
    QTest::newRow("wired 150") << "wired" << 150 << "100%";
    QTest::newRow("wireless 150") << "dongle" << 150 << "100%";
    QTest::newRow("wireless 37") << "dongle" << 37 << "37%";
}

void ConnectionTest::BatteryTexts() {
    QFETCH(QString, scenario);
    QFETCH(int, level);
    Harness harness(scenario.toStdString());
    // The level must be set before Start(), since no later report is sent to update the text. The
    // cast loses nothing while the rows stay within 0 to 255.
    harness.sim.SetBatteryLevel(static_cast<std::uint8_t>(level));
    QVERIFY(harness.Start());
    // QTEST compares with the "text" column of the current row, so that column needs no QFETCH.
    QTEST(harness.Window().Text(MainWindow::kBatteryTextId), "text");
}

void ConnectionTest::RemovingAMouseWhoseStartUpFailedClearsTheBand() {
    Harness harness("wired");
    harness.sim.FailTransfers(sim::Device::Mouse, 1, EACCES, sim::Transfer::Read, 2);  // the configuration read
    // Start() must succeed although a read fails. The band then names the cable while Factory
    // Reset stays off, and this half-started state is what the removal has to clear.
    QVERIFY(harness.Start());
    QCOMPARE(Connection(harness), QStringLiteral("Wired"));
    QVERIFY(!harness.Window().Control(MainWindow::kFactoryResetId)->isEnabled());
    harness.sim.Unplug(sim::Device::Mouse);
    QCOMPARE(Connection(harness), QStringLiteral("N/A"));
    QCOMPARE(harness.Window().Text(MainWindow::kMouseFirmwareTextId), QString());
    QCOMPARE(harness.Window().Text(MainWindow::kBatteryTextId), QString());
}

QTEST_MAIN(ConnectionTest)

}  // namespace connection_test
#include "connection_test.moc"
