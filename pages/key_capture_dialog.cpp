/*
 * Records the latest key event seen while the dialog is visible and, on OK, joins it with the
 * ticked modifier boxes into one text and one bit mask. The application-wide event filter feeds
 * OnKeyEvent, which stores the code and writes its name into the key field. OnOk reads the name
 * back from that field, so the label is part of the dialog's state.
 */
#include "key_capture_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "device/protocol/button_actions.h"
#include "device/protocol/key_tables.h"
#include "key_events.h"

namespace kestrova {

namespace {

struct ModifierBox {
    int id;
    std::uint8_t bit;
};
// In the order their names make up the prefix.
constexpr ModifierBox kModifierBoxes[] = {{KeyCaptureDialog::kShiftId, modifier::kShift},
                                          {KeyCaptureDialog::kCtrlId, modifier::kCtrl},
                                          {KeyCaptureDialog::kWinId, modifier::kWin},
                                          {KeyCaptureDialog::kAltId, modifier::kAlt}};

}  // namespace

KeyCaptureDialog::KeyCaptureDialog(QWidget* parent) : dialog::TemplateDialog(152, kOkId, parent) {
    auto* ok = controls_.Get<QPushButton>(kOkId);
    connect(ok, &QPushButton::clicked, this, &KeyCaptureDialog::OnOk);
    // Filtering the application rather than the dialog catches keys whichever child widget has the
    // focus.
    qApp->installEventFilter(this);
}

KeyCaptureDialog::~KeyCaptureDialog() {
    qApp->removeEventFilter(this);
}

bool KeyCaptureDialog::eventFilter(QObject* watched, QEvent* event) {
    // A key event that travels up from the focused control to its parents is seen once
    // per receiver; recording it again changes nothing.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && isVisible()) {
        OnKeyEvent(VirtualKeyOfEvent(*static_cast<QKeyEvent*>(event)));
    }
    return QDialog::eventFilter(watched, event);
}

// An event whose key has no code arrives as 0 and replaces an earlier capture.
void KeyCaptureDialog::OnKeyEvent(std::uint16_t virtualKey) {
    capturedVirtualKey_ = virtualKey;
    controls_.Get<QLabel>(kKeyFieldId)->setText(QString::fromStdString(VirtualKeyName(virtualKey)));
}

void KeyCaptureDialog::OnOk() {
    modifiers_ = 0;
    for (const ModifierBox& box : kModifierBoxes) {
        if (controls_.Get<QCheckBox>(box.id)->isChecked()) {
            modifiers_ |= box.bit;
        }
    }
    // The prefix comes first, built from the bits just gathered.
    resultText_ = QString::fromStdString(ModifierPrefix(modifiers_)) + controls_.Get<QLabel>(kKeyFieldId)->text();
    accept();
}


}  // namespace kestrova

#include "moc_key_capture_dialog.cpp"
