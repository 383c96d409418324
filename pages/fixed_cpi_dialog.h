// "FIXED CPI" (template 150): asks for the X and Y resolution a button switches to,
// set together or apart, each with a slider or typed. Opens at 400 and 400, linked.
#pragma once

#include <array>
#include <cstdint>

#include "dialog/change_guard.h"
#include "dialog/template_dialog.h"

class QCheckBox;

namespace kestrova {

namespace dialog {
class ValueEdit;
}

class FixedCpiDialog : public dialog::TemplateDialog {
    Q_OBJECT
public:
    static constexpr int kSeparateXYId = 1063;
    static constexpr int kXSliderId = 1077;
    static constexpr int kXEditId = 1078;
    static constexpr int kYSliderId = 1080;
    static constexpr int kYEditId = 1079;
    static constexpr int kOkId = 1039;

    explicit FixedCpiDialog(QWidget* parent);
    ~FixedCpiDialog() override;

    // After OK.
    std::uint32_t X() const { return values_[0]; }
    std::uint32_t Y() const { return values_[1]; }

protected:
    // Enter elsewhere than on OK only shows the values again.
    void OnEnter() override { Refresh(); }
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Refresh();
    void ReadControls();
    void CommitEdit(int axis);
    void OnSliderMoved(int axis, std::uint32_t value);
    void OnSeparateClicked();
    bool Linked() const;
    int FocusedAxis() const;

    dialog::ChangeGuard refreshing_;
    std::array<dialog::ValueEdit*, 2> axes_{};
    std::array<std::uint32_t, 2> values_{400, 400};
    QCheckBox* separateBox_;
};

}  // namespace kestrova
