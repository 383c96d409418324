#include "fixed_cpi_dialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>

#include "cpi_rule.h"
#include "device/protocol/settings.h"
#include "dialog/check_box.h"
#include "dialog/digit_edit.h"
#include "dialog/value_edit.h"

namespace kestrova {

FixedCpiDialog::FixedCpiDialog(QWidget* parent) : dialog::TemplateDialog(150, kOkId, parent) {
    separateBox_ = controls_.Get<QCheckBox>(kSeparateXYId);
    const int sliders[] = {kXSliderId, kYSliderId};
    const int edits[] = {kXEditId, kYEditId};
    for (int axis = 0; axis < 2; ++axis) {
        auto* slider = controls_.Get<QSlider>(sliders[axis]);
        slider->setRange(1, kCpiSliderMaximum);
        // Typing alone changes nothing: only a commit takes the typed value.
        auto* pair = new dialog::ValueEdit(controls_.Get<dialog::DigitEdit>(edits[axis]), slider, kCpiStep,
                                           CommitCpi, refreshing_, this);
        axes_[axis] = pair;
        pair->MoveSlider(values_[axis]);
        connect(pair, &dialog::ValueEdit::sliderMoved, this,
                [this, axis](std::uint32_t value) { OnSliderMoved(axis, value); });
        connect(pair, &dialog::ValueEdit::commitAsked, this, [this, axis](dialog::ValueEdit::Trigger trigger) {
            CommitEdit(axis);
            if (trigger == dialog::ValueEdit::Trigger::Enter) {
                Refresh();
            }
        });
    }
    connect(separateBox_, &QCheckBox::toggled, this, &FixedCpiDialog::OnSeparateClicked);
    connect(controls_.Get<QPushButton>(kOkId), &QPushButton::clicked, this, [this] {
        ReadControls();
        accept();
    });
    Refresh();
}

FixedCpiDialog::~FixedCpiDialog() {
    // Focus moves while the controls are torn down must not reach the dialog.
    for (dialog::ValueEdit* pair : axes_) {
        pair->disconnect(this);
    }
}

bool FixedCpiDialog::Linked() const {
    return !separateBox_->isChecked();
}

void FixedCpiDialog::Refresh() {
    const dialog::ChangeGuard::Scope writing(refreshing_);
    axes_[0]->ShowText(values_[0]);
    axes_[1]->ShowText(values_[1]);
}

void FixedCpiDialog::ReadControls() {
    // An edit is committed when it loses the focus, so this normally reads committed
    // values; rounding them again makes sure only a valid CPI is ever handed back.
    for (int axis = 0; axis < 2; ++axis) {
        values_[axis] = CommitCpi(axes_[axis]->TypedNumber());
    }
}

void FixedCpiDialog::CommitEdit(int axis) {
    const std::uint32_t value = CommitCpi(axes_[axis]->TypedNumber());
    values_[axis] = value;
    axes_[axis]->CommitValue(value);
    if (Linked()) {
        values_[1 - axis] = value;
        axes_[1 - axis]->CommitValue(value);
    }
}

void FixedCpiDialog::OnSliderMoved(int axis, std::uint32_t value) {
    values_[axis] = value;
    if (Linked()) {
        values_[1 - axis] = value;
        axes_[1 - axis]->MoveSlider(value);
    }
    Refresh();
}

void FixedCpiDialog::OnSeparateClicked() {
    ReadControls();
    if (Linked()) {
        // X wins over Y.
        axes_[1]->MoveSlider(values_[0]);
        values_[1] = values_[0];
        Refresh();
    }
}

int FixedCpiDialog::FocusedAxis() const {
    for (int axis = 0; axis < 2; ++axis) {
        if (axes_[axis]->Edit()->hasFocus()) {
            return axis;
        }
    }
    return -1;
}

void FixedCpiDialog::mousePressEvent(QMouseEvent* event) {
    // A click on the background commits the edit being typed in; the focus stays.
    const int axis = FocusedAxis();
    if (axis >= 0) {
        CommitEdit(axis);
    }
    QDialog::mousePressEvent(event);
}

}  // namespace kestrova

#include "moc_fixed_cpi_dialog.cpp"
