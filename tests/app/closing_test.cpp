// How the window ends: a quit request closes whatever is open over it as cancelled and
// writes nothing; Escape and the close box ask first while changes wait for APPLY.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialog/message_box.h"
#include "device/protocol/command_table.h"
#include "device/protocol/settings.h"
#include "harness.h"
#include "pages/button_mapping_page.h"
#include "pages/pairing_page.h"
#include "pages/basic_settings_page.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace closing_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Runs `act` once `open` says that what it waits for is open.
void WhenOpen(std::function<bool()> open, std::function<void()> act) {
    // Looks again every 10 ms until `open` holds. It must be started before the call that opens
    // the menu or dialog: that call blocks in an event loop of its own, and this timer fires
    // inside it. Both functions are captured by value, since WhenOpen has returned long before the
    // timer fires.
    QTimer::singleShot(10, [open, act] {
        if (open()) {
            act();
        } else {
            WhenOpen(open, act);
        }
    });
}

bool ApplyEnabled(const Harness& harness) {
    return harness.Window().Control(MainWindow::kApplyId)->isEnabled();
}

}  // namespace

// Qt Test pairs each slot ending in _data with the test of the same name and runs that test once
// for each row.
class ClosingTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void AQuitClosesWhatIsOpenAsCancelled_data();
    void AQuitClosesWhatIsOpenAsCancelled();
    void ClosingWithUnappliedChangesAsksFirst_data();
    void ClosingWithUnappliedChangesAsksFirst();
    void NothingPendingClosesWithoutAsking();
};

// Qt Test calls this after every row, also when a failed QVERIFY left the test early. The handlers
// capture locals of the test by reference, so none may stay installed once it has returned.
void ClosingTest::cleanup() {
    dialog::SetCloseQuestionHandler({});
}

void ClosingTest::AQuitClosesWhatIsOpenAsCancelled_data() {
    // The test branches on this text: "menu" and "message box" have branches of their own, "fixed
    // cpi" selects the CPI path in the last one, and any other value there chooses KEYBOARD KEY.
    QTest::addColumn<QString>("open");
    QTest::newRow("a button's menu") << "menu";
    QTest::newRow("the key capture dialog") << "keyboard key";
    QTest::newRow("the fixed CPI dialog, values typed") << "fixed cpi";
    QTest::newRow("a message box") << "message box";
}

void ClosingTest::AQuitClosesWhatIsOpenAsCancelled() {
    QFETCH(QString, open);
    Harness harness("both");  // with the dongle, Pair Dongle can be pressed
    QVERIFY(harness.StartOnTab(MainWindow::kButtonTab));
    // A copy, since Wanted() gives access to the live settings and the comparison at the end needs
    // them as they were.
    const SettingsRecord before = harness.Wanted();
    QPushButton* row = harness.Window().ButtonPage()->Get<QPushButton>(ButtonMappingPage::kFirstActionButtonId);
    bool ended = false;
    // Holds references to the test's locals. That works because it runs while the click or load
    // below is still blocked, so the locals are alive.
    const auto quit = [&] {
        harness.Window().EndForQuit();
        ended = true;
    };
    if (open == QLatin1String("menu")) {
        WhenOpen([] { return QApplication::activePopupWidget() != nullptr; }, quit);
        harness.Click(row);
    } else if (open == QLatin1String("message box")) {
        dialog::SetMessageBoxHandler({});  // the real box
        WhenOpen([] { return QApplication::activeModalWidget() != nullptr; }, quit);
        harness.Window().LoadConfiguration(QStringLiteral("Nowhere"));  // says it cannot be loaded
    } else {
        // Choose the menu item; the dialog it opens gets values, then the quit comes.
        WhenOpen([] { return QApplication::activeModalWidget() != nullptr; }, [&] {
            // Serves both dialogs: where there are no line edits the loop does nothing. The typed
            // values are never confirmed, so they must not reach the settings.
            for (QLineEdit* edit : QApplication::activeModalWidget()->findChildren<QLineEdit*>()) {
                Harness::TypeInto(edit, QStringLiteral("1200"));
            }
            QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_A);
            quit();
        });
        // Set up before the click, which opens the menu and does not return until everything is
        // closed. The list is a path through the menu: CPI, then FIXED CPI inside it.
        Harness::ChooseFromNextMenu(open == QLatin1String("fixed cpi")
                                        ? QStringList{QStringLiteral("CPI"), QStringLiteral("FIXED CPI")}
                                        : QStringList{QStringLiteral("KEYBOARD KEY")});
        harness.Click(row);
    }
    // The click returned: the menu, dialog or box closed, and the window with them.
    QVERIFY(ended);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QVERIFY(!harness.Window().isVisible());
    // Three places a cancelled edit could leak to: the settings the pages hold, the commands sent,
    // and the block in the mouse.
    QVERIFY(!SettingsDiffer(harness.Wanted(), before));
    QVERIFY(harness.Commands(sim::Device::Mouse).isEmpty());
    QCOMPARE(harness.sim.MouseBlock(), FactoryBlockWith({}));
    // Nothing more is asked on the way out.
    bool asked = false;
    // Installed only now, so it records just the second close below, on a window that has already
    // ended.
    dialog::SetCloseQuestionHandler([&](QWidget*) {
        asked = true;
        return dialog::CloseChoice::GoBack;
    });
    harness.Window().close();
    QVERIFY(!asked);
}

void ClosingTest::ClosingWithUnappliedChangesAsksFirst_data() {
    // The enum travels as an int, which Qt Test can store as it is; the handler casts it back.
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("commands");
    const auto apply = static_cast<int>(dialog::CloseChoice::Apply);
    const auto discard = static_cast<int>(dialog::CloseChoice::Discard);
    const auto back = static_cast<int>(dialog::CloseChoice::GoBack);
    QTest::newRow("Escape, apply") << apply << false << true << true << QStringList{"14"};
    QTest::newRow("close box, apply") << apply << false << false << true << QStringList{"14"};
    // The command is still expected here: the mouse received it and then refused it, so the window
    // stays open.
    QTest::newRow("apply, refused by the mouse") << apply << true << true << false << QStringList{"14"};
    QTest::newRow("Escape, discard") << discard << false << true << true << QStringList{};
    QTest::newRow("close box, go back") << back << false << false << false << QStringList{};
    QTest::newRow("Escape, go back") << back << false << true << false << QStringList{};
}

void ClosingTest::ClosingWithUnappliedChangesAsksFirst() {
    QFETCH(int, choice);
    QFETCH(bool, refused);
    QFETCH(bool, escape);
    QFETCH(bool, closed);
    QFETCH(QStringList, commands);
    Harness harness("wired");
    QVERIFY(harness.Start());
    harness.Click(AngleSnapping(harness));
    // Without a pending change there would be no question, and the rows would test nothing.
    QVERIFY(ApplyEnabled(harness));
    int asked = 0;
    dialog::SetCloseQuestionHandler([&](QWidget*) {
        ++asked;
        return static_cast<dialog::CloseChoice>(choice);
    });
    if (refused) {
        harness.sim.RejectNextCommand(sim::Device::Mouse, status::kUnknownCommand);
    }
    if (escape) {
        QTest::keyClick(&harness.Window(), Qt::Key_Escape);
    } else {
        harness.Window().close();
    }
    QCOMPARE(asked, 1);
    QCOMPARE(harness.Window().isVisible(), !closed);
    QCOMPARE(harness.Commands(sim::Device::Mouse), commands);
    // Only an accepted APPLY changes the mouse. In the refused row the choice matches but !refused
    // is false, so the block must equal the factory one; discard and go back expect the same.
    QCOMPARE(harness.sim.MouseBlock() != FactoryBlockWith({}), choice == static_cast<int>(dialog::CloseChoice::Apply) && !refused);
    // Whatever was not written is still there to apply.
    if (!closed) {
        QVERIFY(ApplyEnabled(harness));
        QVERIFY(AngleSnapping(harness)->isChecked());
    }
}

void ClosingTest::NothingPendingClosesWithoutAsking() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    bool asked = false;
    dialog::SetCloseQuestionHandler([&](QWidget*) {
        asked = true;
        // Go Back would keep the window open, so an unexpected question also fails the visibility
        // check.
        return dialog::CloseChoice::GoBack;
    });
    QTest::keyClick(&harness.Window(), Qt::Key_Escape);
    QVERIFY(!harness.Window().isVisible());
    QVERIFY(!asked);
}

QTEST_MAIN(ClosingTest)

}  // namespace closing_test
#include "closing_test.moc"
