/*
 * Ties a digits edit to an optional slider and reports what the user does to either as signals.
 * Focus changes and Enter only ask for a commit; the owner answers by calling Commit(), which puts
 * the typed number through the rule and writes the result to both controls. The slider is written
 * with its signals blocked, so a commit does not come back as sliderMoved.
 */
#include "value_edit.h"

#include <QSignalBlocker>
#include <QSlider>

#include "accessible_faces.h"
#include "change_guard.h"
#include "digit_edit.h"
#include "validated_read.h"

namespace kestrova::dialog {

ValueEdit::ValueEdit(DigitEdit* edit, QSlider* slider, std::uint32_t valuePerStep, CommitRule rule,
                     ChangeGuard& pageWrite, QObject* parent)
    : QObject(parent), edit_(edit), slider_(slider), valuePerStep_(valuePerStep), rule_(std::move(rule)),
      pageWrite_(pageWrite) {
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        if (!pageWrite_.Active()) {
            emit edited();
        }
    });
    connect(edit_, &DigitEdit::focusEntered, this, [this] { emit commitAsked(Trigger::FocusIn); });
    connect(edit_, &DigitEdit::focusLeft, this, [this] { emit commitAsked(Trigger::FocusOut); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { emit commitAsked(Trigger::Enter); });
    if (slider_ != nullptr) {
        SetValuePerStep(slider_, valuePerStep_);
        connect(slider_, &QSlider::valueChanged, this, [this](int position) {
            emit sliderMoved(static_cast<std::uint32_t>(position) * valuePerStep_);
        });
    }
}

std::optional<std::uint32_t> ValueEdit::TypedNumber() const {
    return LeadingNumber(edit_->text());
}

void ValueEdit::MoveSlider(std::uint32_t value) {
    if (slider_ != nullptr) {
        const QSignalBlocker blocker(slider_);
        // Rounds down to a whole step: at 50 per step, 1275 asks for position 25, while a commit
        // leaves 1275 in the text. valuePerStep_ must not be 0.
        slider_->setValue(static_cast<int>(value / valuePerStep_));
    }
}

void ValueEdit::ShowText(std::uint32_t value) {
    const ChangeGuard::Scope writing(pageWrite_);
    edit_->SetTextIfDifferent(QString::number(value));
}

std::uint32_t ValueEdit::Commit() {
    // The rule also settles an empty edit, which reaches it as nullopt.
    const std::uint32_t value = rule_(TypedNumber());
    CommitValue(value);
    return value;
}

void ValueEdit::CommitValue(std::uint32_t value) {
    MoveSlider(value);
    const QString text = QString::number(value);
    if (edit_->text() != text) {
        // Blocked so that listeners on the edit stay quiet and edited() below is the one report of
        // the commit.
        const QSignalBlocker blocker(edit_);
        edit_->setText(text);
    }
    // A text set here counts as a change, as typing does, even when it is the same.
    emit edited();
}

void ValueEdit::SetEnabled(bool enabled) {
    edit_->setEnabled(enabled);
    if (slider_ != nullptr) {
        slider_->setEnabled(enabled);
    }
}

}  // namespace kestrova::dialog

#include "moc_value_edit.cpp"
