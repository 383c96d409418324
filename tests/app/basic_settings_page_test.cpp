// The Basic Settings page through its real widgets: typing, commits, sliders, the
// X/Y box, the levels combo, loading odd device values, and APPLY end to end.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cerrno>
#include <functional>
#include <set>

#include "dialog/digit_edit.h"
#include "controls/colour_swatch.h"
#include "device/protocol/settings.h"
#include "dialog/message_box.h"
#include "harness.h"
#include "pages/basic_settings_page.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace basic_settings_page_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Control ids are looked up by zero-based level, and the tables are needed because the ids don't
// run on evenly: kY jumps from 1027 to 1042, and kYSlider steps over 1039, which is a colour
// swatch.
constexpr int kX[] = {1020, 1021, 1022, 1023};
constexpr int kY[] = {1025, 1026, 1027, 1042};
constexpr int kXSlider[] = {1029, 1030, 1031, 1032};
constexpr int kYSlider[] = {1037, 1038, 1040, 1041};

BasicSettingsPage* Page(const Harness& harness) {
    return harness.Window().BasicPage();
}
QLineEdit* Edit(const Harness& harness, int id) {
    return Page(harness)->Get<QLineEdit>(id);
}
QSlider* Slider(const Harness& harness, int id) {
    return Page(harness)->Get<QSlider>(id);
}
QString Text(const Harness& harness, int id) {
    return Edit(harness, id)->text();
}
bool ApplyEnabled(const Harness& harness) {
    return harness.Window().Control(MainWindow::kApplyId)->isEnabled();
}

// Leaves the text uncommitted, so a test can look at the page between typing and the commit.
// TypeAndEnter adds the commit.
void TypeInto(const Harness& harness, int id, const QString& text) {
    Harness::TypeInto(Edit(harness, id), text);
}

// Drags a slider to a position, reporting every step on the way as a drag does.
void Drag(QSlider* slider, int position) {
    // QSlider emits sliderMoved only while it is held down, so the position has to be set between
    // the press and the release.
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    slider->setSliderDown(false);
}

// Reads one axis of a level from the raw block, with level counted from 0. A level takes five
// bytes from offset 35: the separate flag, X low and high, then Y low and high. For level 3 and Y,
// at is 35 + 15 + 3 = 53, so bytes 53 and 54 are read.
std::uint16_t BlockCpi(const sim::Block& block, int level, bool y) {
    const std::size_t at = 35 + static_cast<std::size_t>(level) * 5 + (y ? 3 : 1);
    // The low byte comes first: 0xE8, 0x03 gives 0x03E8, which is 1000.
    return static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8));
}

// Block offsets of a CPI level's fields.
std::size_t SeparateAt(int level) {
    // The separate flag is the first byte of the level's record, so this is also the base for
    // XBytes and YBytes. Level 3 starts at 50.
    return 35 + static_cast<std::size_t>(level) * 5;
}
std::set<std::size_t> XBytes(int level) {
    return {SeparateAt(level) + 1, SeparateAt(level) + 2};
}
std::set<std::size_t> YBytes(int level) {
    return {SeparateAt(level) + 3, SeparateAt(level) + 4};
}
// The first set is taken by value, so it can be extended and returned without touching the
// caller's set.
std::set<std::size_t> Union(std::set<std::size_t> first, const std::set<std::size_t>& second) {
    first.insert(second.begin(), second.end());
    return first;
}

// Return commits the edit, which rounds the number and, while the axes are linked, copies it to
// the other axis.
void TypeAndEnter(const Harness& harness, int id, const QString& text) {
    TypeInto(harness, id, text);
    QTest::keyClick(Edit(harness, id), Qt::Key_Return);
}

// One user action on one control of the page, and the bytes of the mouse's block that
// APPLY must change for it: those of that setting and no other.
struct ControlCase {
    QString name;
    std::function<void(Harness&)> act;
    // Compared for equality, so a byte too many fails as surely as one too few. An offset belongs
    // here only if the action gives that byte a value different from the one it had before.
    std::set<std::size_t> changedBytes;
};

// Called once to name the rows and again by the test to fetch a case by index, so the order must
// be the same on both calls. Nothing here may depend on state that changes between them.
std::vector<ControlCase> ControlCases() {
    // The id is captured by value because the returned action runs long after this call has ended.
    const auto click = [](int id) {
        return [id](Harness& harness) { harness.Click(Page(harness)->Control(id)); };
    };
    const auto key = [](int id, Qt::Key pressed) {
        return [id, pressed](Harness& harness) {
            QWidget* control = Page(harness)->Control(id);
            control->setFocus();
            QTest::keyClick(control, pressed);
        };
    };
    // These start from the factory settings: four levels, so Up selects three, and a 1 mm lift-off
    // distance, so Down selects 2 mm.
    std::vector<ControlCase> cases = {
        {"lift-off distance 2 mm", key(1024, Qt::Key_Down), {9}},
        {"three CPI levels", key(1019, Qt::Key_Up), {14}},
        {"angle snapping", click(1064), {10}},
        {"LED dark on lift-off", click(1066), {8}},
        {"ripple control", click(1065), {11}},
    };
    // 2550 CPI and a slider page up (500 CPI more) both change both bytes of each
    // factory level (400, 800, 1600, 3200).
    for (int level = 0; level < 4; ++level) {
        // Checking both bytes of a value relies on the numbers chosen. 2550 is 0x09F6, while the
        // factory levels are 0x0190, 0x0320, 0x0640 and 0x0C80, so low and high byte both differ.
        // A page up gives 900, 1300, 2100 and 3700, which also differ in both. A new number must
        // be checked the same way.
        const QString name = QStringLiteral("level %1 ").arg(level + 1);
        cases.push_back({name + "X typed, linked",
                         [level](Harness& harness) { TypeAndEnter(harness, kX[level], QStringLiteral("2550")); },
                         Union(XBytes(level), YBytes(level))});
        // Only the Y slider is moved, but the X bytes are expected as well because the axes start
        // linked.
        cases.push_back({name + "Y slider, linked", key(kYSlider[level], Qt::Key_PageUp),
                         Union(XBytes(level), YBytes(level))});
        // Box 1063 must be clicked first, or the commit would change X too. The flag byte of this
        // level alone is expected: the other levels still have X equal to Y, so their flags stay
        // 0.
        cases.push_back({name + "Y typed, apart",
                         [level](Harness& harness) {
                             harness.Click(Page(harness)->Control(1063));
                             TypeAndEnter(harness, kY[level], QStringLiteral("2550"));
                         },
                         Union({SeparateAt(level)}, YBytes(level))});
        // The mirror case: with the axes apart, moving X must leave the Y bytes alone.
        cases.push_back({name + "X slider, apart",
                         [level](Harness& harness) {
                             harness.Click(Page(harness)->Control(1063));
                             Slider(harness, kXSlider[level])->setFocus();
                             QTest::keyClick(Slider(harness, kXSlider[level]), Qt::Key_PageUp);
                         },
                         Union({SeparateAt(level)}, XBytes(level))});
    }
    return cases;
}

}  // namespace

// Drives the page as a user would and checks three places: the widgets, the working copy (Wanted)
// and the simulated mouse's block. The test functions build their own Harness, so none depends on
// what another left behind. A test that needs unusual device values puts them in the block before
// Start, since that is when the page loads them. The button state shows whether the working copy
// differs from what is saved.
class BasicSettingsPageTest : public QObject {
    Q_OBJECT
private slots:
    void APlugEventUnderThePromptWaitsForIt();
    // Qt Test pairs a test with its rows by the _data suffix, so the two names must be changed
    // together.
    void EveryControlReachesExactlyItsBytes_data();
    void EveryControlReachesExactlyItsBytes();
    void StartsFromTheDevice();
    void CommitRoundsAndLinksTheOtherAxis_data();
    void CommitRoundsAndLinksTheOtherAxis();
    void TypingAloneWritesOnlyTheWorkingCopy();
    void SlidersMoveBothAxesOnlyWhenLinked();
    void EditsCommitBothAxesOnlyWhenLinked();
    void UncheckingXYLinksEveryLevelAgain();
    void HiddenRowsKeepAndSendTheirValues();
    void LoadsOddDeviceValuesWithoutWritingThem();
    void StoresSeparateFlagsPerLevel();
    void EmptiedEditPromptsAndCommitsFifty();
    void OtherControlsReachTheMouse();
    void ApplySavesEveryPageAndKeepsWhatFailed();
    void FactoryResetShowsTheDefaults();
    void SwatchesPaintTheirColours();
};

void BasicSettingsPageTest::APlugEventUnderThePromptWaitsForIt() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    QString connectionUnderThePrompt;
    QString editUnderThePrompt;
    // The handler runs in the middle of the key press below, while the prompt counts as open. That
    // is the only moment at which the state under the prompt can be sampled, so it is stored in
    // locals and compared afterwards.
    dialog::SetMessageBoxHandler([&](QWidget*, const QString& text) {
        harness.messages << text;
        // The cable is pulled while the prompt is up: nothing changes under it.
        harness.sim.Unplug(sim::Device::Mouse);
        connectionUnderThePrompt = harness.Window().Text(MainWindow::kConnectionTextId);
        editUnderThePrompt = Text(harness, kX[1]);
    });
    Harness::TypeInto(Edit(harness, kX[1]), QString());
    // Deleting from the edit raises the prompt, and the key press returns only after the handler
    // has finished.
    QTest::keyClick(Edit(harness, kX[1]), Qt::Key_Backspace);
    QCOMPARE(harness.messages, QStringList{QStringLiteral("Enter a positive integer.")});
    // The mouse was already unplugged when this text was read, so "Wired" shows that the removal
    // was held back.
    QCOMPARE(connectionUnderThePrompt, QStringLiteral("Wired"));
    // Once the prompt is closed, the removal is handled.
    TRY_COMPARE(harness.Window().Text(MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    // With the device gone the page's edits are disabled, as they are when it starts without one.
    QVERIFY(!Edit(harness, kX[1])->isEnabled());
}

void BasicSettingsPageTest::EveryControlReachesExactlyItsBytes_data() {
    QTest::addColumn<int>("index");
    const std::vector<ControlCase> cases = ControlCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The row carries only an index, which spares ControlCase, with its std::function, a trip
        // through Qt's test data table.
        QTest::newRow(qPrintable(cases[i].name)) << static_cast<int>(i);
    }
}

void BasicSettingsPageTest::EveryControlReachesExactlyItsBytes() {
    QFETCH(int, index);
    // Copied out of the temporary vector, which is gone by the next line.
    const ControlCase c = ControlCases()[static_cast<std::size_t>(index)];
    Harness harness("wired");
    QVERIFY(harness.Start());
    // Taken after Start, so only what the action and APPLY write counts as a change.
    const sim::Block before = harness.sim.MouseBlock();
    c.act(harness);
    QVERIFY(ApplyEnabled(harness));
    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
    // One sensor command must carry the change. The button command, 16, must not be sent when no
    // button changed.
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"14"});
    const sim::Block after = harness.sim.MouseBlock();
    std::set<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            changed.insert(i);
        }
    }
    QCOMPARE(changed, c.changedBytes);
    // A successful write makes the saved settings equal to the working copy, so nothing is left to
    // apply.
    QVERIFY(!ApplyEnabled(harness));
}

void BasicSettingsPageTest::StartsFromTheDevice() {
    Harness harness("wired");
    // Must come before Start, which loads the page from the block. 0x03E8 is 1000, and both axes
    // get it so that the level stays linked.
    harness.sim.SetMouseBlock(FactoryBlockWith({{36, 0xE8}, {37, 0x03}, {38, 0xE8}, {39, 0x03}}));  // level 1 at 1000
    QVERIFY(harness.Start());
    QCOMPARE(Text(harness, kX[0]), QStringLiteral("1000"));
    // A slider position is the CPI divided by 50: 1000 / 50 = 20.
    QCOMPARE(Slider(harness, kXSlider[0])->value(), 20);
    QCOMPARE(Text(harness, kY[3]), QStringLiteral("3200"));
    QCOMPARE(Page(harness)->Get<QComboBox>(1019)->currentText(), QStringLiteral("4"));
    QVERIFY(Page(harness)->Get<QComboBox>(1019)->isEditable() == false);
    QVERIFY(!ApplyEnabled(harness));

    // Without a device every control is disabled; labels and swatches are left alone.
    Harness none("none");
    QVERIFY(none.Start());
    QVERIFY(!Edit(none, kX[0])->isEnabled());
    QVERIFY(!Page(none)->Control(1019)->isEnabled());
    QVERIFY(Page(none)->Control(1039)->isEnabled());
}

// The rows cover three ways to commit and the edges of the rule: round to the nearest 50, halfway
// going up, then keep within 50 to 26000. So 1224 gives 1200, but 1225 gives 1250. The huge number
// doesn't fit in 32 bits and must still end at the upper limit instead of wrapping round.
void BasicSettingsPageTest::CommitRoundsAndLinksTheOtherAxis_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("expected");
    QTest::newRow("1234 Enter") << "1234" << "enter" << 1250;
    QTest::newRow("1224 Tab") << "1224" << "tab" << 1200;
    QTest::newRow("1225 background") << "1225" << "background" << 1250;
    QTest::newRow("30 Enter") << "30" << "enter" << 50;
    QTest::newRow("30000 Tab") << "30000" << "tab" << 26000;
    QTest::newRow("0 background") << "0" << "background" << 50;
    QTest::newRow("huge Enter") << "99999999999999" << "enter" << 26000;
}

void BasicSettingsPageTest::CommitRoundsAndLinksTheOtherAxis() {
    QFETCH(QString, typed);
    QFETCH(QString, commit);
    QFETCH(int, expected);
    Harness harness("wired");
    QVERIFY(harness.Start());
    TypeInto(harness, kX[1], typed);
    if (commit == "enter") {
        QTest::keyClick(Edit(harness, kX[1]), Qt::Key_Return);
    } else if (commit == "tab") {
        // Tab commits by moving the focus away, so the loss of focus is checked too.
        QTest::keyClick(Edit(harness, kX[1]), Qt::Key_Tab);
        QVERIFY(!Edit(harness, kX[1])->hasFocus());
    } else {
        // The click goes to the page itself near its corner, so the edit is committed without
        // another control being used.
        QTest::mouseClick(Page(harness), Qt::LeftButton, {}, QPoint(4, 4));
    }
    const QString shown = QString::number(expected);
    QCOMPARE(Text(harness, kX[1]), shown);
    QCOMPARE(Text(harness, kY[1]), shown);
    // Both sliders follow the rounded value, not the typed one: 1234 becomes 1250, which is
    // position 25.
    QCOMPARE(Slider(harness, kXSlider[1])->value(), expected / 50);
    QCOMPARE(Slider(harness, kYSlider[1])->value(), expected / 50);
    QCOMPARE(static_cast<int>(harness.Wanted().cpiLevels[1].cpiX), expected);
    QCOMPARE(static_cast<int>(harness.Wanted().cpiLevels[1].cpiY), expected);
    QVERIFY(ApplyEnabled(harness));
    QVERIFY(harness.Window().isVisible());  // Enter closed nothing
}

// Before a commit the edited axis is already rounded in the working copy (1234 is held as 1250),
// so APPLY becomes available at once. The text stays as typed, and the slider and the other axis
// wait for the commit: position 16 is still 800 / 50.
void BasicSettingsPageTest::TypingAloneWritesOnlyTheWorkingCopy() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    TypeInto(harness, kX[1], QStringLiteral("1234"));
    QCOMPARE(Text(harness, kX[1]), QStringLiteral("1234"));
    QCOMPARE(harness.Wanted().cpiLevels[1].cpiX, 1250);
    QCOMPARE(Slider(harness, kXSlider[1])->value(), 16);
    QCOMPARE(Text(harness, kY[1]), QStringLiteral("800"));
    QCOMPARE(harness.Wanted().cpiLevels[1].cpiY, 800);
    QVERIFY(ApplyEnabled(harness));
}

void BasicSettingsPageTest::SlidersMoveBothAxesOnlyWhenLinked() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    // Position 40 is 40 * 50 = 2000 CPI. The Y slider is the one moved, to show that linking also
    // works from Y to X.
    Drag(Slider(harness, kYSlider[2]), 40);
    QCOMPARE(Slider(harness, kXSlider[2])->value(), 40);
    QCOMPARE(Text(harness, kX[2]), QStringLiteral("2000"));
    QCOMPARE(Text(harness, kY[2]), QStringLiteral("2000"));
    QCOMPARE(harness.Wanted().cpiLevels[2].cpiX, 2000);
    QCOMPARE(harness.Wanted().cpiLevels[2].cpiY, 2000);
    // Keys move it too, a step at a time.
    Slider(harness, kXSlider[2])->setFocus();
    // One step is 50 CPI, so 2000 becomes 2050. Y is checked because the key went to the X slider.
    QTest::keyClick(Slider(harness, kXSlider[2]), Qt::Key_Right);
    QCOMPARE(harness.Wanted().cpiLevels[2].cpiY, 2050);

    harness.Click(Page(harness)->Control(1063));
    QVERIFY(Page(harness)->SeparateMode());
    // Now apart, Y goes to 10 * 50 = 500 while X keeps 2050, position 41.
    Drag(Slider(harness, kYSlider[2]), 10);
    QCOMPARE(Text(harness, kY[2]), QStringLiteral("500"));
    QCOMPARE(Text(harness, kX[2]), QStringLiteral("2050"));
    QCOMPARE(Slider(harness, kXSlider[2])->value(), 41);
    QCOMPARE(harness.Wanted().cpiLevels[2].cpiX, 2050);
    QCOMPARE(harness.Wanted().cpiLevels[2].cpiY, 500);
}

void BasicSettingsPageTest::EditsCommitBothAxesOnlyWhenLinked() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    harness.Click(Page(harness)->Control(1063));
    TypeInto(harness, kX[0], QStringLiteral("1000"));
    QTest::keyClick(Edit(harness, kX[0]), Qt::Key_Return);
    // X was committed at 1000, and Y keeps its factory 400, position 8, because the box was ticked
    // first.
    QCOMPARE(Text(harness, kY[0]), QStringLiteral("400"));
    QCOMPARE(Slider(harness, kYSlider[0])->value(), 8);
    QCOMPARE(Slider(harness, kXSlider[0])->value(), 20);
    QCOMPARE(harness.Wanted().cpiLevels[0].cpiY, 400);
}

void BasicSettingsPageTest::UncheckingXYLinksEveryLevelAgain() {
    Harness harness("wired");
    // Level 1 set apart, level 2 at X 800, Y 400, level 4 (a hidden level) X 3200, Y 100.
    harness.sim.SetMouseBlock(FactoryBlockWith({{35, 1}, {38, 0x20}, {39, 0x03}, {43, 0x90}, {44, 0x01},
                                         {53, 0x64}, {54, 0x00}, {14, 3}}));
    QVERIFY(harness.Start());
    // The box is one for the whole page while the flags are per level. Here only level 1 has its
    // flag set, and that is enough to show the box ticked.
    QVERIFY(Page(harness)->Get<QCheckBox>(1063)->isChecked());
    QVERIFY(!ApplyEnabled(harness));

    // Unticking copies X over Y on all levels, the hidden one included: level 2 goes from 400 to
    // 800 and level 4 from 100 to 3200. This changes the working copy, so APPLY is enabled.
    harness.Click(Page(harness)->Control(1063));
    QVERIFY(!Page(harness)->SeparateMode());
    QCOMPARE(Text(harness, kY[1]), QStringLiteral("800"));
    QCOMPARE(Slider(harness, kYSlider[1])->value(), 16);
    QCOMPARE(harness.Wanted().cpiLevels[1].cpiY, 800);
    QCOMPARE(harness.Wanted().cpiLevels[3].cpiY, 3200);
    QVERIFY(ApplyEnabled(harness));

    // Checking it again changes no value.
    harness.Click(Page(harness)->Control(1063));
    QVERIFY(Page(harness)->SeparateMode());
    // The old Y of 400 was overwritten by the unticking and does not come back.
    QCOMPARE(Text(harness, kY[1]), QStringLiteral("800"));
    QCOMPARE(harness.Wanted().cpiLevels[1].cpiY, 800);
}

void BasicSettingsPageTest::HiddenRowsKeepAndSendTheirValues() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    Drag(Slider(harness, kXSlider[3]), 100);  // level 4 to 5000
    auto* levels = Page(harness)->Get<QComboBox>(1019);
    levels->setFocus();
    // Up moves to the previous entry, so two presses go from 4 to 2.
    QTest::keyClick(levels, Qt::Key_Up);
    QTest::keyClick(levels, Qt::Key_Up);
    QCOMPARE(levels->currentText(), QStringLiteral("2"));
    QCOMPARE(harness.Wanted().cpiLevelCount, 2);
    // A sample of the controls belonging to levels 3 and 4, among them their swatches 1052 and
    // 1053.
    for (int id : {1035, 1052, 1048, kXSlider[2], kY[3], 1053}) {
        QVERIFY2(!Page(harness)->Control(id)->isVisible(), qPrintable(QString::number(id)));
    }
    // isVisible is also false when a parent is hidden, so these two checks prove that the page
    // itself is showing and only the rows went away.
    QVERIFY(Page(harness)->Control(1043)->isVisible());  // level 2's swatch stays
    QVERIFY(Edit(harness, kX[1])->isVisible());

    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
    const sim::Block block = harness.sim.MouseBlock();
    // Only the count shrinks. The hidden levels are still sent with their values: 5000 for level 4
    // as dragged, 1600 for level 3 from the factory.
    QCOMPARE(block[14], 2);
    QCOMPARE(BlockCpi(block, 3, false), 5000);
    QCOMPARE(BlockCpi(block, 3, true), 5000);
    QCOMPARE(BlockCpi(block, 2, false), 1600);

    // Choosing four again shows the rows, swatches repainted in their colours.
    QTest::keyClick(levels, Qt::Key_Down);
    QTest::keyClick(levels, Qt::Key_Down);
    QVERIFY(Page(harness)->Control(1053)->isVisible());
    QCOMPARE(Page(harness)->Get<ColourSwatch>(1053)->grab().toImage().pixelColor(2, 2), QColor(255, 0, 0));
}

void BasicSettingsPageTest::LoadsOddDeviceValuesWithoutWritingThem() {
    Harness harness("wired");
    // Count 0, LOD 5, LED 5, level 1 at X 1234 and Y 0.
    harness.sim.SetMouseBlock(
        FactoryBlockWith({{14, 0}, {9, 5}, {8, 5}, {36, 0xD2}, {37, 0x04}, {38, 0}, {39, 0}}));
    QVERIFY(harness.Start());
    BasicSettingsPage* page = Page(harness);
    // Values the controls can't show fall back to ones they can: count 0 shows as 4, lift-off
    // distance 5 as 1mm, and LED value 5 as ticked. CPI follows the commit rule, so 1234 shows as
    // 1250 and 0 as 50.
    QCOMPARE(page->Get<QComboBox>(1019)->currentText(), QStringLiteral("4"));
    QCOMPARE(page->Get<QComboBox>(1024)->currentText(), QStringLiteral("1mm"));
    QVERIFY(page->Get<QCheckBox>(1066)->isChecked());
    QVERIFY(Edit(harness, kX[3])->isVisible());
    QCOMPARE(Text(harness, kX[0]), QStringLiteral("1250"));
    QCOMPARE(Text(harness, kY[0]), QStringLiteral("50"));
    QCOMPARE(Slider(harness, kXSlider[0])->value(), 25);
    // The working copy still holds the device's values.
    QCOMPARE(harness.Wanted().cpiLevelCount, 0);
    QCOMPARE(harness.Wanted().liftOffDistance, 5);
    QCOMPARE(harness.Wanted().cpiLevels[0].cpiX, 1234);
    QCOMPARE(harness.Wanted().cpiLevels[0].cpiY, 0);
    // Showing a corrected value is not an edit. Were the corrections written to the working copy
    // on loading, APPLY would be enabled before the user had touched anything.
    QVERIFY(!ApplyEnabled(harness));

    // The next APPLY stores what the page shows.
    harness.Click(page->Control(1064));
    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
    const sim::Block block = harness.sim.MouseBlock();
    QCOMPARE(block[14], 4);
    QCOMPARE(block[9], 1);
    // A ticked box is stored as 0, so the odd 5 becomes 0 here.
    QCOMPARE(block[8], 0);
    QCOMPARE(BlockCpi(block, 0, false), 1250);
    QCOMPARE(BlockCpi(block, 0, true), 50);
    QVERIFY(!ApplyEnabled(harness));
}

void BasicSettingsPageTest::StoresSeparateFlagsPerLevel() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    harness.Click(Page(harness)->Control(1063));
    Drag(Slider(harness, kYSlider[3]), 32);  // level 4: X 3200, Y 1600
    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
    const sim::Block block = harness.sim.MouseBlock();
    // Only level 4 has X and Y apart (3200 and 1600), so only its flag, at 35 + 15 = 50, is set,
    // though the box applies to the whole page.
    QCOMPARE(block[35 + 3 * 5], 1);
    QCOMPARE(block[35 + 2 * 5], 0);
    QCOMPARE(block[35], 0);
    QCOMPARE(BlockCpi(block, 3, true), 1600);
    QCOMPARE(harness.Wanted().cpiLevels[3].separateXY, 1);
}

void BasicSettingsPageTest::EmptiedEditPromptsAndCommitsFifty() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    QLineEdit* edit = Edit(harness, kX[2]);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(harness.messages, QStringList{QStringLiteral("Enter a positive integer.")});
    // The edit is not left empty: it gets the lowest value, 50, and keeps the focus with the text
    // selected, so the next digit typed replaces it.
    QCOMPARE(edit->text(), QStringLiteral("50"));
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), QStringLiteral("50"));
    QCOMPARE(Slider(harness, kXSlider[2])->value(), 1);
    QCOMPARE(harness.Wanted().cpiLevels[2].cpiX, 50);
    QVERIFY(ApplyEnabled(harness));
}

void BasicSettingsPageTest::OtherControlsReachTheMouse() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    BasicSettingsPage* page = Page(harness);
    harness.Click(page->Control(1066));
    // The box works the other way round from the setting: ticked means LED off, stored as 0.
    QCOMPARE(harness.Wanted().liftOffLed, 0);
    harness.Click(page->Control(1064));
    harness.Click(page->Control(1065));
    auto* lod = page->Get<QComboBox>(1024);
    lod->setFocus();
    QTest::keyClick(lod, Qt::Key_Down);
    QCOMPARE(harness.Wanted().liftOffDistance, 2);
    QVERIFY(ApplyEnabled(harness));
    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
    // All four changes travel in a single command.
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"14"});
    const sim::Block block = harness.sim.MouseBlock();
    QCOMPARE(block[8], 0);
    QCOMPARE(block[9], 2);
    QCOMPARE(block[10], 1);
    QCOMPARE(block[11], 1);
    QVERIFY(!ApplyEnabled(harness));

    // Unticking them again is a change back to what the mouse holds now.
    harness.Click(page->Control(1066));
    QCOMPARE(harness.Wanted().liftOffLed, 1);
    // The value 1 is the factory one, yet it counts as a change, because the comparison is with
    // what the last APPLY saved.
    QVERIFY(ApplyEnabled(harness));
}

void BasicSettingsPageTest::ApplySavesEveryPageAndKeepsWhatFailed() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    TypeInto(harness, kX[0], QStringLiteral("1000"));
    QTest::keyClick(Edit(harness, kX[0]), Qt::Key_Return);
    // Written straight into the working copy, so no widget reports the change and the button has
    // to be refreshed by hand.
    harness.Wanted().buttons[5].actionType = 0xFF;  // a change on another page
    harness.Window().RefreshApplyButton();

    // The sensor write is refused; the button write goes through.
    harness.sim.FailTransfers(sim::Device::Mouse, 1, EACCES, sim::Transfer::Send);
    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
    // The refused command is listed too, and the button commands follow it: one failure does not
    // stop the rest.
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"14", "16", "16"}));
    // Button records are seven bytes from offset 55, so button 5 starts at 55 + 35 = 90.
    QCOMPARE(harness.sim.MouseBlock()[55 + 5 * 7], 0xFF);
    QCOMPARE(harness.Saved().buttons[5].actionType, 0xFF);
    // Each part is saved by its own result: the button change is saved while the CPI stays at 400.
    // That difference keeps APPLY enabled for another try.
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 400);
    QVERIFY(ApplyEnabled(harness));

    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
    // The second APPLY sends only the part that failed, and the three commands compared earlier
    // are not listed again.
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"14"});
    QCOMPARE(BlockCpi(harness.sim.MouseBlock(), 0, false), 1000);
    QVERIFY(!ApplyEnabled(harness));
}

void BasicSettingsPageTest::FactoryResetShowsTheDefaults() {
    Harness harness("wired");
    // Two levels, 2 mm and 1000 CPI all differ from the factory settings, so the reset has
    // something visible to undo.
    harness.sim.SetMouseBlock(FactoryBlockWith({{14, 2}, {9, 2}, {36, 0xE8}, {37, 0x03}, {38, 0xE8}, {39, 0x03}}));
    QVERIFY(harness.Start());
    QCOMPARE(Text(harness, kX[0]), QStringLiteral("1000"));
    harness.Click(harness.Get<QPushButton>(MainWindow::kFactoryResetId));
    const QString defaults[] = {"400", "800", "1600", "3200"};
    for (int level = 0; level < 4; ++level) {
        QCOMPARE(Text(harness, kX[level]), defaults[level]);
        QCOMPARE(Text(harness, kY[level]), defaults[level]);
        // Rows 3 and 4 were hidden by the count of 2 and must come back with the count of 4.
        QVERIFY(Edit(harness, kX[level])->isVisible());
    }
    QCOMPARE(Page(harness)->Get<QComboBox>(1019)->currentText(), QStringLiteral("4"));
    QCOMPARE(Page(harness)->Get<QComboBox>(1024)->currentText(), QStringLiteral("1mm"));
    // The reset leaves the working copy and the saved settings equal, so no APPLY is needed after
    // it.
    QVERIFY(!ApplyEnabled(harness));
}

void BasicSettingsPageTest::SwatchesPaintTheirColours() {
    ColourSwatch swatch;
    swatch.resize(12, 8);
    // A swatch with no colour set yet paints this light grey.
    QCOMPARE(swatch.grab().toImage().pixelColor(3, 3), QColor(240, 240, 240));
    // The number holds red in its low byte and blue in its high one, the reverse of the usual
    // 0xRRGGBB, so 0x0000FF paints red.
    swatch.SetFillColour(0x0000FF);
    QCOMPARE(swatch.grab().toImage().pixelColor(3, 3), QColor(255, 0, 0));
    swatch.SetFillColour(0xFF0000);
    // The corner pixel is read to show that the fill reaches the edge, with no border.
    QCOMPARE(swatch.grab().toImage().pixelColor(0, 0), QColor(0, 0, 255));

    Harness harness("wired");
    QVERIFY(harness.Start());
    const QColor expected[] = {QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0)};
    const int ids[] = {1039, 1043, 1052, 1053};
    for (int level = 0; level < 4; ++level) {
        QCOMPARE(Page(harness)->Get<ColourSwatch>(ids[level])->grab().toImage().pixelColor(1, 1), expected[level]);
    }
}

QTEST_MAIN(BasicSettingsPageTest)

}  // namespace basic_settings_page_test
#include "basic_settings_page_test.moc"
