// Start-up in each scenario, the tab lock, Alt+P, Enter and Escape, and the
// firmware-updater check.
#include <QPushButton>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <cerrno>
#include <optional>

#include "app/application.h"
#include "device/protocol/connection_state.h"
#include "device/link/hid_log.h"
#include "device/link/transport.h"
#include "device/files/device_lock.h"
#include "device/files/udev_rule.h"
#include "harness.h"
#include "pages/pairing_page.h"
#include "pages/basic_settings_page.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace startup_test {

using namespace kestrova;
using namespace kestrova::testing;

// Runs the whole window against a simulated mouse and dongle and checks what a user would see: the
// Info texts, the notice, the shown page and which controls are enabled. A test builds a Harness
// for a named scenario, sets the faults or hooks it needs and then calls Start, since the window
// does its first exchange with the device from there on. After that it drives the window by
// clicks, keys, plugging or the harness's own clock, and reads back the window, the simulator's
// open connections and recorded commands, or the messages. NoticeMisfit measures the notice's
// layout for the permission test.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void ALockFileThatCannotBeMadeIsSaid();
    // QTest does not run a slot ending in _data as a test of its own. It calls it to fill the
    // table for the slot of the same name without the suffix, which then runs once per row, so the
    // two names must stay in step.
    void AMouseLetGoAtOnceIsNoWait_data();
    void AMouseLetGoAtOnceIsNoWait();
    void ShowsEachScenario_data();
    void ShowsEachScenario();
    void SleepingMouseBringsUpPairingUntilItMoves();
    void ForeignMouseLocksEverything();
    void TabsChangeOnlyWithAUsableMouse();
    void AltPShowsPairingAndTheTabsStayLocked();
    void EnterNeverClosesEscapeDoes();
    void RefusesToStartWhileTheUpdaterRuns();
    void AFailedHotplugMonitorIsReportedAndTheToolGoesOn();
    void AMouseThisUserMayNotOpenIsNamed_data();
    void AMouseThisUserMayNotOpenIsNamed();
    void AnotherFailureToOpenIsNoPermissionProblem();
    void TheWindowWaitsForAnotherProgramUsingTheMouse();
    void AHidLogThatFailsIsReportedInTheStatusBand();
    void TheWindowResizesWithApplyInSight();
};

// The controls and "Pair Dongle" are expected separately because they do not follow each other: a
// wired mouse alone has usable controls but no dongle to pair, so the row holds true and then
// false. An openProduct of 0 means that no device was opened.
void StartupTest::ShowsEachScenario_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("battery");
    QTest::addColumn<QString>("mouseFirmware");
    QTest::addColumn<QString>("dongleFirmware");
    QTest::addColumn<int>("openProduct");
    QTest::addColumn<bool>("controlsEnabled");
    QTest::addColumn<bool>("pairEnabled");
    QTest::addColumn<bool>("oneVendorNode");
    QTest::newRow("wired") << "wired" << "Wired" << "Charging" << "1.03" << "" << 0x4C32 << true << false << false;
    QTest::newRow("wired, one vendor node") << "wired" << "Wired" << "Charging" << "1.03" << "" << 0x4C32 << true
                                            << false << true;
    QTest::newRow("dongle") << "dongle" << "Wireless" << "85%" << "1.03" << "1.20" << 0x4C30 << true << true << false;
    QTest::newRow("dongle, one vendor node") << "dongle" << "Wireless" << "85%" << "1.03" << "1.20" << 0x4C30
                                             << true << true << true;
    // With cable and dongle both present the cable wins: the product opened is the wired row's
    // 0x4C32 and the battery reads "Charging". The dongle still counts, as its firmware is shown
    // and pairing stays enabled.
    QTest::newRow("both") << "both" << "Wired" << "Charging" << "1.03" << "1.20" << 0x4C32 << true << true << false;
    // With no device yet, "Pair Dongle" keeps the enabled state the template gives it.
    QTest::newRow("none") << "none" << "N/A" << "" << "" << "" << 0 << false << true << false;
}

void StartupTest::ShowsEachScenario() {
    QFETCH(QString, scenario);
    QFETCH(bool, oneVendorNode);
    Harness harness(scenario.toStdString(),
                    oneVendorNode ? sim::InterfaceLayout::Shared : sim::InterfaceLayout::Separate);
    // QVERIFY and QCOMPARE return from the function they stand in when they fail, so nothing below
    // runs on a window that never started.
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillmark Kestrova 4k Configuration Tool"));
    QCOMPARE(window.Text(MainWindow::kSoftwareVersionTextId), QStringLiteral("1.03"));
    // QTEST compares with the named column of the current row, which is why only the columns that
    // shape the harness are fetched above.
    QTEST(window.Text(MainWindow::kConnectionTextId), "connection");
    QTEST(window.Text(MainWindow::kBatteryTextId), "battery");
    QTEST(window.Text(MainWindow::kMouseFirmwareTextId), "mouseFirmware");
    QTEST(window.Text(MainWindow::kDongleFirmwareTextId), "dongleFirmware");
    QTEST(static_cast<int>(harness.State().openProduct), "openProduct");
    QTEST(window.Control(MainWindow::kFactoryResetId)->isEnabled(), "controlsEnabled");
    QTEST(window.BasicPage()->Control(1029)->isEnabled(), "controlsEnabled");
    QTEST(window.PairPage()->PairButton()->isEnabled(), "pairEnabled");
    QVERIFY(!window.Control(MainWindow::kApplyId)->isEnabled());
    QCOMPARE(window.SelectedTab(), static_cast<int>(MainWindow::kBasicTab));
    QVERIFY(window.BasicPage()->isVisible());
}

// The dongle answers while its mouse does not, so the dongle's firmware is known although the
// connection reads N/A and no device counts as open. In this state the window goes to the pairing
// page by itself, with the focus already on its button.
void StartupTest::SleepingMouseBringsUpPairingUntilItMoves() {
    Harness harness("dongle-asleep");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    QCOMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    QCOMPARE(window.Text(MainWindow::kDongleFirmwareTextId), QStringLiteral("1.20"));
    QCOMPARE(window.SelectedTab(), static_cast<int>(MainWindow::kPairingTab));
    QVERIFY(window.PairPage()->isVisible());
    QVERIFY(!window.BasicPage()->isVisible());
    QVERIFY(window.PairPage()->PairButton()->hasFocus());
    QVERIFY(!window.Control(MainWindow::kFactoryResetId)->isEnabled());
    QCOMPARE(harness.State().openDevice, ConnectionKind::None);

    // The mouse moves: its input through the dongle finds it and brings it into use.
    window.OnRawMouseInput(QStringLiteral("0003:5A17:4C30.0003"));
    // Nothing waits between the input and these checks, so OnRawMouseInput must have found the
    // mouse, opened it and gone back to the Basic page by the time it returns.
    QCOMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("Wireless"));
    QCOMPARE(window.SelectedTab(), static_cast<int>(MainWindow::kBasicTab));
    QVERIFY(window.BasicPage()->isVisible());
    QVERIFY(window.Control(MainWindow::kFactoryResetId)->isEnabled());
    QCOMPARE(harness.State().openDevice, ConnectionKind::Wireless);
}

// Unlike a sleeping mouse, a foreign one does not bring up the pairing page: the window stays on
// Basic, and the click on another tab must leave it there.
void StartupTest::ForeignMouseLocksEverything() {
    Harness harness("foreign");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    QCOMPARE(window.LinkState(), MainWindow::kLinkForeignMouse);
    QCOMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    QVERIFY(!window.Control(MainWindow::kFactoryResetId)->isEnabled());
    QCOMPARE(harness.State().openDevice, ConnectionKind::None);
    harness.ClickTab(MainWindow::kPowerTab);
    QCOMPARE(window.SelectedTab(), static_cast<int>(MainWindow::kBasicTab));
}

void StartupTest::TabsChangeOnlyWithAUsableMouse() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    // Neighbours in this list differ, so each click has to change the page. The inner loop then
    // checks every page, not just the chosen one, because a page left visible under the new one
    // would not show in SelectedTab.
    for (int tab : {2, 4, 1, 3, 0}) {
        harness.ClickTab(tab);
        QCOMPARE(window.SelectedTab(), tab);
        for (int other = 0; other < MainWindow::kTabCount; ++other) {
            QCOMPARE(window.Page(other)->isVisible(), other == tab);
        }
    }
}

void StartupTest::AltPShowsPairingAndTheTabsStayLocked() {
    Harness harness("none");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    harness.ClickTab(MainWindow::kButtonTab);
    QCOMPARE(window.SelectedTab(), static_cast<int>(MainWindow::kBasicTab));
    // Alt+P gets past the lock that has just refused the click on a tab. The lock itself stays:
    // the click on Basic below is refused too, so the pairing page remains.
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(window.SelectedTab(), static_cast<int>(MainWindow::kPairingTab));
    QVERIFY(window.PairPage()->isVisible());
    QVERIFY(!window.BasicPage()->isVisible());
    harness.ClickTab(MainWindow::kBasicTab);
    QCOMPARE(window.SelectedTab(), static_cast<int>(MainWindow::kPairingTab));

    // With a usable mouse, Alt+P from another page still leaves exactly one page shown.
    Harness wired("wired");
    QVERIFY(wired.Start());
    wired.ClickTab(MainWindow::kButtonTab);
    QTest::keyClick(&wired.Window(), Qt::Key_P, Qt::AltModifier);
    for (int tab = 0; tab < MainWindow::kTabCount; ++tab) {
        QCOMPARE(wired.Window().Page(tab)->isVisible(), tab == MainWindow::kPairingTab);
    }
}

// Enter is tried from an edit field, from the window itself and from a focused button, because a
// QDialog by default turns Enter into a press of its default button. Key_Return is the main key
// and Key_Enter the one on the keypad, and both have to be harmless.
void StartupTest::EnterNeverClosesEscapeDoes() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    QWidget* edit = window.BasicPage()->Control(1020);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Enter);
    window.Control(MainWindow::kFactoryResetId)->setFocus();
    QTest::keyClick(window.Control(MainWindow::kFactoryResetId), Qt::Key_Return);
    QVERIFY(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), static_cast<int>(QDialog::Rejected));
}

void StartupTest::RefusesToStartWhileTheUpdaterRuns() {
    Harness harness("wired");
    harness.updaterRunning = true;
    QVERIFY(!harness.Start());
    // Comparing the whole list also proves that no second message came up. The two checks after it
    // show that the refusal comes before the mouse is touched: no connection is open and no frame
    // was recorded.
    QCOMPARE(harness.messages,
             QStringList{QStringLiteral("The 4K dongle is being updated. Please wait until the update is complete "
                                        "before opening the Configuration Tool.")});
    QCOMPARE(harness.sim.OpenConnections(sim::Device::Mouse), 0);
    QVERIFY(harness.sim.TakeFrames(sim::Device::Mouse).empty());
}

void StartupTest::AFailedHotplugMonitorIsReportedAndTheToolGoesOn() {
    // Declared before the harness, which keeps a pointer to it, so that it is destroyed after the
    // harness.
    struct FailedMonitor : HotplugSource {
        bool Valid() const override { return false; }
    } failed;
    Harness harness("wired");
    harness.hotplug = &failed;
    QVERIFY(harness.Start());
    QCOMPARE(harness.messages, QStringList{QStringLiteral("The tool cannot follow plugging: the system's device monitor (udev) did not start. Plug the mouse or dongle in before starting the tool; the rest works.")});
    QCOMPARE(harness.Window().Text(MainWindow::kConnectionTextId), QStringLiteral("Wired"));
}

namespace {

// The notice lies inside the Info frame, below its top line, clear of every other
// control, and shows its whole text.
QString NoticeMisfit(const Harness& harness) {
    // Gives an empty string when the notice fits, otherwise a description of the misfit for the
    // failure message. The checks go from the outside in: place in the frame, overlap with
    // neighbours, height of the wrapped text, then the width of each line.
    const QWidget& window = harness.Window();
    const auto* notice = harness.Get<QLabel>(MainWindow::kNoticeTextId);
    const QGroupBox* info = nullptr;
    for (const QGroupBox* group : window.findChildren<QGroupBox*>()) {
        if (group->title() == QLatin1String("Info")) {
            info = group;
        }
    }
    if (info == nullptr) {
        return QStringLiteral("no Info frame");
    }
    // The option is filled by hand because QGroupBox keeps its own initStyleOption protected. The
    // title has to be set, as the style leaves room for it above the contents.
    QStyleOptionGroupBox option;
    option.initFrom(info);
    option.text = info->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // The style answers in the box's own coordinates, while the notice's geometry is in its
    // parent's. Moving the rectangle by the box's position makes them comparable: contents at
    // (8,20) in a box at (10,300) become (18,320).
    const QRect frame = info->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, info)
                            .translated(info->pos());
    // Notices longer than their room scroll in an area of their own at their place.
    const QWidget* shown = notice;
    // A QScrollArea holds its widget inside a viewport, so the area is the notice's grandparent.
    // For a notice that stands directly on the page the cast gives null and the notice itself is
    // measured.
    if (auto* area = qobject_cast<const QScrollArea*>(notice->parentWidget()->parentWidget())) {
        shown = area;
    }
    const QRect place = shown->geometry();
    if (!frame.contains(place)) {
        return QStringLiteral("the notice (%1,%2 %3x%4) leaves the frame (%5,%6 %7x%8)").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height()).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    }
    // The Info box is left out because it is a sibling that surrounds the notice by design, not
    // its parent. Hidden siblings do not count, since they cover nothing.
    for (const QWidget* other : shown->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != shown && other != info && other->isVisible() && other->geometry().intersects(place)) {
            return QStringLiteral("the notice overlaps ") + other->metaObject()->className() + QLatin1Char(' ') +
                   other->objectName();
        }
    }
    int width = notice->contentsRect().width();
    // Of a notice wider than its area, what the area shows unless it scrolls sideways.
    if (auto* area = qobject_cast<const QScrollArea*>(shown); area != nullptr && !area->horizontalScrollBar()->isVisibleTo(area)) {
        // Takes the notice's own margins off the viewport's width. With a viewport of 300 and a
        // notice 420 wide whose contents are 412, the margins are 8 and the visible width is
        // min(412, 300 - 8) = 292. If the sideways bar is shown, all 412 can be reached and count.
        width = std::min(width, area->viewport()->width() - (notice->width() - notice->contentsRect().width()));
    }
    if (notice->heightForWidth(width) > notice->contentsRect().height()) {
        return QStringLiteral("the text needs %1 pixels of height, it has %2")
            .arg(notice->heightForWidth(width))
            .arg(notice->contentsRect().height());
    }
    // Laid out at the notice's width, as it wraps, no line runs past its edge.
    QString text = notice->text();
    // QTextLayout lays out a single paragraph and breaks lines at the Unicode line separator, not
    // at a newline. One character replaces one, so the positions used for the message below still
    // match the text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, notice->font());
    QTextOption wrapped;
    // WordWrap breaks only between words, so a word longer than the line keeps its full natural
    // width and is caught below. A mode that breaks anywhere would hide it.
    wrapped.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrapped);
    QString cut;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line needs its width before the next one is created, because the width decides how
        // much text the line takes. createLine gives an invalid line once the text is used up.
        // Only the first line that is too wide is reported.
        line.setLineWidth(width);
        if (cut.isEmpty() && line.naturalTextWidth() > width) {
            cut = QStringLiteral("\"%1\" is wider than the notice").arg(text.mid(line.textStart(), line.textLength()));
        }
    }
    layout.endLayout();
    return cut;
}

}  // namespace

void StartupTest::AMouseThisUserMayNotOpenIsNamed_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("installedRule");
    QTest::addColumn<QString>("says");
    // The whole commands, as kestrova-ctl gives them.
    const QString install = QString::fromLatin1(kUdevRuleInstallCommands);
    // The %1 stays open here and each row fills it with the device it unplugs, as the advice has
    // to name the mouse or the dongle.
    const QString replug = QStringLiteral("The udev rule 70-kestrova-config.rules is installed in /usr/lib/udev/rules.d: "
                                          "unplug the %1 and plug it in again, or log in again.");
    QTest::newRow("mouse, built from source") << "wired" << QString() << install;
    QTest::newRow("mouse, from the package")
        << "wired" << QStringLiteral("/usr/lib/udev/rules.d/70-kestrova-config.rules") << replug.arg("mouse");
    QTest::newRow("dongle, from the package")
        << "dongle" << QStringLiteral("/usr/lib/udev/rules.d/70-kestrova-config.rules") << replug.arg("dongle");
}

void StartupTest::AMouseThisUserMayNotOpenIsNamed() {
    QFETCH(QString, scenario);
    QFETCH(QString, installedRule);
    QFETCH(QString, says);
    const auto notice = [](const Harness& harness) { return harness.Window().Text(MainWindow::kNoticeTextId); };
    const bool wired = scenario == QLatin1String("wired");
    const sim::Device device = wired ? sim::Device::Mouse : sim::Device::Dongle;
    Harness harness(scenario.toStdString());
    // The rule's place and the open error are set before Start, which makes the first attempt to
    // open the device. An empty path stands for a rule that is not installed.
    harness.installedUdevRule = installedRule.toStdString();
    harness.sim.SetCommandInterfaceOpenError(device, EACCES);
    QVERIFY(harness.Start());
    QCOMPARE(harness.Window().Text(MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    QVERIFY(notice(harness).startsWith(QStringLiteral("The %1 is plugged in, but this user may not open it.")
                                           .arg(wired ? "mouse" : "dongle")));
    QVERIFY2(notice(harness).contains(says), qPrintable(notice(harness)));
    const QString misfit = NoticeMisfit(harness);
    QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
    // A word no line can break, wider than the notice, scrolls sideways, whole.
    const QString longWord = QStringLiteral("/home/") + QString(120, QLatin1Char('x'));
    harness.Window().SetNotice(MainWindow::Notice::HidLog, longWord);
    // The area may settle its size and scroll bar only after events have run, so the fit is given
    // up to a second. The QCOMPARE after it repeats the check because its failure prints the
    // misfit itself.
    TRY_VERIFY_WITH_TIMEOUT(NoticeMisfit(harness).isEmpty(), 1000);
    QCOMPARE(NoticeMisfit(harness), QString());
    // Takes the long text away again, so that the checks for an empty notice below depend on the
    // permission notice alone.
    harness.Window().SetNotice(MainWindow::Notice::HidLog, QString());

    // Unplugged, there is nothing to name; plugged with the rule in place, it connects.
    harness.sim.Unplug(device);
    QCOMPARE(notice(harness), QString());
    harness.sim.Plug(device);
    // Plugged in while opening is still refused, the notice has to come back. The error is then
    // cleared while the device is out, so the last Plug is the first attempt that can succeed.
    QVERIFY(!notice(harness).isEmpty());
    harness.sim.Unplug(device);
    harness.sim.SetCommandInterfaceOpenError(device, 0);
    harness.sim.Plug(device);
    QCOMPARE(harness.Window().Text(MainWindow::kConnectionTextId), wired ? QStringLiteral("Wired") : QStringLiteral("Wireless"));
    QCOMPARE(notice(harness), QString());
}

void StartupTest::TheWindowWaitsForAnotherProgramUsingTheMouse() {
    Harness harness("wired");
    bool otherDone = false;
    // Stands in for the device lock and is asked again at each retry, so setting otherDone lets
    // the next retry through.
    harness.tryLockDevice = [&otherDone] { return otherDone; };
    QVERIFY(harness.Start());
    // The window is there, says why it waits once the wait is more than a moment, and has
    // not touched the mouse.
    QCOMPARE(harness.Window().Text(MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    harness.Advance(280);
    QCOMPARE(harness.Window().Text(MainWindow::kNoticeTextId), QString());
    // 280 + 20 = 300 ms after the start the notice appears, and at 280 it must still be empty, so
    // a short wait passes unmentioned.
    harness.Advance(20);
    QVERIFY(harness.Window().Text(MainWindow::kNoticeTextId).contains(QStringLiteral("kestrova-ctl")));
    QCOMPARE(harness.sim.OpenConnections(sim::Device::Mouse), 0);
    // Plugging meanwhile is left to the start-up exchange.
    harness.sim.Unplug(sim::Device::Mouse);
    harness.sim.Plug(sim::Device::Mouse);
    QCOMPARE(harness.sim.OpenConnections(sim::Device::Mouse), 0);
    // It tries again every 200 ms now.
    otherDone = true;
    // The last try was at 300 ms, so the next is due at 500. After 199 ms more the window must
    // still be waiting, and the one further millisecond brings the try that connects it.
    harness.Advance(199);
    QCOMPARE(harness.Window().Text(MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    harness.Advance(1);
    TRY_COMPARE(harness.Window().Text(MainWindow::kConnectionTextId), QStringLiteral("Wired"));
    QCOMPARE(harness.Window().Text(MainWindow::kNoticeTextId), QString());
    // The exact list shows that the start-up exchange ran once, although the mouse was replugged
    // during the wait.
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"0e", "b4", "12"}));
}

// EBUSY in place of EACCES: the notice about permissions depends on the kind of error, not on the
// mere failure to open.
void StartupTest::AnotherFailureToOpenIsNoPermissionProblem() {
    Harness busy("dongle");
    busy.sim.SetCommandInterfaceOpenError(sim::Device::Dongle, EBUSY);
    QVERIFY(busy.Start());
    QCOMPARE(busy.Window().Text(MainWindow::kNoticeTextId), QString());
}

void StartupTest::AHidLogThatFailsIsReportedInTheStatusBand() {
    // The log outlives the window, whose reader threads write to it until they stop.
    HidLog log("/dev/full");
    // The optional solves an order problem: the backend needs harness.sim, so it can be built only
    // after the harness, yet it has to be destroyed after it. Declared here and filled below, it
    // is both.
    std::optional<LoggingBackend> logging;
    Harness harness("wired");
    logging.emplace(harness.sim, log);
    harness.backend = &*logging;
    // Connects the log to the window as soon as the window exists, so that failures from the first
    // exchange on can reach the notice.
    harness.whenCreated = [&log](MainWindow& window) { ReportHidLogFailures(log, window); };
    QVERIFY(harness.Start());
    TRY_VERIFY(harness.Window().Text(MainWindow::kNoticeTextId).contains(QStringLiteral("/dev/full")));
    QCOMPARE(harness.Window().Text(MainWindow::kConnectionTextId), QStringLiteral("Wired"));
    harness.Close();
}

// The window can be made smaller, down to a size where Configurations and APPLY still
// stand whole at its edges (the content scrolls above them), and no larger than all of
// its content.
void StartupTest::TheWindowResizesWithApplyInSight() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    const QSize designed = window.size();
    // Larger than all it shows, it shows nothing more.
    const QSize content(window.Canvas()->width(),
                        window.Canvas()->height() + window.Control(MainWindow::kApplyId)->parentWidget()->height());
    window.resize(3000, 3000);
    QCOMPARE(window.size(), content.expandedTo(designed));
    for (const QSize& asked : {QSize(600, 500), QSize(10, 10)}) {
        window.resize(asked);
        // A size below the minimum is raised to it, so the limit is the larger of the two: asked
        // for 10 with a minimum of 400, the width may be 400 but no more.
        QVERIFY(window.width() <= std::max(asked.width(), window.minimumWidth()));
        QVERIFY(window.height() <= std::max(asked.height(), window.minimumHeight()));
        QVERIFY(window.width() < designed.width() && window.height() < designed.height());
        for (int id : {MainWindow::kApplyId, MainWindow::kConfigurationsId, MainWindow::kFactoryResetId}) {
            QWidget* button = window.Control(id);
            const QRect where(button->mapTo(&window, QPoint(0, 0)), button->size());
            QVERIFY2(window.rect().contains(where), qPrintable(QStringLiteral("%1 at %2x%3 is cut").arg(id).arg(window.width()).arg(window.height())));
            // Lying inside the window is not enough, as another widget could cover the button.
            // childAt names the widget on top at the button's centre, and that has to be the
            // button itself.
            QCOMPARE(window.childAt(where.center()), button);
        }
    }
    for (int id : {MainWindow::kUndoId, MainWindow::kFactoryResetId}) {
        QVERIFY(window.Canvas()->rect().contains(window.Control(id)->geometry()));
    }
}

// Without its lock file the device lock keeps no other program of the user's off the
// mouse: the window says so instead of going on as if it held it.
void StartupTest::ALockFileThatCannotBeMadeIsSaid() {
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Puts a symbolic link with the lock file's name into the runtime directory, pointing at a
    // file that does not exist. The last check of the test makes sure that nothing was created
    // through the link.
    QVERIFY(QFile::link(runtime.filePath(QStringLiteral("elsewhere")),
                        runtime.filePath(QStringLiteral("kestrova-config.device.lock"))));
    Harness harness("wired");
    DeviceLock lock;
    // Uses the real DeviceLock here, where other tests use a plain flag or counter, so both the
    // failure and the text from Problem come from the lock's own code.
    harness.tryLockDevice = [&lock, &harness] { return lock.TryAcquire(harness.sim); };
    harness.deviceLockProblem = [&lock] { return lock.Problem(); };
    QVERIFY(harness.Start());
    const QString notice = harness.Window().Text(MainWindow::kNoticeTextId);
    // Put back before the checks below, because a failing check returns at once and would leave
    // later tests with this directory.
    qputenv("XDG_RUNTIME_DIR", saved);
    QVERIFY2(notice.contains(QStringLiteral("kestrova-config.device.lock")) &&
                 notice.contains(QStringLiteral("kestrova-ctl is not kept off the mouse")),
             qPrintable(notice));
    // The missing lock file is only reported: the tool still connects to the mouse.
    QCOMPARE(harness.Window().Text(MainWindow::kConnectionTextId), QStringLiteral("Wired"));
    QVERIFY(!QFile::exists(runtime.filePath(QStringLiteral("elsewhere"))));
}

// The service lets the mouse go moments after the window takes the bus name: the window
// waits those moments without a word; another program that holds it longer is said.
void StartupTest::AMouseLetGoAtOnceIsNoWait_data() {
    QTest::addColumn<int>("refusals");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<bool>("said");
    QTest::newRow("let go at once") << 2 << 0 << false;
    QTest::newRow("held for a second") << 1 << 1000 << true;
}

void StartupTest::AMouseLetGoAtOnceIsNoWait() {
    QFETCH(int, refusals);
    QFETCH(int, heldMs);
    QFETCH(bool, said);
    Harness harness("wired");
    const std::uint64_t since = harness.clock.NowMs();
    int asked = 0;
    harness.tryLockDevice = [&] {
        // The counter goes up on each call, and both conditions have to hold. With 2 refusals and
        // 0 ms the third call succeeds; with 1 refusal and 1000 ms the calls fail until a full
        // second has passed on the test's clock, however many there are.
        return ++asked > refusals && harness.clock.NowMs() - since >= static_cast<std::uint64_t>(heldMs);
    };
    QVERIFY(harness.Start());
    // Time passes on the test's clock in steps shorter than the window's first retries.
    bool waitSaid = false;
    // At most 300 steps of 10 ms, so a window that never connects ends the loop after 3000 ms and
    // fails the comparison below instead of hanging.
    for (int step = 0; step < 300 && harness.Window().Text(MainWindow::kConnectionTextId) != QStringLiteral("Wired");
         ++step) {
        // Sampled before each step and remembered, because the notice is gone again once the mouse
        // is connected, as the last check requires.
        waitSaid = waitSaid || harness.Window().Text(MainWindow::kNoticeTextId).contains(QStringLiteral("waiting"));
        harness.Advance(10);
    }
    QCOMPARE(harness.Window().Text(MainWindow::kConnectionTextId), QStringLiteral("Wired"));
    QCOMPARE(waitSaid, said);
    QVERIFY(!harness.Window().Text(MainWindow::kNoticeTextId).contains(QStringLiteral("waiting")));
}

QTEST_MAIN(StartupTest)

}  // namespace startup_test
#include "startup_test.moc"
