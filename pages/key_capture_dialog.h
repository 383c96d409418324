// "KEYBOARD KEY" (template 152): asks for one key and its modifiers. Every key press
// and release that reaches the application while the dialog is open is captured,
// the keys that work the dialog itself included, and none is swallowed.
#pragma once

#include <cstdint>

#include "dialog/template_dialog.h"

namespace kestrova {

class KeyCaptureDialog : public dialog::TemplateDialog {
    Q_OBJECT
public:
    static constexpr int kKeyFieldId = 1074;
    static constexpr int kShiftId = 1075;
    static constexpr int kCtrlId = 1076;
    static constexpr int kWinId = 1077;
    static constexpr int kAltId = 1078;
    static constexpr int kOkId = 1039;

    explicit KeyCaptureDialog(QWidget* parent);
    ~KeyCaptureDialog() override;

    // After OK: the modifier prefix and the key's name (empty when neither was given),
    // the modifier bits, and the virtual-key code of the last key event of this run
    // (0 when there was none).
    QString ResultText() const { return resultText_; }
    std::uint8_t Modifiers() const { return modifiers_; }
    std::uint16_t CapturedVirtualKey() const { return capturedVirtualKey_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnKeyEvent(std::uint16_t virtualKey);
    void OnOk();

    std::uint16_t capturedVirtualKey_ = 0;
    std::uint8_t modifiers_ = 0;
    QString resultText_;
};

}  // namespace kestrova
