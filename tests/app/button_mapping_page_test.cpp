// The Button Mapping page through its real widgets: each kind of menu choice, the
// rows' menus, the left-handed mode, loading, and APPLY to the simulated mouse.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "device/protocol/button_actions.h"
#include "device/protocol/settings.h"
#include "harness.h"
#include "pages/fixed_cpi_dialog.h"
#include "pages/key_capture_dialog.h"
#include "pages/button_mapping_page.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace button_mapping_page_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Byte offset of a button's entry in the settings block: entry 0 starts at byte 55 and each entry
// takes seven bytes, so entry 2 starts at 69 and entry 7 at 104. Within an entry the tests use
// byte 0 for the action type, byte 1 for its code and byte 6 for the click filter.
constexpr std::size_t EntryAt(std::size_t entry) {
    return 55 + entry * 7;
}

ButtonMappingPage* Page(const Harness& harness) {
    return harness.Window().ButtonPage();
}
// The rows' buttons have consecutive ids, so a row is found by adding its number, from 0 for the
// first row to 5 for the wheel's downward turn. These are rows on the page, not entries in the
// block.
QPushButton* RowButton(const Harness& harness, int row) {
    return Page(harness)->Get<QPushButton>(ButtonMappingPage::kFirstActionButtonId + row);
}
// Stands for "the wanted settings differ from the mouse's" in the tests below.
bool ApplyEnabled(const Harness& harness) {
    return harness.Window().Control(MainWindow::kApplyId)->isEnabled();
}
// The pick is armed before the click, because the click opens the menu and the choice has to be
// made while that menu is up. A path ends in the item to trigger, with its submenu's name before
// it if it has one.
void Choose(const Harness& harness, int row, const QStringList& path) {
    Harness::ChooseFromNextMenu(path);
    harness.Click(RowButton(harness, row));
}

// The texts of the CPI submenu, read while the row's menu is open.
QStringList CpiItems(const Harness& harness, int row) {
    // The timer fires once the click below has opened the menu. Its lambda holds a reference to
    // this local list, which is sound because the click comes back after the menu has closed.
    QStringList items;
    QTimer::singleShot(0, [&items] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* item : menu->actions()) {
            // Every item named CPI adds its entries, so a submenu or an entry added twice would
            // show up as a longer list.
            if (item->text() == QLatin1String("CPI")) {
                for (QAction* sub : item->menu()->actions()) items << sub->text();
            }
        }
        // Without this the menu would stay open and the click that opened it would not return.
        menu->close();
    });
    harness.Click(RowButton(harness, row));
    return items;
}

// What a choice should leave in a binding. The fields are plain ints to compare with the widened
// fields of ButtonBinding; the click filter has no place here because a choice must not touch it.
struct Entry {
    int type;
    int code;
    int param1;
    int param2;
};

}  // namespace

// Each test builds a Harness of its own, so no setting or open menu carries over and the tests can
// run in any order.
class ButtonMappingPageTest : public QObject {
    Q_OBJECT
private slots:
    void FactoryDefaultsShowTheirNames();
    // Qt Test pairs this with the slot of the same name without the suffix and runs that slot once
    // for each row added here.
    void AChoiceWritesOnlyItsRowsEntry_data();
    void AChoiceWritesOnlyItsRowsEntry();
    void WheelRowsOfferNoFixedCpi();
    void LeftHandedModeMovesTheFirstRow();
    void LoadsALeftHandedRecordAndUnknownActions();
    void ChoosingTheSameActionLeavesApplyOff();
    void DialogsCancelledChangeNothing();
    void TheChosenBindingsReachTheMouse();
    void AReportUnderTheMenuWaitsForIt();
};

void ButtonMappingPageTest::FactoryDefaultsShowTheirNames() {
    Harness harness("wired");
    QVERIFY(harness.StartOnTab(MainWindow::kButtonTab));
    const QStringList expected = {"RIGHT CLICK", "MIDDLE CLICK", "FORWARD", "BACK", "SCROLL UP", "SCROLL DOWN"};
    for (int row = 0; row < ButtonMappingPage::kRows; ++row) {
        QCOMPARE(RowButton(harness, row)->text(), expected[row]);
    }
    QVERIFY(!Page(harness)->Get<QCheckBox>(ButtonMappingPage::kLeftHandedId)->isChecked());
    QCOMPARE(Page(harness)->Get<QLabel>(ButtonMappingPage::kFirstRowLabelId)->text(), QStringLiteral("Right Button"));
}

void ButtonMappingPageTest::AChoiceWritesOnlyItsRowsEntry_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("path");
    // The entry is given apart from the row because they do not run in step: rows 0 to 5 edit
    // entries 1, 2, 4, 3, 6 and 7. Entry 0 is the left button, reached in left-handed mode, and
    // entry 5, the CPI button, has no row.
    QTest::addColumn<int>("entry");
    QTest::addColumn<Entry>("written");
    QTest::addColumn<QString>("caption");
    QTest::newRow("forward row: back") << 2 << QStringList{"MOUSE", "BACK"} << 4 << Entry{0x00, 0x08, 0, 0} << "BACK";
    QTest::newRow("back row: scroll up") << 3 << QStringList{"MOUSE", "SCROLL UP"} << 3 << Entry{0x01, 0x01, 0, 0}
                                         << "SCROLL UP";
    QTest::newRow("middle row: next") << 1 << QStringList{"MEDIA", "NEXT"} << 2 << Entry{0x20, 0xB5, 0, 0} << "NEXT";
    // Unlike NEXT, this action also needs param1, so it shows that a choice writes the parameters
    // as well as type and code.
    QTest::newRow("right row: browser") << 0 << QStringList{"MEDIA", "BROWSER"} << 1 << Entry{0x18, 0x96, 1, 0}
                                        << "BROWSER";
    QTest::newRow("wheel down: CPI loop") << 5 << QStringList{"CPI", "CPI LOOP"} << 7 << Entry{0x09, 0xF1, 0, 0}
                                          << "CPI LOOP";
    QTest::newRow("wheel up: disable") << 4 << QStringList{"DISABLE"} << 6 << Entry{0xFF, 0x00, 0, 0} << "DISABLE";
    // The test types 790 and 1610 into the dialog; 800 and 1600 are expected, so this row also
    // covers the adjustment of typed values.
    QTest::newRow("forward row: fixed CPI") << 2 << QStringList{"CPI", "FIXED CPI"} << 4
                                            << Entry{0x0C, 0x00, 800, 1600} << "X: 800, Y: 1600";
    // Nothing is typed for this row: 400 is what the dialog offers as it opens, and with the axes
    // linked one number in the caption serves for both.
    QTest::newRow("back row: fixed CPI, linked") << 3 << QStringList{"CPI", "FIXED CPI"} << 3
                                                 << Entry{0x0C, 0x00, 400, 400} << "CPI: 400";
    // The code 0x05 agrees with the USB HID modifier bits for left Ctrl (0x01) and left Alt
    // (0x04), and 0x3E with the HID usage of F5.
    QTest::newRow("middle row: keyboard key") << 1 << QStringList{"KEYBOARD KEY"} << 2 << Entry{0x02, 0x05, 0x3E, 0}
                                              << "CTRL+Alt+F5";
    QTest::newRow("wheel up: keyboard key") << 4 << QStringList{"KEYBOARD KEY"} << 6 << Entry{0x02, 0x05, 0x3E, 0}
                                            << "CTRL+Alt+F5";
}

void ButtonMappingPageTest::AChoiceWritesOnlyItsRowsEntry() {
    QFETCH(int, row);
    QFETCH(QStringList, path);
    QFETCH(int, entry);
    QFETCH(Entry, written);
    Harness harness("wired");
    QVERIFY(harness.StartOnTab(MainWindow::kButtonTab));
    // A copy taken before the choice, so the later comparison is with the settings as loaded.
    const SettingsRecord before = harness.Wanted();
    // The dialog opens during the choice, so its handler has to be armed first. Unequal parameters
    // select the handler that types values; a fixed CPI row with equal ones just presses OK, so it
    // must expect the dialog's opening values.
    if (path.last() == QLatin1String("FIXED CPI") && written.param1 != written.param2) {
        Harness::WhenDialogOpens([](QWidget* dialog) {
            auto* fixedCpi = static_cast<FixedCpiDialog*>(dialog);
            // The axes are separated before typing, as X and Y are to end up different.
            QTest::mouseClick(fixedCpi->Control(FixedCpiDialog::kSeparateXYId), Qt::LeftButton);
            Harness::TypeInto(static_cast<QLineEdit*>(fixedCpi->Control(FixedCpiDialog::kXEditId)), QStringLiteral("790"));
            Harness::TypeInto(static_cast<QLineEdit*>(fixedCpi->Control(FixedCpiDialog::kYEditId)), QStringLiteral("1610"));
            QTest::mouseClick(fixedCpi->Control(FixedCpiDialog::kOkId), Qt::LeftButton);
        });
    } else if (path.last() == QLatin1String("FIXED CPI")) {
        Harness::WhenDialogOpens([](QWidget* dialog) {
            QTest::mouseClick(static_cast<FixedCpiDialog*>(dialog)->Control(FixedCpiDialog::kOkId), Qt::LeftButton);
        });
    } else if (path.last() == QLatin1String("KEYBOARD KEY")) {
        Harness::WhenDialogOpens([](QWidget* dialog) {
            auto* keyboard = static_cast<KeyCaptureDialog*>(dialog);
            QTest::mouseClick(keyboard->Control(KeyCaptureDialog::kCtrlId), Qt::LeftButton);
            QTest::mouseClick(keyboard->Control(KeyCaptureDialog::kAltId), Qt::LeftButton);
            // The key goes to the Alt control, the last one clicked, so the dialog must capture it
            // although a child widget receives it.
            QTest::keyClick(keyboard->Control(KeyCaptureDialog::kAltId), Qt::Key_F5);
            QTest::mouseClick(keyboard->Control(KeyCaptureDialog::kOkId), Qt::LeftButton);
        });
    }
    Choose(harness, row, path);
    // QTEST reads the caption column itself, which is why it is not fetched above.
    QTEST(RowButton(harness, row)->text(), "caption");
    for (int other = 0; other < static_cast<int>(kButtonCount); ++other) {
        const ButtonBinding& now = harness.Wanted().buttons[other];
        const ButtonBinding& was = before.buttons[other];
        // Checked for the changed entry too: a new action keeps the button's click filter.
        QCOMPARE(now.clickFilter, was.clickFilter);
        if (other != entry) {
            QVERIFY2(SameAction(now, was), qPrintable(QString::number(other)));
        }
    }
    const ButtonBinding& changed = harness.Wanted().buttons[entry];
    // The casts give both sides of QCOMPARE the same type and make a failure print numbers.
    QCOMPARE(int(changed.actionType), written.type);
    QCOMPARE(int(changed.actionCode), written.code);
    QCOMPARE(int(changed.param1), written.param1);
    QCOMPARE(int(changed.param2), written.param2);
    QVERIFY(ApplyEnabled(harness));
}

// The wheel rows are read between two ordinary ones, so the last check also shows that FIXED CPI
// is back after a menu that left it out.
void ButtonMappingPageTest::WheelRowsOfferNoFixedCpi() {
    Harness harness("wired");
    QVERIFY(harness.StartOnTab(MainWindow::kButtonTab));
    const QStringList both = {"CPI LOOP", "FIXED CPI"};
    QCOMPARE(CpiItems(harness, 0), both);
    QCOMPARE(CpiItems(harness, 0), both);  // never twice
    QCOMPARE(CpiItems(harness, 4), QStringList{"CPI LOOP"});
    QCOMPARE(CpiItems(harness, 5), QStringList{"CPI LOOP"});
    QCOMPARE(CpiItems(harness, 3), both);
}

void ButtonMappingPageTest::LeftHandedModeMovesTheFirstRow() {
    Harness harness("wired");
    // Two different filters, 5 on the left button and 9 on the right, make it visible which of
    // them moves.
    QVERIFY(harness.StartOnTab(MainWindow::kButtonTab, {{EntryAt(0) + 6, 5}, {EntryAt(1) + 6, 9}}));
    QWidget* box = Page(harness)->Control(ButtonMappingPage::kLeftHandedId);
    harness.Click(box);
    QCOMPARE(Page(harness)->Get<QLabel>(ButtonMappingPage::kFirstRowLabelId)->text(), QStringLiteral("Left Button"));
    // The caption stays although the label changes: the row has moved to entry 0, which now holds
    // the right click.
    QCOMPARE(RowButton(harness, 0)->text(), QStringLiteral("RIGHT CLICK"));
    QCOMPARE(int(harness.Wanted().buttons[0].actionCode), 0x02);
    QCOMPARE(int(harness.Wanted().buttons[1].actionCode), 0x01);
    QCOMPARE(int(harness.Wanted().buttons[0].clickFilter), 9);  // exchanged
    QCOMPARE(int(harness.Wanted().buttons[1].clickFilter), 5);
    QVERIFY(ApplyEnabled(harness));

    // The first row now edits the left button.
    Choose(harness, 0, {"MEDIA", "MUTE"});
    QCOMPARE(int(harness.Wanted().buttons[0].actionType), 0x20);
    QCOMPARE(int(harness.Wanted().buttons[1].actionCode), 0x01);

    harness.Click(box);
    QCOMPARE(Page(harness)->Get<QLabel>(ButtonMappingPage::kFirstRowLabelId)->text(), QStringLiteral("Right Button"));
    // MUTE follows the first row from entry 0 to entry 1 and takes its filter 9 along. Entry 0
    // gets the left click back but keeps its own 9, so the 5 that entry 1 held is gone.
    QCOMPARE(int(harness.Wanted().buttons[1].actionType), 0x20);
    QCOMPARE(int(harness.Wanted().buttons[0].actionCode), 0x01);
    QCOMPARE(int(harness.Wanted().buttons[0].actionType), 0x00);
    QCOMPARE(int(harness.Wanted().buttons[1].clickFilter), 9);  // copied, not exchanged
    QCOMPARE(int(harness.Wanted().buttons[0].clickFilter), 9);
}

void ButtonMappingPageTest::LoadsALeftHandedRecordAndUnknownActions() {
    Harness harness("wired");
    // Each pair is an offset in the block and the byte put there before the page loads it.
    QVERIFY(harness.StartOnTab(MainWindow::kButtonTab,
                               {{EntryAt(0), 0x20}, {EntryAt(0) + 1, 0xE2},                          // left: MUTE
                                {EntryAt(1), 0x00}, {EntryAt(1) + 1, 0x01}, {EntryAt(1) + 2, 0x33},  // right: left click
                                {EntryAt(2), 0x00}, {EntryAt(2) + 1, 0x20},                          // unknown bit
                                {EntryAt(4), 0x05},                                                  // unknown kind
                                {EntryAt(5), 0x20}, {EntryAt(5) + 1, 0xB5}}));                        // CPI button
    // The box is ticked although the left button holds MUTE rather than a right click, and
    // although the right button's left click carries a stray 0x33 in its first parameter byte.
    QVERIFY(Page(harness)->Get<QCheckBox>(ButtonMappingPage::kLeftHandedId)->isChecked());
    QCOMPARE(Page(harness)->Get<QLabel>(ButtonMappingPage::kFirstRowLabelId)->text(), QStringLiteral("Left Button"));
    QCOMPARE(RowButton(harness, 0)->text(), QStringLiteral("MUTE"));
    QCOMPARE(RowButton(harness, 1)->text(), QStringLiteral("MIDDLE CLICK"));  // the template's, kept
    QCOMPARE(RowButton(harness, 2)->text(), QStringLiteral("FORWARD"));
    // Showing a known action in place of an unknown one does not count as a change of the user's.
    QVERIFY(!ApplyEnabled(harness));

    // Every choice leaves the CPI button's entry as the mouse holds it.
    Choose(harness, 1, {"DISABLE"});
    Choose(harness, 0, {"MOUSE", "LEFT CLICK"});
    QCOMPARE(int(harness.Wanted().buttons[5].actionType), 0x20);
    QCOMPARE(int(harness.Wanted().buttons[5].actionCode), 0xB5);
}

void ButtonMappingPageTest::ChoosingTheSameActionLeavesApplyOff() {
    Harness harness("wired");
    QVERIFY(harness.StartOnTab(MainWindow::kButtonTab));
    Choose(harness, 2, {"MOUSE", "FORWARD"});
    QVERIFY(!ApplyEnabled(harness));
    Choose(harness, 2, {"MOUSE", "BACK"});
    QVERIFY(ApplyEnabled(harness));
    // Going back to the loaded action turns APPLY off again, so its state comes from comparing
    // settings and not from a flag set by the first edit.
    Choose(harness, 2, {"MOUSE", "FORWARD"});
    QVERIFY(!ApplyEnabled(harness));
}

void ButtonMappingPageTest::DialogsCancelledChangeNothing() {
    Harness harness("wired");
    QVERIFY(harness.StartOnTab(MainWindow::kButtonTab));
    // The encoded image lets one comparison cover the whole record, not just the two rows used
    // here.
    const SettingsImage before = EncodeSettingsImage(harness.Wanted());
    Harness::WhenDialogOpens([](QWidget* dialog) {
        auto* fixedCpi = static_cast<FixedCpiDialog*>(dialog);
        // A value is typed first so that Escape has something to discard.
        Harness::TypeInto(static_cast<QLineEdit*>(fixedCpi->Control(FixedCpiDialog::kXEditId)), QStringLiteral("1000"));
        QTest::keyClick(fixedCpi, Qt::Key_Escape);
    });
    Choose(harness, 1, {"CPI", "FIXED CPI"});
    // OK with nothing captured and no modifier gives no text: nothing changes either.
    Harness::WhenDialogOpens([](QWidget* dialog) {
        QTest::mouseClick(static_cast<KeyCaptureDialog*>(dialog)->Control(KeyCaptureDialog::kOkId), Qt::LeftButton);
    });
    Choose(harness, 3, {"KEYBOARD KEY"});
    QVERIFY(EncodeSettingsImage(harness.Wanted()) == before);
    QCOMPARE(RowButton(harness, 1)->text(), QStringLiteral("MIDDLE CLICK"));
    QCOMPARE(RowButton(harness, 3)->text(), QStringLiteral("BACK"));
    QVERIFY(!ApplyEnabled(harness));
}

void ButtonMappingPageTest::TheChosenBindingsReachTheMouse() {
    Harness harness("dongle");
    QVERIFY(harness.StartOnTab(MainWindow::kButtonTab));
    const sim::Block before = harness.sim.MouseBlock();
    Choose(harness, 1, {"MEDIA", "NEXT"});
    Choose(harness, 5, {"MOUSE", "LEFT CLICK"});
    // Empties the record of commands, so the list checked next holds just what APPLY sends.
    harness.Commands(sim::Device::Dongle);
    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
    QCOMPARE(harness.Commands(sim::Device::Dongle), (QStringList{"0f01", "16", "16"}));
    const sim::Block after = harness.sim.MouseBlock();
    // Bytes 69, 70, 104 and 105: type and code of the two chosen entries. A rewritten filter or a
    // disturbed neighbour would add an offset to the set.
    QCOMPARE(ChangedBytes(before, after),
             (std::set<std::size_t>{EntryAt(2), EntryAt(2) + 1, EntryAt(7), EntryAt(7) + 1}));
    // The full seven bytes as the mouse should hold them, with the parameters zero and the click
    // filter still 8.
    const std::uint8_t middle[7] = {0x20, 0xB5, 0, 0, 0, 0, 8};
    const std::uint8_t wheelDown[7] = {0x00, 0x01, 0, 0, 0, 0, 8};
    QVERIFY(std::equal(std::begin(middle), std::end(middle), after.begin() + EntryAt(2)));
    QVERIFY(std::equal(std::begin(wheelDown), std::end(wheelDown), after.begin() + EntryAt(7)));
    QVERIFY(!ApplyEnabled(harness));
}

void ButtonMappingPageTest::AReportUnderTheMenuWaitsForIt() {
    Harness harness("wired");
    QVERIFY(harness.StartOnTab(MainWindow::kButtonTab));
    QString batteryUnderTheMenu;
    // Runs inside the open menu's event loop, while the click below is still waiting. The captured
    // text is therefore filled in by the time that click returns.
    QTimer::singleShot(0, [&] {
        // A battery report arrives while the menu is open, and is read by the listener.
        harness.sim.QueueInputReport(sim::Device::Mouse, {1, 0xB4, 100, 0, 0, 0, 0, 0});
        // Read and passed on (the menu is closed below in any case, so nothing returns early).
        WaitUntil([&] { return harness.sim.ReportsCollected(); }, 5000);
        // Delivers what the listener has passed on; without it the old battery text could merely
        // mean that the report had not reached the window yet.
        QCoreApplication::processEvents();
        batteryUnderTheMenu = harness.Window().Text(MainWindow::kBatteryTextId);
        // Closes popups until none is left, in case one lies on top of another; a menu left open
        // would keep the click from returning.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    });
    harness.Click(RowButton(harness, 1));
    QCOMPARE(batteryUnderTheMenu, QStringLiteral("Charging"));
    // Retried rather than compared once, because the held report is taken up through the event
    // loop after the menu has closed.
    TRY_COMPARE(harness.Window().Text(MainWindow::kBatteryTextId), QStringLiteral("100%"));
}

QTEST_MAIN(ButtonMappingPageTest)

}  // namespace button_mapping_page_test
#include "button_mapping_page_test.moc"
