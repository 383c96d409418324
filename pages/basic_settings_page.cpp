/*
 * Keeps a working copy of the CPI numbers, one X and one Y value per level, between the slider and
 * edit pairs and the setting keys. Slider moves, typing and commits update that copy, and the
 * slider and typing handlers also store the axis keys. While the axes are linked, a slider move or
 * a commit carries its value to the other axis, whereas typing alone touches only its own key.
 * Page writes and reads hold a shared guard, which makes the typing handler ignore text changes
 * the page causes itself. Loading fills the bound controls first and then takes the copy from
 * them; storing reads the controls back before it writes the keys.
 */
#include "basic_settings_page.h"

#include "dialog/translate.h"
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

#include "controls/colour_swatch.h"
#include "cpi_rule.h"
#include "device/protocol/setting_table.h"
#include "device/protocol/settings.h"
#include "dialog/check_box.h"
#include "dialog/digit_edit.h"
#include "dialog/validated_read.h"
#include "dialog/value_edit.h"

namespace kestrova {

BasicSettingsPage::BasicSettingsPage(UserRecords& records, QWidget* parent)
    : SettingsPage(135, records, parent),
      levelsCombo_(Get<QComboBox>(kLevelsComboId)),
      separateBox_(Get<QCheckBox>(kSeparateXYId)) {
    AddDeviceControls({kSeparateXYId});
    for (int level = 0; level < kLevels; ++level) {
        Get<ColourSwatch>(kSwatchIds[level])->SetFillColour(kSwatchColours[level]);
        for (Axis axis : {Axis::X, Axis::Y}) {
            const EditRef ref{level, axis};
            const int sliderId = axis == Axis::X ? kXSliderIds[level] : kYSliderIds[level];
            const int editId = axis == Axis::X ? kXEditIds[level] : kYEditIds[level];
            // The page links X and Y itself; the key holds the CPI rule.
            auto* pair = BindNumber(editId, sliderId, AxisKey(ref), true);
            pairs_[level][axis == Axis::X ? 0 : 1] = pair;
            // The slider gets its starting position before the signals below are connected, so
            // that move does not reach OnSliderMoved. The handlers capture ref by value because it
            // ends with this pass of the loop.
            pair->MoveSlider(Value(ref));
            connect(pair, &dialog::ValueEdit::sliderMoved, this,
                    [this, ref](std::uint32_t value) { OnSliderMoved(ref, value); });
            connect(pair, &dialog::ValueEdit::edited, this, [this, ref] { OnEditChanged(ref); });
            connect(pair, &dialog::ValueEdit::commitAsked, this, [this, ref](dialog::ValueEdit::Trigger trigger) {
                CommitCpiEdit(ref);
                // Enter also rewrites every edit and the check box from the working copy; other
                // triggers only commit the pair.
                if (trigger == dialog::ValueEdit::Trigger::Enter) {
                    WritePageValues();
                }
            });
        }
    }
    Explain(kSeparateXYId, dialog::Tr("Sets the CPI of the horizontal (X) and vertical (Y) axis apart; when off, "
                                      "both axes take the same value."));
    Get<QComboBox>(kLodComboId)->setCurrentIndex(0);
    levelsCombo_->setCurrentIndex(kLevels - 1);
    // The box is set before its toggled signal is connected, so this first showing does not run
    // OnSeparateXYClicked.
    WritePageValues();

    connect(levelsCombo_, &QComboBox::activated, this, &BasicSettingsPage::OnLevelsChosen);
    connect(separateBox_, &QCheckBox::toggled, this, &BasicSettingsPage::OnSeparateXYClicked);
}

dialog::ValueEdit* BasicSettingsPage::Pair(EditRef edit) const {
    return pairs_[edit.level][edit.axis == Axis::X ? 0 : 1];
}

std::uint32_t& BasicSettingsPage::Value(EditRef edit) {
    return edit.axis == Axis::X ? xValues_[edit.level] : yValues_[edit.level];
}

// Levels count from 0 here but from 1 in the keys: level 0 on the X axis gives "cpi.1.x".
std::string BasicSettingsPage::AxisKey(EditRef edit) {
    return "cpi." + std::to_string(edit.level + 1) + (edit.axis == Axis::X ? ".x" : ".y");
}

void BasicSettingsPage::StoreAxis(EditRef edit, std::uint32_t value) const {
    SetKey(AxisKey(edit), std::to_string(value));
}

BasicSettingsPage::EditRef BasicSettingsPage::RefOf(const dialog::ValueEdit* edit) const {
    for (int level = 0; level < kLevels; ++level) {
        for (Axis axis : {Axis::X, Axis::Y}) {
            if (Pair({level, axis}) == edit) {
                return {level, axis};
            }
        }
    }
    return {-1, Axis::X};
}

void BasicSettingsPage::WritePageValues() {
    // ShowText may change an edit's text; with the guard held, OnEditChanged returns at once
    // instead of reading a half-written page back.
    const dialog::ChangeGuard::Scope writing(pageValueWrite_);
    for (int level = 0; level < kLevels; ++level) {
        Pair({level, Axis::X})->ShowText(xValues_[level]);
        Pair({level, Axis::Y})->ShowText(yValues_[level]);
    }
    dialog::ShowTicked(separateBox_, separateXY_ != 0);
}

bool BasicSettingsPage::ReadPageValues() {
    const dialog::ChangeGuard::Scope reading(pageValueWrite_);
    // All X edits are read before the Y edits. At the first one without a number the read stops:
    // values already read stay in the working copy, and separateXY_ keeps its former state.
    for (Axis axis : {Axis::X, Axis::Y}) {
        for (int level = 0; level < kLevels; ++level) {
            const EditRef ref{level, axis};
            if (!dialog::ReadNumber(Pair(ref)->Edit(), this, Value(ref))) {
                return false;
            }
        }
    }
    separateXY_ = separateBox_->isChecked() ? 1 : 0;
    return true;
}

void BasicSettingsPage::OnSliderMoved(EditRef moved, std::uint32_t value) {
    if (separateXY_ == 0) {
        xValues_[moved.level] = yValues_[moved.level] = value;
        // Linked axes move together: dragging X of a level to 1200 also puts its Y slider, value
        // and key at 1200.
        Pair(moved.Other())->MoveSlider(value);
        StoreAxis(moved, value);
        StoreAxis(moved.Other(), value);
    } else {
        Value(moved) = value;
        StoreAxis(moved, value);
    }
    RefreshApplyButton();
    WritePageValues();
}

void BasicSettingsPage::OnEditChanged(EditRef edit) {
    if (pageValueWrite_.Active()) {
        return;
    }
    ReadPageValues();
    // Only the edit being typed in is rounded, and its text is left alone so that typing is not
    // disturbed. The rounded number shows once the edit is committed.
    Value(edit) = NormalizeCpi(Value(edit));
    StoreAxis(edit, Value(edit));
    RefreshApplyButton();
}

void BasicSettingsPage::CommitCpiEdit(EditRef edit) {
    const std::uint32_t value = CommitCpi(Pair(edit)->TypedNumber());
    Value(edit) = value;
    Pair(edit)->CommitValue(value);
    // The linked axis takes the number already rounded, so both edits end on the same value.
    if (separateXY_ == 0) {
        Value(edit.Other()) = value;
        Pair(edit.Other())->CommitValue(value);
    }
}

void BasicSettingsPage::OnLevelsChosen(int index) {
    // Entry 0 stands for one level, so the count is the index plus one.
    ShowLevelRows(index + 1);
}

void BasicSettingsPage::OnSeparateXYClicked() {
    ReadPageValues();
    if (separateXY_ != 0) {
        return;
    }
    // Linking again lets X win: a level at 800 by 1600 becomes 800 by 800, and the Y key is stored
    // to match.
    for (int level = 0; level < kLevels; ++level) {
        Pair({level, Axis::Y})->MoveSlider(xValues_[level]);
        yValues_[level] = xValues_[level];
        StoreAxis({level, Axis::Y}, yValues_[level]);
    }
    RefreshApplyButton();
    WritePageValues();
}

void BasicSettingsPage::ShowLevelRows(int count) {
    // The first row is never hidden, and a count outside 1 to kLevels shows every row. A count of
    // 2 keeps levels 0 and 1 and hides 2 and 3.
    const bool showAll = count < 1 || count > kLevels;
    for (int level = 1; level < kLevels; ++level) {
        const bool visible = showAll || level < count;
        for (int id : {kLevelLabelIds[level], kSwatchIds[level], kXLabelIds[level], kYLabelIds[level],
                       kXSliderIds[level], kYSliderIds[level], kXEditIds[level], kYEditIds[level]}) {
            Control(id)->setVisible(visible);
        }
    }
}

void BasicSettingsPage::LoadFromSettings() {
    const SettingsRecord& record = Wanted();
    LoadBindings();
    // The first level's flag decides for the whole page. It must be set before WritePageValues,
    // which ticks the box from it.
    separateXY_ = record.cpiLevels[0].separateXY != 0 ? 1 : 0;
    for (int level = 0; level < kLevels; ++level) {
        xValues_[level] = NumberOf(Pair({level, Axis::X}));
        yValues_[level] = NumberOf(Pair({level, Axis::Y}));
        Pair({level, Axis::X})->MoveSlider(xValues_[level]);
        Pair({level, Axis::Y})->MoveSlider(yValues_[level]);
    }
    ShowLevelRows(std::stoi(Key("cpi.levels").get(record)));
    WritePageValues();
}

void BasicSettingsPage::StoreToSettings() {
    ReadPageValues();
    StoreBindings();
    for (int level = 0; level < kLevels; ++level) {
        // One value for both axes, or X and Y apart, as the level's key takes it.
        const std::string x = std::to_string(xValues_[level]);
        const std::string y = std::to_string(yValues_[level]);
        // Equal axes are written as one number, such as "800", and differing ones as "800x1600".
        SetKey("cpi." + std::to_string(level + 1), x == y ? x : x + "x" + y);
    }
}

void BasicSettingsPage::OnBackgroundClick(dialog::ValueEdit* focused) {
    // A click on the background commits the edit being typed in.
    if (focused != nullptr) {
        CommitCpiEdit(RefOf(focused));
        WritePageValues();
    }
}

}  // namespace kestrova

#include "moc_basic_settings_page.cpp"
