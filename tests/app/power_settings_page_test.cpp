// The Power Settings page through its real widgets: the minute boxes' clamps, the
// timer bytes with the boxes ticked and unticked, the equal-delays rule, the prompts
// on an emptied box, and APPLY to the simulated mouse.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "device/protocol/settings.h"
#include "harness.h"
#include "pages/power_settings_page.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace power_settings_page_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Starts a simulated mouse with chosen timer bytes, works the Power Settings page with keys and
// clicks, and compares three things: the widgets, the wanted settings in the harness, and the
// simulated mouse's own block. Edits reach the wanted settings at once, while the mouse's block is
// checked only after APPLY is clicked. A timer byte holds the minutes in its low seven bits, and
// its high bit means the timer is off, so unticking a box keeps the minutes.
constexpr std::size_t kDeepSleepAt = 3;
// Both constants index the mouse's settings block. They serve to plant the starting bytes and to
// read back what APPLY wrote, so the two uses must stay in step.
constexpr std::size_t kPowerSavingAt = 4;

PowerSettingsPage* Page(const Harness& harness) {
    return harness.Window().PowerPage();
}
QLineEdit* Box(const Harness& harness, int id) {
    return Page(harness)->Get<QLineEdit>(id);
}
QCheckBox* Check(const Harness& harness, int id) {
    return Page(harness)->Get<QCheckBox>(id);
}
// APPLY is enabled only while there is something to send, so the tests use it to tell whether
// loading or editing left a pending change.
bool ApplyEnabled(const Harness& harness) {
    return harness.Window().Control(MainWindow::kApplyId)->isEnabled();
}

// Opens the Power Settings tab on a mouse with these timer bytes.
void StartOn(Harness& harness, std::uint8_t powerSaving, std::uint8_t deepSleep) {
    // The parameters put power saving first although its byte comes second in the block. Two
    // neighbouring arguments of the same type swap without a compile error, so check the order in
    // new calls. The helper must return void, because QVERIFY leaves with a bare return.
    QVERIFY(harness.StartOnTab(MainWindow::kPowerTab, {{kPowerSavingAt, powerSaving}, {kDeepSleepAt, deepSleep}}));
}

}  // namespace

// The slots ending in _data fill the rows for the test of the same name, which Qt Test finds by
// that suffix, so rename both together. The tests build their own harness, so no setting carries
// over from one to the next.
class PowerSettingsPageTest : public QObject {
    Q_OBJECT
private slots:
    void TypedMinutesAreClamped_data();
    void TypedMinutesAreClamped();
    void TimerBytesFollowTheCheckBoxes();
    void LoadsOddBytesWithoutWritingThem_data();
    void LoadsOddBytesWithoutWritingThem();
    void EqualDelaysShowPowerSavingOff();
    void EqualDelaysInApplyKeepTheSentBytes();
    void AnEmptiedBoxPromptsWhenACheckBoxIsClicked();
    void BackgroundClickFillsOnlyThePowerSavingBox();
    void ApplyWritesWhatThePageShows();
    void EnterAndEscapeNeverCloseAPage_data();
    void EnterAndEscapeNeverCloseAPage();
};

void PowerSettingsPageTest::TypedMinutesAreClamped_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("inFront");  // typed before the text the box holds
    QTest::newRow("0") << int(PowerSettingsPage::kPowerSavingMinutesId) << "0" << "1" << 0x01 << false;
    QTest::newRow("500") << int(PowerSettingsPage::kPowerSavingMinutesId) << "500" << "120" << 120 << false;
    // With 5 in the box, a 0 typed at the front is dropped: the text stays 5 rather than becoming
    // 05.
    QTest::newRow("0 before 5") << int(PowerSettingsPage::kDeepSleepMinutesId) << "0" << "5" << 0x05 << true;
    QTest::newRow("a fourth digit after 120") << int(PowerSettingsPage::kDeepSleepMinutesId) << "1207" << "120" << 120 << false;
    QTest::newRow("30") << int(PowerSettingsPage::kDeepSleepMinutesId) << "30" << "30" << 0x1E << false;
}

void PowerSettingsPageTest::TypedMinutesAreClamped() {
    QFETCH(int, box);
    Harness harness("wired");
    // The starting minutes, 1 and 5, matter to the rows: "0 before 5" relies on the deep sleep box
    // already holding 5.
    StartOn(harness, 0x01, 0x05);
    QFETCH(QString, keys);
    QFETCH(bool, inFront);
    if (inFront) {
        Box(harness, box)->setFocus();
        QTest::keyClick(Box(harness, box), Qt::Key_Home);
        QTest::keyClicks(Box(harness, box), keys);
    } else {
        // TypeInto replaces the old text: the row "30" starts from 5 and ends as 30. The branch
        // above goes to Home instead, to keep the text and insert before it.
        Harness::TypeInto(Box(harness, box), keys);
    }
    QTEST(Box(harness, box)->text(), "shown");
    const std::uint8_t stored = box == PowerSettingsPage::kPowerSavingMinutesId ? harness.Wanted().powerSavingTime
                                                                      : harness.Wanted().deepSleepTime;
    QTEST(static_cast<int>(stored), "stored");
    // Correcting the text must not take the focus away, or the user could not go on typing.
    QVERIFY(Box(harness, box)->hasFocus());
}

void PowerSettingsPageTest::TimerBytesFollowTheCheckBoxes() {
    Harness harness("wired");
    StartOn(harness, 0x01, 0x1E);
    harness.Click(Check(harness, PowerSettingsPage::kDeepSleepCheckId));
    // 30 minutes is 0x1E, and unticking sets the high bit: 0x80 + 0x1E = 0x9E. Ticking again
    // clears that bit and brings back the same 30 minutes.
    QCOMPARE(harness.Wanted().deepSleepTime, 0x9E);
    QVERIFY(!Box(harness, PowerSettingsPage::kDeepSleepMinutesId)->isEnabled());
    harness.Click(Check(harness, PowerSettingsPage::kDeepSleepCheckId));
    QCOMPARE(harness.Wanted().deepSleepTime, 0x1E);
    QVERIFY(Box(harness, PowerSettingsPage::kDeepSleepMinutesId)->isEnabled());

    // Off with 10 minutes kept: 0x8A; a typed value while off keeps the timer off.
    Harness::TypeInto(Box(harness, PowerSettingsPage::kPowerSavingMinutesId), QStringLiteral("10"));
    harness.Click(Check(harness, PowerSettingsPage::kPowerSavingCheckId));
    QCOMPARE(harness.Wanted().powerSavingTime, 0x8A);
    QVERIFY(ApplyEnabled(harness));
}

void PowerSettingsPageTest::LoadsOddBytesWithoutWritingThem_data() {
    QTest::addColumn<int>("powerSaving");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0x00") << 0x00 << true << "0";
    // 0xFF has the high bit set, so the box is unticked, and its low seven bits give 127. That is
    // above the 120 allowed for typing: loading shows the byte as it is and does not clamp it.
    QTest::newRow("0xFF") << 0xFF << false << "127";
    QTest::newRow("0x85") << 0x85 << false << "5";
}

void PowerSettingsPageTest::LoadsOddBytesWithoutWritingThem() {
    QFETCH(int, powerSaving);
    Harness harness("wired");
    // Deep sleep is 3, unlike the power saving minutes in any row, so the equal-delays rule cannot
    // be what unticks the box.
    StartOn(harness, static_cast<std::uint8_t>(powerSaving), 0x03);
    QTEST(Check(harness, PowerSettingsPage::kPowerSavingCheckId)->isChecked(), "ticked");
    QTEST(Box(harness, PowerSettingsPage::kPowerSavingMinutesId)->isEnabled(), "ticked");
    QTEST(Box(harness, PowerSettingsPage::kPowerSavingMinutesId)->text(), "shown");
    // The odd byte must survive loading unchanged. Were it corrected here, APPLY would light up
    // without the user having touched anything.
    QCOMPARE(static_cast<int>(harness.Wanted().powerSavingTime), powerSaving);
    QVERIFY(!ApplyEnabled(harness));
}

void PowerSettingsPageTest::EqualDelaysShowPowerSavingOff() {
    Harness harness("wired");
    StartOn(harness, 0x05, 0x05);
    QVERIFY(!Check(harness, PowerSettingsPage::kPowerSavingCheckId)->isChecked());
    QVERIFY(!Box(harness, PowerSettingsPage::kPowerSavingMinutesId)->isEnabled());
    // Only the display says off: the byte stays 0x05 and does not become 0x85, so there is nothing
    // to apply.
    QCOMPARE(harness.Wanted().powerSavingTime, 0x05);
    QVERIFY(!ApplyEnabled(harness));
}

void PowerSettingsPageTest::EqualDelaysInApplyKeepTheSentBytes() {
    Harness harness("wired");
    StartOn(harness, 0x01, 0x03);
    Harness::TypeInto(Box(harness, PowerSettingsPage::kPowerSavingMinutesId), QStringLiteral("10"));
    Harness::TypeInto(Box(harness, PowerSettingsPage::kDeepSleepMinutesId), QStringLiteral("10"));
    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"15"});
    // Both bytes arrive as 10 with the high bit clear, although the page then shows power saving
    // as off. The rule changes the widgets after APPLY, not the bytes sent.
    QCOMPARE(harness.sim.MouseBlock()[kPowerSavingAt], 0x0A);
    QCOMPARE(harness.sim.MouseBlock()[kDeepSleepAt], 0x0A);
    QVERIFY(!Check(harness, PowerSettingsPage::kPowerSavingCheckId)->isChecked());
    QVERIFY(!Box(harness, PowerSettingsPage::kPowerSavingMinutesId)->isEnabled());
    QVERIFY(!ApplyEnabled(harness));
}

void PowerSettingsPageTest::AnEmptiedBoxPromptsWhenACheckBoxIsClicked() {
    Harness harness("wired");
    StartOn(harness, 0x01, 0x03);
    QLineEdit* powerSaving = Box(harness, PowerSettingsPage::kPowerSavingMinutesId);
    // Typing nothing and then pressing Backspace leaves the box empty. It holds the single digit 1
    // both times this is called.
    const auto empty = [powerSaving] {
        Harness::TypeInto(powerSaving, QString());
        QTest::keyClick(powerSaving, Qt::Key_Backspace);
    };
    empty();
    QCOMPARE(powerSaving->text(), QString());
    QCOMPARE(harness.Wanted().powerSavingTime, 0x01);  // nothing changes
    // A change of the other box fills the empty one from its value again.
    Harness::TypeInto(Box(harness, PowerSettingsPage::kDeepSleepMinutesId), QStringLiteral("7"));
    // The refill comes from the stored minutes, which emptying the box left at 1.
    QCOMPARE(powerSaving->text(), QStringLiteral("1"));

    empty();
    harness.Click(Check(harness, PowerSettingsPage::kDeepSleepCheckId));
    // Comparing the whole list also proves that the earlier emptying and the refill raised no
    // prompt.
    QCOMPARE(harness.messages, QStringList{QStringLiteral("Enter a positive integer.")});
    QVERIFY(powerSaving->hasFocus());
    // Deep sleep was typed as 7 above, so unticking it gives 0x80 + 7 = 0x87 even though the
    // prompt appeared.
    QCOMPARE(harness.Wanted().deepSleepTime, 0x87);  // the click goes on with the values it has

    // A power-saving delay out of range asks for one in range.
    Harness loaded("wired");
    StartOn(loaded, 0x00, 0x03);
    loaded.Click(Check(loaded, PowerSettingsPage::kDeepSleepCheckId));
    QCOMPARE(loaded.messages, QStringList{QStringLiteral("Enter an integer between 1 and 120.")});
    QVERIFY(Box(loaded, PowerSettingsPage::kPowerSavingMinutesId)->hasFocus());
    // The offending 0 is left selected, so the next key typed replaces it.
    QCOMPARE(Box(loaded, PowerSettingsPage::kPowerSavingMinutesId)->selectedText(), QStringLiteral("0"));
}

void PowerSettingsPageTest::BackgroundClickFillsOnlyThePowerSavingBox() {
    for (int id : {int(PowerSettingsPage::kPowerSavingMinutesId), int(PowerSettingsPage::kDeepSleepMinutesId)}) {
        Harness harness("wired");
        // Power saving starts at 2 so that the fill can be told apart from a restore: the box ends
        // at 1, the lowest value allowed, and not at the 2 it held before.
        StartOn(harness, 0x02, 0x03);
        QLineEdit* box = Box(harness, id);
        Harness::TypeInto(box, QString());
        QTest::keyClick(box, Qt::Key_Backspace);
        // The click lands on the page itself, near its corner, and not on a control.
        QTest::mouseClick(Page(harness), Qt::LeftButton, {}, QPoint(5, 5));
        if (id == PowerSettingsPage::kPowerSavingMinutesId) {
            QCOMPARE(box->text(), QStringLiteral("1"));
            QCOMPARE(harness.Wanted().powerSavingTime, 0x01);
        } else {
            QCOMPARE(box->text(), QString());
            // The deep sleep box stays empty, and its stored 3 minutes stay as they were.
            QCOMPARE(harness.Wanted().deepSleepTime, 0x03);
        }
    }
}

void PowerSettingsPageTest::ApplyWritesWhatThePageShows() {
    Harness harness("dongle");
    StartOn(harness, 0x01, 0x03);
    const sim::Block before = harness.sim.MouseBlock();
    Harness::TypeInto(Box(harness, PowerSettingsPage::kDeepSleepMinutesId), QStringLiteral("45"));
    harness.Click(Check(harness, PowerSettingsPage::kPowerSavingCheckId));
    // Reading the commands also clears them, so this drops those from the start and the next check
    // sees only what APPLY sends.
    harness.Commands(sim::Device::Dongle);
    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
    // Through the dongle a 0f01 goes out before the 15 that writes the settings; over the cable,
    // the 15 goes alone.
    QCOMPARE(harness.Commands(sim::Device::Dongle), (QStringList{"0f01", "15"}));
    const sim::Block after = harness.sim.MouseBlock();
    // Comparing whole blocks shows that APPLY left the other settings on the mouse alone.
    QCOMPARE(ChangedBytes(before, after), (std::set<std::size_t>{kDeepSleepAt, kPowerSavingAt}));
    QCOMPARE(after[kDeepSleepAt], 45);
    // Power saving was 1 minute when unticked, so the mouse receives 0x80 + 1 = 0x81.
    QCOMPARE(after[kPowerSavingAt], 0x81);
    QVERIFY(!ApplyEnabled(harness));
}

void PowerSettingsPageTest::EnterAndEscapeNeverCloseAPage_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("box");
    QTest::newRow("advanced") << int(MainWindow::kAdvancedTab) << 1070;
    QTest::newRow("power") << int(MainWindow::kPowerTab) << int(PowerSettingsPage::kDeepSleepMinutesId);
}

void PowerSettingsPageTest::EnterAndEscapeNeverCloseAPage() {
    QFETCH(int, tab);
    QFETCH(int, box);
    Harness harness("wired");
    QVERIFY(harness.Start());
    harness.ClickTab(tab);
    SettingsPage* page = harness.Window().Page(tab);
    auto* edit = page->Get<QLineEdit>(box);
    edit->setFocus();
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tried.
    // The page and the window are checked after each key, which shows which one closed something.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(edit, key);
        QVERIFY(page->isVisible());
        QVERIFY(harness.Window().isVisible());
    }
}

QTEST_MAIN(PowerSettingsPageTest)

}  // namespace power_settings_page_test
#include "power_settings_page_test.moc"
