// The Pairing page's request in each situation, its keys, and pairing a mouse from
// the start, through the dongle, to the mouse in use.
#include <QPushButton>
#include <QTest>
#include <cerrno>

#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"
#include "device/link/transport.h"
#include "harness.h"
#include "pages/pairing_page.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

const QString kHold = QStringLiteral("Hold LMB, RMB and MMB for 3 seconds");

QPushButton* PairButton(const Harness& harness) {
    return harness.Window().PairPage()->PairButton();
}

}  // namespace

class PairingPageTest : public QObject {
    Q_OBJECT
private slots:
    void PairingRequests_data();
    void PairingRequests();
    void ASecondRequestWhileOneRunsDoesNothing();
    void EnterAndSpacePairOnKeyDown();
    void ApplyAfterPairingFromTheCableTalksToTheMouse();
    void PairingAMouseFromTheStart();
    void WithoutAMouseThePairingEndsInAClearWord();
};

void PairingPageTest::PairingRequests_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("failedLinkReads");
    QTest::addColumn<QStringList>("dongleCommands");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<bool>("asleep");
    QTest::newRow("wired and dongle") << "both" << 0 << QStringList{"0f01", "70"} << true << false;
    QTest::newRow("dongle only") << "dongle" << 0 << QStringList{"0f01", "70"} << false << false;
    QTest::newRow("sleeping mouse") << "dongle" << 0 << QStringList{"0f01", "0f0f", "70"} << false << true;
    QTest::newRow("link commands fail") << "dongle" << 6 << QStringList{"0f01", "0f0f"} << false << false;
    QTest::newRow("nothing plugged") << "none" << 0 << QStringList{} << false << false;
}

void PairingPageTest::PairingRequests() {
    QFETCH(QString, scenario);
    QFETCH(int, failedLinkReads);
    Harness harness(scenario.toStdString());
    QVERIFY(harness.Start());
    harness.Window().ShowPairingTab();
    QVERIFY(PairButton(harness)->isEnabled());
    QFETCH(bool, asleep);
    harness.sim.SetMouseAsleep(asleep);
    harness.sim.FailTransfers(sim::Device::Dongle, failedLinkReads, EACCES, sim::Transfer::Read);
    harness.Click(PairButton(harness));
    QTEST(harness.Commands(sim::Device::Dongle), "dongleCommands");
    QVERIFY(harness.Commands(sim::Device::Mouse).isEmpty());
    QTEST(harness.State().switchedToDongle, "switched");
    QCOMPARE(harness.messages, QStringList{kHold});  // every time, after the exchange
    QFETCH(QStringList, dongleCommands);
    QCOMPARE(harness.sim.PairingMode(), dongleCommands.contains(QStringLiteral("70")));
}

void PairingPageTest::ASecondRequestWhileOneRunsDoesNothing() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    bool nested = false;
    harness.clock.SetSleepHook([&](unsigned) {
        if (!std::exchange(nested, true)) {
            harness.Window().PairPage()->OnPairDongle();
        }
    });
    harness.Window().PairPage()->OnPairDongle();
    harness.clock.SetSleepHook({});
    QCOMPARE(harness.Commands(sim::Device::Dongle), (QStringList{"0f01", "70"}));
    QCOMPARE(harness.messages, QStringList{kHold});
}

void PairingPageTest::EnterAndSpacePairOnKeyDown() {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        QTest::keyClick(&harness.Window(), Qt::Key_P, Qt::AltModifier);
        QVERIFY(PairButton(harness)->hasFocus());
        QTest::keyPress(PairButton(harness), key);
        QCOMPARE(harness.messages, QStringList{kHold});
        QTest::keyRelease(PairButton(harness), key);  // the release does not press it again
        QCOMPARE(harness.messages, QStringList{kHold});
        QCOMPARE(harness.Commands(sim::Device::Dongle), (QStringList{"0f01", "70"}));
    }
}

void PairingPageTest::ApplyAfterPairingFromTheCableTalksToTheMouse() {
    Harness harness("both");
    QVERIFY(harness.Start());
    harness.Window().ShowPairingTab();
    harness.Click(PairButton(harness));
    QCOMPARE(harness.State().openProduct, kDongleProductId);
    harness.Commands(sim::Device::Dongle);
    harness.Wanted().buttons[5].actionType = 0xFF;
    harness.Window().RefreshApplyButton();
    harness.clock.ClearWaits();
    harness.Window().OnApply();
    QCOMPARE(harness.clock.Waits().front(), 500u);
    QVERIFY(!harness.State().switchedToDongle);
    QCOMPARE(harness.State().openProduct, kMouseProductId);
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"16", "16"}));
    QVERIFY(harness.Commands(sim::Device::Dongle).isEmpty());
}

void PairingPageTest::PairingAMouseFromTheStart() {
    Harness harness("dongle-unpaired");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    QCOMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    // Alt+P, Enter, then the three buttons held on the mouse.
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(window.SelectedTab(), static_cast<int>(MainWindow::kPairingTab));
    QVERIFY(PairButton(harness)->hasFocus());
    QTest::keyClick(PairButton(harness), Qt::Key_Return);
    QCOMPARE(harness.messages, QStringList{kHold});
    QVERIFY(harness.sim.PairingMode());
    // The held buttons reach the computer through the dongle: the watcher notices
    // them, the mouse is brought into use, and the Pairing page is left.
    QCOMPARE(window.Text(MainWindow::kNoticeTextId), QStringLiteral("Waiting for the mouse\u2026"));
    harness.sim.HoldThreeButtons();
    QTRY_COMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("Wireless"));
    QCOMPARE(window.SelectedTab(), static_cast<int>(MainWindow::kBasicTab));
    QVERIFY(window.Control(MainWindow::kFactoryResetId)->isEnabled());
    QCOMPARE(window.Text(MainWindow::kNoticeTextId),
             QStringLiteral("Paired: battery %1%").arg(window.Text(MainWindow::kBatteryTextId).remove(QLatin1Char('%'))));
}

// No mouse within the wait: the band says so, and the dongle's own state stays as shown.
void PairingPageTest::WithoutAMouseThePairingEndsInAClearWord() {
    Harness harness("dongle-unpaired");
    harness.pairingWaitMs = 300;
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    window.ShowPairingTab();
    harness.Click(PairButton(harness));
    QCOMPARE(window.Text(MainWindow::kNoticeTextId), QStringLiteral("Waiting for the mouse\u2026"));
    QTRY_VERIFY(window.Text(MainWindow::kNoticeTextId).startsWith(QStringLiteral("No mouse paired")));
    QCOMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    // A dongle that does not go into pairing mode is not waited for.
    Harness refusing("dongle-unpaired");
    QVERIFY(refusing.Start());
    refusing.Window().ShowPairingTab();
    refusing.sim.FailTransfers(sim::Device::Dongle, 10, EIO, sim::Transfer::Send);
    refusing.Click(PairButton(refusing));
    QVERIFY(!refusing.Window().Text(MainWindow::kNoticeTextId).contains(QStringLiteral("Waiting")));
}

QTEST_MAIN(PairingPageTest)
#include "pairing_page_test.moc"
