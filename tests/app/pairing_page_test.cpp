// The Pairing page's request in each situation, its keys, and pairing a mouse from
// the start, through the dongle, to the mouse in use.
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cerrno>

#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"
#include "device/link/transport.h"
#include "harness.h"
#include "pages/pairing_page.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace pairing_page_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// What the page says while it waits: what to do on the mouse, and the seconds left.
const QString kHold = QStringLiteral(
    "Now hold the left, right and middle buttons of the mouse together for three seconds. Waiting for the mouse: %1 s left.");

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
    void CancelStopsTheWait();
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
    // No box stands in the way: the page says what to do while it waits, with Cancel.
    QVERIFY(harness.messages.isEmpty());
    QFETCH(QStringList, dongleCommands);
    const bool waiting = dongleCommands.contains(QStringLiteral("70"));
    QCOMPARE(harness.sim.PairingMode(), waiting);
    QCOMPARE(harness.Window().PairPage()->Progress(), waiting ? kHold.arg(30) : QString());
    QCOMPARE(harness.Window().PairPage()->CancelButton()->isVisible(), waiting);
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
    QCOMPARE(harness.Window().PairPage()->Progress(), kHold.arg(30));
}

void PairingPageTest::EnterAndSpacePairOnKeyDown() {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        QTest::keyClick(&harness.Window(), Qt::Key_P, Qt::AltModifier);
        QVERIFY(PairButton(harness)->hasFocus());
        QTest::keyPress(PairButton(harness), key);
        QCOMPARE(harness.Commands(sim::Device::Dongle), (QStringList{"0f01", "70"}));
        QTest::keyRelease(PairButton(harness), key);  // the release does not press it again
        QVERIFY(harness.Commands(sim::Device::Dongle).isEmpty());
        QCOMPARE(harness.Window().PairPage()->Progress(), kHold.arg(30));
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
    QVERIFY(harness.messages.isEmpty());
    QVERIFY(harness.sim.PairingMode());
    // The held buttons reach the computer through the dongle: the watcher notices
    // them, the mouse is brought into use, and the Pairing page is left.
    QCOMPARE(window.Text(MainWindow::kNoticeTextId), QStringLiteral("Waiting for the mouse\u2026"));
    harness.sim.HoldThreeButtons();
    TRY_COMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("Wireless"));
    QCOMPARE(window.SelectedTab(), static_cast<int>(MainWindow::kBasicTab));
    QVERIFY(window.Control(MainWindow::kFactoryResetId)->isEnabled());
    QCOMPARE(window.Text(MainWindow::kNoticeTextId),
             QStringLiteral("Paired: battery %1%").arg(window.Text(MainWindow::kBatteryTextId).remove(QLatin1Char('%'))));
    QCOMPARE(window.PairPage()->Progress(), window.Text(MainWindow::kNoticeTextId));
    QVERIFY(!window.PairPage()->CancelButton()->isVisibleTo(window.PairPage()));
}

// Cancel stops the wait at once: the band and the page say so, and a mouse that pairs
// later is taken up as any mouse that comes, without a word of pairing.
void PairingPageTest::CancelStopsTheWait() {
    Harness harness("dongle-unpaired");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    window.ShowPairingTab();
    harness.Click(PairButton(harness));
    QPushButton* cancel = window.PairPage()->CancelButton();
    QVERIFY(cancel->isVisible());
    cancel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cancel, Qt::Key_Space);
    QCOMPARE(window.Text(MainWindow::kNoticeTextId), QStringLiteral("Stopped waiting for the mouse to pair."));
    QCOMPARE(window.PairPage()->Progress(), window.Text(MainWindow::kNoticeTextId));
    QVERIFY(!cancel->isVisible());
    QVERIFY(PairButton(harness)->hasFocus());  // the focus goes back to where it came from
    harness.sim.HoldThreeButtons();
    TRY_COMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("Wireless"));
    QVERIFY(!window.Text(MainWindow::kNoticeTextId).startsWith(QStringLiteral("Paired")));
}

// No mouse within the wait: the band says so, and the dongle's own state stays as shown.
void PairingPageTest::WithoutAMouseThePairingEndsInAClearWord() {
    Harness harness("dongle-unpaired");
    harness.pairingWaitMs = 2500;
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    window.ShowPairingTab();
    harness.Click(PairButton(harness));
    QCOMPARE(window.Text(MainWindow::kNoticeTextId), QStringLiteral("Waiting for the mouse\u2026"));
    // The page counts whole seconds down, each as it begins.
    const auto left = [&window] {
        return QRegularExpression(QStringLiteral("(\\d+) s left")).match(window.PairPage()->Progress()).captured(1);
    };
    QCOMPARE(left(), QStringLiteral("3"));
    harness.Advance(499);
    QCOMPARE(left(), QStringLiteral("3"));
    harness.Advance(1);
    QCOMPARE(left(), QStringLiteral("2"));
    harness.Advance(1000);
    QCOMPARE(left(), QStringLiteral("1"));
    harness.Advance(999);
    QCOMPARE(window.Text(MainWindow::kNoticeTextId), QStringLiteral("Waiting for the mouse\u2026"));
    harness.Advance(1);
    QVERIFY(window.Text(MainWindow::kNoticeTextId).startsWith(QStringLiteral("No mouse paired")));
    QCOMPARE(window.PairPage()->Progress(), window.Text(MainWindow::kNoticeTextId));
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

}  // namespace pairing_page_test
#include "pairing_page_test.moc"
