#include "validated_read.h"
#include "translate.h"

#include <algorithm>
#include <limits>

#include "digit_edit.h"
#include "message_box.h"

namespace kestrova::dialog {

namespace {

// Shows the prompt for an edit. The edit gives up the focus while the prompt is up
// (so whatever its focus-out does happens now, whichever kind of box is shown) and
// gets it back afterwards, with its text selected for retyping.
void Prompt(DigitEdit* edit, QWidget* parent, const QString& text) {
    edit->clearFocus();
    ShowMessageBox(parent, text);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

}  // namespace

std::optional<std::uint32_t> LeadingNumber(const QString& text) {
    std::uint64_t value = 0;
    bool found = false;
    for (const QChar character : text) {
        if (character.unicode() < '0' || character.unicode() > '9') {
            break;
        }
        found = true;
        value = std::min<std::uint64_t>(value * 10 + (character.unicode() - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    if (!found) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

bool ReadNumber(DigitEdit* edit, QWidget* parent, std::uint32_t& value) {
    const std::optional<std::uint32_t> number = LeadingNumber(edit->text());
    if (!number) {
        Prompt(edit, parent, Tr(kNotANumberPrompt));
        return false;
    }
    value = *number;
    return true;
}

bool CheckRange(DigitEdit* edit, QWidget* parent, std::uint32_t value, std::uint32_t low, std::uint32_t high) {
    if (value >= low && value <= high) {
        return true;
    }
    Prompt(edit, parent, Tr(kOutOfRangePrompt).arg(low).arg(high));
    return false;
}

}  // namespace kestrova::dialog
