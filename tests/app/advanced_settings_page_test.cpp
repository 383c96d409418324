// The Advanced Settings page through its real widgets: the filter edits and sliders,
// the SPDT modes, the report rate by connection, the filter flags, and APPLY to the
// simulated mouse.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "device/protocol/settings.h"
#include "harness.h"
#include "pages/basic_settings_page.h"
#include "pages/advanced_settings_page.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace advanced_settings_page_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Filters in page order: left, right, middle, forward, back; and their buttons entry.
constexpr int kEdit[] = {1068, 1069, 1070, 1071, 1024};
// Indexed like kEdit: a filter number in these tests is a position in these parallel arrays, so a
// reorder has to be made in all four together.
constexpr int kSlider[] = {1066, 1067, 1033, 1035, 1037};
// Page order and button order differ at the end: forward is filter 3 but buttons entry 4, and back
// is filter 4 but entry 3.
constexpr std::size_t kButton[] = {0, 1, 2, 4, 3};
// Offset of a button's click filter in the mouse block: 55 + 7 * entry + 6. Forward is entry 4, so
// 55 + 28 = 83, plus 6 gives 89; back is entry 3 and gives 82. The order must match kButton.
constexpr std::size_t kClickFilterAt[] = {55 + 6, 62 + 6, 69 + 6, 83 + 6, 76 + 6};

AdvancedSettingsPage* Page(const Harness& harness) {
    return harness.Window().AdvancedPage();
}
// The filter is an index from 0 to 4 into kEdit, not a widget id and not a buttons entry; it is
// not range-checked.
QLineEdit* Edit(const Harness& harness, int filter) {
    return Page(harness)->Get<QLineEdit>(kEdit[filter]);
}
QSlider* Slider(const Harness& harness, int filter) {
    return Page(harness)->Get<QSlider>(kSlider[filter]);
}
QComboBox* List(const Harness& harness, int id) {
    return Page(harness)->Get<QComboBox>(id);
}
bool ApplyEnabled(const Harness& harness) {
    return harness.Window().Control(MainWindow::kApplyId)->isEnabled();
}
void ClickApply(Harness& harness) {
    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
}

// Opens the Advanced Settings tab on a mouse whose block holds these bytes.
void StartOn(Harness& harness, BlockBytes bytes = {}) {
    // QVERIFY returns from the function it stands in, so a failed start is recorded against the
    // running test but ends just this helper.
    QVERIFY(harness.StartOnTab(MainWindow::kAdvancedTab, bytes));
}

}  // namespace

// QTest finds the private slots through the meta-object and runs a slot once per row of its _data
// partner. Each test builds its own Harness, so no settings or sent commands carry over from one
// test to the next.
class AdvancedSettingsPageTest : public QObject {
    Q_OBJECT
private slots:
    void FilterEditsClampAndCommit_data();
    void FilterEditsClampAndCommit();
    void SliderSetsItsFilter();
    void SpdtModesOnThePage();
    void SpdtModesFromALoad_data();
    void SpdtModesFromALoad();
    void ReportRateByConnection_data();
    void ReportRateByConnection();
    void FilterFlagCombinations_data();
    void FilterFlagCombinations();
    void ReportedRateChangesBothRecords();
    void ApplyWritesWhatThePageShows();
    void ARejectedWriteKeepsTheChangePending();
    void AWiredCpiChangeKeepsTheWirelessRate();
};

void AdvancedSettingsPageTest::FilterEditsClampAndCommit_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shownWhileTyping");
    QTest::addColumn<int>("storedWhileTyping");
    QTest::addColumn<QString>("shownAfterCommit");
    QTest::addColumn<int>("storedAfterCommit");
    QTest::newRow("middle 30") << 2 << "30" << "25" << 25 << "25" << 25;
    // 256 does not fit in the byte that is stored: cut to 8 bits it would be 0. Expecting 25 shows
    // that the limit is applied to the typed number before it is narrowed.
    QTest::newRow("middle 256") << 2 << "256" << "25" << 25 << "25" << 25;
    QTest::newRow("back 12") << 4 << "12" << "12" << 12 << "12" << 12;
    // A typed 0 is a valid filter and is stored at once, unlike an emptied edit, which keeps the
    // old value until the commit.
    QTest::newRow("left 0") << 0 << "0" << "0" << 0 << "0" << 0;
    // An emptied edit is left alone until the focus leaves it; then it holds 0.
    QTest::newRow("forward emptied") << 3 << "" << "" << 8 << "0" << 0;
}

void AdvancedSettingsPageTest::FilterEditsClampAndCommit() {
    QFETCH(int, filter);
    QFETCH(QString, typed);
    Harness harness("wired");
    StartOn(harness);
    QLineEdit* edit = Edit(harness, filter);
    Harness::TypeInto(edit, typed);
    // An empty string gives no keys to type, so a Backspace clears the edit. The row then expects
    // no text on the page while the stored filter is still 8.
    if (typed.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    // QTEST compares with the named column of the current row, so the expected values need no
    // QFETCH. The types must match the column's, hence the casts to int below.
    QTEST(edit->text(), "shownWhileTyping");
    QTEST(static_cast<int>(harness.Wanted().buttons[kButton[filter]].clickFilter), "storedWhileTyping");
    // The checks above have to run before this line, because losing the focus is what turns the
    // typed text into the committed value: for the emptied edit, 8 becomes 0.
    Page(harness)->Get<QCheckBox>(AdvancedSettingsPage::kMotionSyncId)->setFocus();  // the focus leaves
    QTEST(edit->text(), "shownAfterCommit");
    QTEST(static_cast<int>(harness.Wanted().buttons[kButton[filter]].clickFilter), "storedAfterCommit");
    // The slider is compared with the stored number, so the edit, the slider and the settings must
    // all agree after the commit.
    QTEST(Slider(harness, filter)->value(), "storedAfterCommit");
}

void AdvancedSettingsPageTest::SliderSetsItsFilter() {
    Harness harness("wired");
    StartOn(harness);
    QSlider* slider = Slider(harness, 3);
    slider->setFocus();
    // End moves a slider to its maximum, so this also pins the top of the range at 25.
    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(Edit(harness, 3)->text(), QStringLiteral("25"));
    // Entry 4 is forward, the button of filter 3 (see kButton).
    QCOMPARE(harness.Wanted().buttons[4].clickFilter, 25);
    QVERIFY(ApplyEnabled(harness));
}

void AdvancedSettingsPageTest::SpdtModesOnThePage() {
    Harness harness("wired");
    // Starts from 3 rather than 8, so that the jump to 8 below can be told from a value that
    // simply stayed.
    StartOn(harness, {{kClickFilterAt[0], 3}});
    QCOMPARE(Edit(harness, 0)->text(), QStringLiteral("3"));
    // The mode shares the byte with the filter number: choosing entry 1 replaces the 3 by 0xF1, so
    // the number is gone from the settings and the disabled edit and slider show 8.
    Harness::Choose(List(harness, AdvancedSettingsPage::kLeftSpdtId), 1);
    QCOMPARE(harness.Wanted().buttons[0].clickFilter, 0xF1);
    QCOMPARE(Edit(harness, 0)->text(), QStringLiteral("8"));
    QCOMPARE(Slider(harness, 0)->value(), 8);
    QVERIFY(!Edit(harness, 0)->isEnabled());
    QVERIFY(!Slider(harness, 0)->isEnabled());
    // Leaving the mode stores the 8 that the page shows; the earlier 3 does not come back.
    Harness::Choose(List(harness, AdvancedSettingsPage::kLeftSpdtId), 0);
    QCOMPARE(harness.Wanted().buttons[0].clickFilter, 8);
    QVERIFY(Edit(harness, 0)->isEnabled());
    QVERIFY(Slider(harness, 0)->isEnabled());

    // The list entries and the stored bytes run in opposite directions: entry 1 is 0xF1 and entry
    // 2 is 0xF0.
    Harness::Choose(List(harness, AdvancedSettingsPage::kRightSpdtId), 2);
    QCOMPARE(harness.Wanted().buttons[1].clickFilter, 0xF0);
    QVERIFY(!Edit(harness, 1)->isEnabled());
}

void AdvancedSettingsPageTest::SpdtModesFromALoad_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("entry");  // -1: the button has no SPDT list
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("shown");
    // In an SPDT mode the slider and edit keep what they showed: 8 before any load.
    QTest::newRow("left safe mode") << 0 << 0xF0 << 2 << false << 8;
    QTest::newRow("right speed mode") << 1 << 0xF1 << 1 << false << 8;
    // 0xF2 is neither of the two mode bytes and is above 25, so the list stays on entry 0, the
    // edit remains usable and the page shows 8.
    QTest::newRow("left 0xF2") << 0 << 0xF2 << 0 << true << 8;
    QTest::newRow("left 25") << 0 << 25 << 0 << true << 25;
    QTest::newRow("back 200") << 4 << 200 << -1 << true << 8;
    // 25 is still shown as it is, while 26 is the first value past the range and falls back to 8.
    QTest::newRow("middle 26") << 2 << 26 << -1 << true << 8;
}

void AdvancedSettingsPageTest::SpdtModesFromALoad() {
    QFETCH(int, filter);
    QFETCH(int, stored);
    QFETCH(int, entry);
    Harness harness("wired");
    StartOn(harness, {{kClickFilterAt[filter], static_cast<std::uint8_t>(stored)}});
    if (entry >= 0) {
        // Anything but filter 0 is looked up in the right button's list, so a row may give an
        // entry of 0 or more for filters 0 and 1 only.
        QCOMPARE(List(harness, filter == 0 ? AdvancedSettingsPage::kLeftSpdtId : AdvancedSettingsPage::kRightSpdtId)->currentIndex(),
                 entry);
    }
    QTEST(Edit(harness, filter)->isEnabled(), "editable");
    QTEST(Slider(harness, filter)->isEnabled(), "editable");
    QFETCH(int, shown);
    QCOMPARE(Edit(harness, filter)->text(), QString::number(shown));
    QCOMPARE(Slider(harness, filter)->value(), shown);
    // Loading writes nothing: the odd value stays until the user changes it.
    QCOMPARE(static_cast<int>(harness.Wanted().buttons[kButton[filter]].clickFilter), stored);
    // APPLY must stay off although the page may show 8 where the mouse holds 200: opening the page
    // alone leaves nothing to save.
    QVERIFY(!ApplyEnabled(harness));
}

void AdvancedSettingsPageTest::ReportRateByConnection_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("collected");
    // Over the cable the stored (wireless) rate is collected unchanged.
    QTest::newRow("wired 4000") << "wired" << 0x02 << "1000Hz" << false << 0x02;
    QTest::newRow("wired odd") << "wired" << 0x12 << "1000Hz" << false << 0x12;
    QTest::newRow("wireless 1000") << "dongle" << 0x08 << "1000Hz" << true << 0x08;
    QTest::newRow("wireless 2000") << "dongle" << 0x04 << "2000Hz" << true << 0x04;
    QTest::newRow("wireless 4000") << "dongle" << 0x02 << "4000Hz" << true << 0x02;
    // The list has to show some rate for 0x12 and shows 4000Hz; collecting then stores that
    // entry's own code, 0x02. Over the cable the same byte survives, as the row "wired odd"
    // expects.
    QTest::newRow("wireless odd") << "dongle" << 0x12 << "4000Hz" << true << 0x02;
}

void AdvancedSettingsPageTest::ReportRateByConnection() {
    QFETCH(QString, scenario);
    QFETCH(int, stored);
    Harness harness(scenario.toStdString());
    // Byte 5 of the mouse block holds the report rate.
    StartOn(harness, {{5, static_cast<std::uint8_t>(stored)}});
    QComboBox* rate = List(harness, AdvancedSettingsPage::kPollingRateId);
    QTEST(rate->currentText(), "shown");
    QTEST(rate->isEnabled(), "enabled");
    // Collects the page directly, without APPLY. Over the cable the disabled list shows 1000Hz;
    // storing what it shows would put 0x08 over the wireless rate.
    Page(harness)->StoreToSettings();
    QTEST(static_cast<int>(harness.Wanted().pollingRate), "collected");
}

void AdvancedSettingsPageTest::FilterFlagCombinations_data() {
    QTest::addColumn<int>("stored");
    // The two click columns are toggles, not target states: "none" starts from 0x11 and clicks
    // both boxes to reach 0x00.
    QTest::addColumn<bool>("clickSlamclick");
    QTest::addColumn<bool>("clickJitter");
    QTest::addColumn<int>("flags");
    QTest::newRow("only jitter") << 0x00 << false << true << 0x10;
    QTest::newRow("both") << 0x01 << false << true << 0x11;
    QTest::newRow("none") << 0x11 << true << true << 0x00;
    QTest::newRow("only slamclick") << 0x10 << true << true << 0x01;
    // Bits the page does not show are not kept: the page writes the whole byte.
    QTest::newRow("other bits dropped") << 0x13 << true << false << 0x10;
}

void AdvancedSettingsPageTest::FilterFlagCombinations() {
    QFETCH(int, stored);
    QFETCH(bool, clickSlamclick);
    QFETCH(bool, clickJitter);
    Harness harness("wired");
    StartOn(harness, {{6, static_cast<std::uint8_t>(stored)}});
    // Slamclick is bit 0x01 and motion jitter is bit 0x10 of block byte 6. The loaded state is
    // checked first, since the clicks below toggle from it.
    QCOMPARE(Page(harness)->Get<QCheckBox>(AdvancedSettingsPage::kSlamclickFilterId)->isChecked(), (stored & 0x01) != 0);
    QCOMPARE(Page(harness)->Get<QCheckBox>(AdvancedSettingsPage::kMotionJitterFilterId)->isChecked(), (stored & 0x10) != 0);
    if (clickSlamclick) {
        harness.Click(Page(harness)->Control(AdvancedSettingsPage::kSlamclickFilterId));
    }
    if (clickJitter) {
        harness.Click(Page(harness)->Control(AdvancedSettingsPage::kMotionJitterFilterId));
    }
    // For the stored byte 0x13, clicking slamclick clears 0x01, jitter keeps 0x10, and the
    // remaining 0x02 is lost, which gives 0x10.
    QTEST(static_cast<int>(harness.Wanted().filterFlags), "flags");
}

void AdvancedSettingsPageTest::ReportedRateChangesBothRecords() {
    Harness harness("dongle");
    StartOn(harness);
    // The second byte is the new rate, in the same code as block byte 5. It goes into both the
    // wanted and the saved record; changing just one would make them differ and enable APPLY.
    harness.Window().OnInputReport({0x06, 0x08});
    QCOMPARE(List(harness, AdvancedSettingsPage::kPollingRateId)->currentText(), QStringLiteral("1000Hz"));
    QCOMPARE(harness.Wanted().pollingRate, 0x08);
    QCOMPARE(harness.Saved().pollingRate, 0x08);
    QVERIFY(!ApplyEnabled(harness));

    // Over the cable the mouse reports the cable's rate; the stored wireless rate stays.
    Harness wired("wired");
    StartOn(wired);
    // 0x04 stands for 2000Hz over the dongle. Neither this report nor the next may reach the
    // records, which stay at 0x02 while the list shows 1000Hz.
    wired.Window().OnInputReport({0x06, 0x04});
    wired.Window().OnInputReport({0x06, 0x08});
    QCOMPARE(List(wired, AdvancedSettingsPage::kPollingRateId)->currentText(), QStringLiteral("1000Hz"));
    QCOMPARE(wired.Wanted().pollingRate, 0x02);
    QCOMPARE(wired.Saved().pollingRate, 0x02);
}

void AdvancedSettingsPageTest::ApplyWritesWhatThePageShows() {
    Harness harness("dongle");
    StartOn(harness);
    // Taken before the first change, so the comparison after APPLY covers the whole block.
    const sim::Block before = harness.sim.MouseBlock();
    harness.Click(Page(harness)->Control(AdvancedSettingsPage::kMotionSyncId));
    Harness::Choose(List(harness, AdvancedSettingsPage::kPollingRateId), 1);
    harness.Click(Page(harness)->Control(AdvancedSettingsPage::kSlamclickFilterId));
    Harness::TypeInto(Edit(harness, 2), QStringLiteral("17"));
    Harness::Choose(List(harness, AdvancedSettingsPage::kRightSpdtId), 1);
    QVERIFY(ApplyEnabled(harness));
    // Commands returns what was sent since the previous call, so calling it here discards the
    // earlier traffic and leaves just APPLY's own commands for the check below.
    harness.Commands(sim::Device::Dongle);
    ClickApply(harness);
    // Over the dongle the link is asked first with 0f01; then a single 15 carries all five
    // changes.
    QCOMPARE(harness.Commands(sim::Device::Dongle), (QStringList{"0f01", "15"}));
    const sim::Block after = harness.sim.MouseBlock();
    // The exact set also proves that no other byte moved. The two filter offsets are 68 for right
    // and 75 for middle.
    QCOMPARE(ChangedBytes(before, after), (std::set<std::size_t>{5, 6, 12, kClickFilterAt[1], kClickFilterAt[2]}));
    QCOMPARE(after[5], 0x04);
    QCOMPARE(after[6], 0x10);
    QCOMPARE(after[12], 0x01);
    QCOMPARE(after[kClickFilterAt[1]], 0xF1);
    QCOMPARE(after[kClickFilterAt[2]], 17);
    QVERIFY(!ApplyEnabled(harness));
}

void AdvancedSettingsPageTest::ARejectedWriteKeepsTheChangePending() {
    Harness harness("wired");
    StartOn(harness);
    harness.Click(Page(harness)->Control(AdvancedSettingsPage::kMotionSyncId));
    std::vector<std::uint8_t> refused(64, 0);
    refused[0] = 0xA1;
    refused[1] = 0x05;
    // Queued before the click, so that the write receives this answer in place of the simulated
    // mouse's normal one.
    harness.sim.QueueRawAnswer(sim::Device::Mouse, refused);
    ClickApply(harness);
    QVERIFY(ApplyEnabled(harness));
    // A refused write must not be copied into the saved record: the difference between 0 and 1 is
    // what keeps APPLY enabled for another try.
    QCOMPARE(harness.Saved().motionSync, 0);
    QCOMPARE(harness.Wanted().motionSync, 1);
    // Drops the commands of the refused attempt, so the list below holds the second write alone.
    harness.Commands(sim::Device::Mouse);
    ClickApply(harness);
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"15"});
    QCOMPARE(harness.sim.MouseBlock()[12], 0x01);
    QVERIFY(!ApplyEnabled(harness));
}

void AdvancedSettingsPageTest::AWiredCpiChangeKeepsTheWirelessRate() {
    Harness harness("wired");
    // Has to come before Start, which loads the settings from this block.
    harness.sim.SetMouseBlock(sim::FactoryBlock());  // 4000 Hz kept for wireless
    QVERIFY(harness.Start());
    Harness::TypeInto(harness.Window().BasicPage()->Get<QLineEdit>(1020), QStringLiteral("1000"));
    // Return commits the typed number before APPLY is clicked.
    QTest::keyClick(harness.Window().BasicPage()->Get<QLineEdit>(1020), Qt::Key_Return);
    ClickApply(harness);
    // Only the CPI write, 14, may go out. A 15 as well would mean that the 1000Hz shown over the
    // cable was taken for a change to the stored rate.
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"14"});
    QCOMPARE(harness.sim.MouseBlock()[5], 0x02);
    QVERIFY(!ApplyEnabled(harness));
}

QTEST_MAIN(AdvancedSettingsPageTest)

}  // namespace advanced_settings_page_test
#include "advanced_settings_page_test.moc"
