// The key capture dialog with key events as the platforms deliver them (with an X
// keysym, and without one), and the fixed CPI dialog's linked and separate modes.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "device/protocol/key_tables.h"
#include "harness.h"
#include "pages/fixed_cpi_dialog.h"
#include "pages/key_capture_dialog.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace key_dialogs_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// A key press and release as xcb delivers them: with the X keysym.
void PressWithKeysym(QWidget* target, int key, quint32 keysym, Qt::KeyboardModifiers modifiers = {}) {
    // The release follows the press because the dialog captures from both. The keysym goes in as
    // the event's native virtual key, with the scan code left at 0. sendEvent delivers before it
    // returns, so the event can live on the stack.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, modifiers, 0, keysym, 0);
        QApplication::sendEvent(target, &event);
    }
}

// Reads what the user would see in the key field. The cast is unchecked, so the control with this
// id has to stay a QLabel.
QString KeyField(const KeyCaptureDialog& dialog) {
    return static_cast<QLabel*>(dialog.Control(KeyCaptureDialog::kKeyFieldId))->text();
}

// The tests that move the focus need an active window. A failed QVERIFY returns from this helper
// only: the calling test is marked as failed but runs on.
void Show(QDialog& dialog) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

QLineEdit* Edit(const FixedCpiDialog& dialog, int id) {
    return static_cast<QLineEdit*>(dialog.Control(id));
}
QSlider* Slider(const FixedCpiDialog& dialog, int id) {
    return static_cast<QSlider*>(dialog.Control(id));
}

}  // namespace

// Each slot builds its own dialogs on the stack, without a parent. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once per row.
class KeyDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void KeysWithTheirKeysym_data();
    void KeysWithTheirKeysym();
    void KeysWithoutAKeysym_data();
    void KeysWithoutAKeysym();
    void TheLastKeyEventWinsAndNoneIsSwallowed();
    void OkGivesThePrefixTheKeyAndItsUsage();
    void EachRunStartsFromNoKey();
    void EnterClosesOnlyFromOkAndEscapeCancels();
    void FixedCpiOpensLinkedAt400();
    void FixedCpiCommitsRoundedValues_data();
    void FixedCpiCommitsRoundedValues();
    void FixedCpiSeparateModeAndBack();
    void FixedCpiEnterKeepsItOpenAndEscapeCancels();
};

// Each row pairs a Qt key and its keysym with the text the key field shows and the virtual key
// that OK hands over.
void KeyDialogsTest::KeysWithTheirKeysym_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("keysym");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("virtualKey");
    // Qt::Key_Shift is the same for both Shift keys, so the side can only come from the keysym:
    // 0xffe2 has to give the right one, 0xA1.
    QTest::newRow("right shift") << int(Qt::Key_Shift) << 0xffe2u << "Right SHIFT" << 0xA1;
    QTest::newRow("left control") << int(Qt::Key_Control) << 0xffe3u << "Left CONTROL" << 0xA2;
    QTest::newRow("right alt") << int(Qt::Key_Alt) << 0xffeau << "Right ALT" << 0xA5;
    QTest::newRow("right super") << int(Qt::Key_Super_R) << 0xffecu << "Right Window" << 0x5C;
    // This row and the next send the same Qt key and show the same "0". Only the keysym separates
    // them: 0xffb0 gives the keypad's 0x60, 0x30 the main row's 0x30.
    QTest::newRow("keypad 0") << int(Qt::Key_0) << 0xffb0u << "0" << 0x60;
    QTest::newRow("main-row 0") << int(Qt::Key_0) << 0x30u << "0" << 0x30;
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << 0xffabu << "+" << 0x6B;
    QTest::newRow("a") << int(Qt::Key_A) << 0x61u << "A" << 0x41;
    QTest::newRow("F13") << int(Qt::Key_F13) << 0xffcau << "F13" << 0x7C;
    // A key the dialog has no name for leaves the field empty and gives virtual key 0, the same
    // value as no key at all.
    QTest::newRow("unnamed") << int(Qt::Key_unknown) << 0x00e4u << "" << 0;
}

void KeyDialogsTest::KeysWithTheirKeysym() {
    QFETCH(int, key);
    QFETCH(quint32, keysym);
    KeyCaptureDialog dialog(nullptr);
    Show(dialog);
    // The events go to a check box, not to the dialog, so this also proves that keys are captured
    // while a child control receives them.
    PressWithKeysym(dialog.Control(KeyCaptureDialog::kShiftId), key, keysym);
    QTEST(KeyField(dialog), "name");
    // OK is clicked with the mouse, since a key pressed on it would be captured in place of the
    // one under test.
    QTest::mouseClick(dialog.Control(KeyCaptureDialog::kOkId), Qt::LeftButton);
    QTEST(static_cast<int>(dialog.CapturedVirtualKey()), "virtualKey");
}

// Here the modifiers column stands in for the keysym: Key_0 with KeypadModifier has to give 0x60,
// and without it 0x30.
void KeyDialogsTest::KeysWithoutAKeysym_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("virtualKey");
    QTest::newRow("keypad 0") << int(Qt::Key_0) << int(Qt::KeypadModifier) << 0x60;
    QTest::newRow("main-row 0") << int(Qt::Key_0) << 0 << 0x30;
    QTest::newRow("keypad /") << int(Qt::Key_Slash) << int(Qt::KeypadModifier) << 0x6F;
    // With no keysym nothing tells the side, and the left Shift, 0xA0, is the answer.
    QTest::newRow("shift") << int(Qt::Key_Shift) << 0 << 0xA0;
    QTest::newRow("F5") << int(Qt::Key_F5) << 0 << 0x74;
    QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << 0x1B;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << 0x22;
    QTest::newRow("semicolon") << int(Qt::Key_Semicolon) << 0 << 0xBA;
}

void KeyDialogsTest::KeysWithoutAKeysym() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, virtualKey);
    KeyCaptureDialog dialog(nullptr);
    Show(dialog);
    QWidget* target = dialog.Control(KeyCaptureDialog::kAltId);
    // This constructor leaves the native codes at 0, which is what the dialog sees on a platform
    // that gives no keysym.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::KeyboardModifiers(modifiers));
        QApplication::sendEvent(target, &event);
    }
    // The expected text comes from the key table itself, so the rows need to state only the
    // virtual key.
    QCOMPARE(KeyField(dialog), QString::fromStdString(VirtualKeyName(static_cast<std::uint16_t>(virtualKey))));
    // The escape row has already cancelled the dialog by now, so there is no OK to click. Its
    // captured key is still read below, since closing does not clear it.
    if (dialog.isVisible()) {
        QTest::mouseClick(dialog.Control(KeyCaptureDialog::kOkId), Qt::LeftButton);
    }
    QCOMPARE(static_cast<int>(dialog.CapturedVirtualKey()), virtualKey);
}

// Presses and releases both count as key events, so letting go of Shift after A replaces A in the
// field. QTest sends no keysym, hence "Left SHIFT".
void KeyDialogsTest::TheLastKeyEventWinsAndNoneIsSwallowed() {
    KeyCaptureDialog dialog(nullptr);
    Show(dialog);
    QWidget* shift = dialog.Control(KeyCaptureDialog::kShiftId);
    QTest::keyPress(shift, Qt::Key_Shift);
    QTest::keyPress(shift, Qt::Key_A, Qt::ShiftModifier);
    QCOMPARE(KeyField(dialog), QStringLiteral("A"));
    QTest::keyRelease(shift, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyRelease(shift, Qt::Key_Shift);
    QCOMPARE(KeyField(dialog), QStringLiteral("Left SHIFT"));
    // Space works the focused check box and is captured as well.
    shift->setFocus();
    QTest::keyClick(shift, Qt::Key_Space);
    QCOMPARE(KeyField(dialog), QStringLiteral("SPACE"));
    QVERIFY(static_cast<QCheckBox*>(shift)->isChecked());
}

void KeyDialogsTest::OkGivesThePrefixTheKeyAndItsUsage() {
    KeyCaptureDialog dialog(nullptr);
    Show(dialog);
    // Mouse clicks tick the two boxes without capturing a key. F5 is then sent with Ctrl and Alt
    // held, and must still come out as plain F5 behind the prefix.
    QTest::mouseClick(dialog.Control(KeyCaptureDialog::kCtrlId), Qt::LeftButton);
    QTest::mouseClick(dialog.Control(KeyCaptureDialog::kAltId), Qt::LeftButton);
    PressWithKeysym(dialog.Control(KeyCaptureDialog::kAltId), Qt::Key_F5, 0xffc2, Qt::ControlModifier | Qt::AltModifier);
    QTest::mouseClick(dialog.Control(KeyCaptureDialog::kOkId), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.ResultText(), QStringLiteral("CTRL+Alt+F5"));
    // Ctrl and Alt together give 0x05, just as the left Ctrl (0x01) and left Alt (0x04) bits of a
    // USB HID modifier byte add up. F5 is usage 0x3E in the HID keyboard table.
    QCOMPARE(dialog.Modifiers(), 0x05);
    QCOMPARE(VirtualKeyToUsage(dialog.CapturedVirtualKey()), 0x3E);
}

void KeyDialogsTest::EachRunStartsFromNoKey() {
    {
        // The inner scope destroys the first dialog before the second is built, so a key that
        // outlived its dialog would show up in the second one.
        KeyCaptureDialog first(nullptr);
        Show(first);
        QTest::keyClick(first.Control(KeyCaptureDialog::kOkId), Qt::Key_A);
        QTest::mouseClick(first.Control(KeyCaptureDialog::kOkId), Qt::LeftButton);
        QCOMPARE(first.CapturedVirtualKey(), 0x41);
    }
    KeyCaptureDialog second(nullptr);
    Show(second);
    QTest::mouseClick(second.Control(KeyCaptureDialog::kShiftId), Qt::LeftButton);
    QTest::mouseClick(second.Control(KeyCaptureDialog::kOkId), Qt::LeftButton);
    // With no key captured the text is the prefix alone, its plus sign included, and the virtual
    // key is 0.
    QCOMPARE(second.ResultText(), QStringLiteral("Shift+"));
    QCOMPARE(second.CapturedVirtualKey(), 0);
}

void KeyDialogsTest::EnterClosesOnlyFromOkAndEscapeCancels() {
    KeyCaptureDialog dialog(nullptr);
    Show(dialog);
    QWidget* ctrl = dialog.Control(KeyCaptureDialog::kCtrlId);
    ctrl->setFocus();
    // Return on a check box is captured like other keys but must not trigger OK, or the ENTER key
    // could not be chosen without closing the dialog.
    QTest::keyClick(ctrl, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(KeyField(dialog), QStringLiteral("ENTER"));
    dialog.Control(KeyCaptureDialog::kOkId)->setFocus();
    // On OK the same key does both: it is captured, so the result reads "ENTER", and it presses
    // the button.
    QTest::keyClick(dialog.Control(KeyCaptureDialog::kOkId), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.ResultText(), QStringLiteral("ENTER"));

    // A second dialog is needed because the first has already closed as accepted.
    KeyCaptureDialog cancelled(nullptr);
    Show(cancelled);
    QTest::keyClick(cancelled.Control(KeyCaptureDialog::kAltId), Qt::Key_Escape);
    QVERIFY(!cancelled.isVisible());
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));
}

void KeyDialogsTest::FixedCpiOpensLinkedAt400() {
    FixedCpiDialog dialog(nullptr);
    Show(dialog);
    QCOMPARE(Edit(dialog, FixedCpiDialog::kXEditId)->text(), QStringLiteral("400"));
    // A slider step is 50 CPI, so 400 stands at 400 / 50 = 8. X is checked by its field and Y by
    // its slider, and OK then returns both untouched.
    QCOMPARE(Slider(dialog, FixedCpiDialog::kYSliderId)->value(), 8);
    QTest::mouseClick(dialog.Control(FixedCpiDialog::kOkId), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.X(), 400u);
    QCOMPARE(dialog.Y(), 400u);
}

// Values go to the nearest multiple of 50, halves upwards, within 50 to 26000. 1224 is 24.48 steps
// and becomes 24 * 50 = 1200; 1225 is 24.5 steps and becomes 25 * 50 = 1250. An empty field counts
// as the minimum.
void KeyDialogsTest::FixedCpiCommitsRoundedValues_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("1234") << "1234" << 1250;
    QTest::newRow("1225") << "1225" << 1250;
    QTest::newRow("1224") << "1224" << 1200;
    QTest::newRow("30000") << "30000" << 26000;
    QTest::newRow("30") << "30" << 50;
    QTest::newRow("empty") << "" << 50;
}

void KeyDialogsTest::FixedCpiCommitsRoundedValues() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    FixedCpiDialog dialog(nullptr);
    Show(dialog);
    QLineEdit* x = Edit(dialog, FixedCpiDialog::kXEditId);
    Harness::TypeInto(x, typed);
    // The empty row has no characters to type, so Backspace makes the edit.
    if (typed.isEmpty()) {
        QTest::keyClick(x, Qt::Key_Backspace);
    }
    QCOMPARE(Slider(dialog, FixedCpiDialog::kXSliderId)->value(), 8);  // typing alone moves nothing
    // Leaving the field by Tab is what commits: the text is rounded and the slider moves, for
    // example to 1250 / 50 = 25.
    QTest::keyClick(x, Qt::Key_Tab);
    QCOMPARE(x->text(), QString::number(value));
    QCOMPARE(Slider(dialog, FixedCpiDialog::kXSliderId)->value(), value / 50);
    // Linked: the other axis follows.
    QCOMPARE(Edit(dialog, FixedCpiDialog::kYEditId)->text(), QString::number(value));
    QCOMPARE(Slider(dialog, FixedCpiDialog::kYSliderId)->value(), value / 50);
    QTest::mouseClick(dialog.Control(FixedCpiDialog::kOkId), Qt::LeftButton);
    QCOMPARE(static_cast<int>(dialog.X()), value);
    QCOMPARE(static_cast<int>(dialog.Y()), value);
}

void KeyDialogsTest::FixedCpiSeparateModeAndBack() {
    FixedCpiDialog dialog(nullptr);
    Show(dialog);
    QWidget* box = dialog.Control(FixedCpiDialog::kSeparateXYId);
    // The click is aimed near the corner because mouseClick would otherwise take the centre of the
    // control, which need not lie on the part that toggles.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    QSlider* y = Slider(dialog, FixedCpiDialog::kYSliderId);
    // Down, move and up play a drag by hand: Qt emits sliderPressed, sliderMoved and
    // sliderReleased in that order, and sliderMoved only while the slider is down. Position 40 is
    // 40 * 50 = 2000 CPI.
    y->setSliderDown(true);
    y->setSliderPosition(40);
    y->setSliderDown(false);
    QCOMPARE(Edit(dialog, FixedCpiDialog::kYEditId)->text(), QStringLiteral("2000"));
    QCOMPARE(Edit(dialog, FixedCpiDialog::kXEditId)->text(), QStringLiteral("400"));
    QCOMPARE(Slider(dialog, FixedCpiDialog::kXSliderId)->value(), 8);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));  // linked again: X wins
    // Y's 2000 is dropped as soon as the axes are linked, in its field and on its slider alike.
    QCOMPARE(Edit(dialog, FixedCpiDialog::kYEditId)->text(), QStringLiteral("400"));
    QCOMPARE(y->value(), 8);
    // Linked, a slider moves both.
    y->setSliderDown(true);
    y->setSliderPosition(16);
    y->setSliderDown(false);
    // The axis being dragged leads, even if it is Y: 16 * 50 = 800 reaches X too.
    QCOMPARE(Slider(dialog, FixedCpiDialog::kXSliderId)->value(), 16);
    QCOMPARE(Edit(dialog, FixedCpiDialog::kXEditId)->text(), QStringLiteral("800"));
}

void KeyDialogsTest::FixedCpiEnterKeepsItOpenAndEscapeCancels() {
    FixedCpiDialog dialog(nullptr);
    Show(dialog);
    QLineEdit* x = Edit(dialog, FixedCpiDialog::kXEditId);
    Harness::TypeInto(x, QStringLiteral("1234"));
    // Return commits the field as Tab does, 1234 becoming 1250 on both axes, but must not reach OK
    // and close the dialog.
    QTest::keyClick(x, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(x->text(), QStringLiteral("1250"));
    QCOMPARE(Edit(dialog, FixedCpiDialog::kYEditId)->text(), QStringLiteral("1250"));
    // Escape rejects the dialog even after a value was committed in it.
    QTest::keyClick(x, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

QTEST_MAIN(KeyDialogsTest)

}  // namespace key_dialogs_test
#include "key_dialogs_test.moc"
