#include "power_settings_page.h"

#include "dialog/translate.h"
#include <QCheckBox>
#include <algorithm>

#include "device/protocol/setting_table.h"
#include "device/protocol/settings.h"
#include "dialog/digit_edit.h"
#include "dialog/validated_read.h"
#include "dialog/value_edit.h"

namespace kestrova {

namespace {

constexpr int kCheckIds[] = {PowerSettingsPage::kPowerSavingCheckId, PowerSettingsPage::kDeepSleepCheckId};
constexpr int kMinutesIds[] = {PowerSettingsPage::kPowerSavingMinutesId, PowerSettingsPage::kDeepSleepMinutesId};

constexpr const char* kTimerKeys[] = {"power-saving", "deep-sleep"};

// The range of a timer's minutes, as its key takes them.
std::uint32_t FewestMinutes() {
    return SettingsPage::Key(kTimerKeys[0]).least;
}

std::uint32_t MostMinutes() {
    return SettingsPage::Key(kTimerKeys[0]).most;
}

std::uint32_t ClampMinutes(std::uint32_t minutes) {
    return std::clamp(minutes, FewestMinutes(), MostMinutes());
}

}  // namespace

PowerSettingsPage::PowerSettingsPage(UserRecords& records, QWidget* parent) : SettingsPage(161, records, parent) {
    SetDeviceControls({kPowerSavingCheckId, kPowerSavingMinutesId, kDeepSleepCheckId, kDeepSleepMinutesId});
    for (Row row : {kPowerSaving, kDeepSleep}) {
        // A committed box holds 1 to 120; an empty one counts as 1.
        auto* box = new dialog::ValueEdit(
            Get<dialog::DigitEdit>(kMinutesIds[row]), nullptr, 1,
            [](std::optional<std::uint32_t> typed) { return ClampMinutes(typed.value_or(FewestMinutes())); },
            pageValueWrite_, this);
        boxes_[row] = box;
        AddValueEdit(box);
        connect(box, &dialog::ValueEdit::edited, this, [this, row] { CommitMinutesEdit(row); });
        connect(Get<QCheckBox>(kCheckIds[row]), &QCheckBox::clicked, this, [this, row] { OnTimerClicked(row); });
    }
    for (Row row : {kPowerSaving, kDeepSleep}) {
        Explain(kCheckIds[row], Key(kTimerKeys[row]));
        Explain(kMinutesIds[row], Key(kTimerKeys[row]));
    }
    WritePageValues();
}

std::uint8_t PowerSettingsPage::RecordByte(Row row) const {
    return row == kPowerSaving ? Wanted().powerSavingTime : Wanted().deepSleepTime;
}

void PowerSettingsPage::StoreTimer(Row row, bool on) {
    // The delay, then the timer off where it is: the off bit keeps the delay below it.
    SetKey(kTimerKeys[row], std::to_string(minutes_[row]));
    if (!on) {
        SetKey(kTimerKeys[row], "off");
    }
}

bool PowerSettingsPage::Ticked(Row row) const {
    return Get<QCheckBox>(kCheckIds[row])->isChecked();
}

void PowerSettingsPage::WritePageValues() {
    const dialog::ChangeGuard::Scope writing(pageValueWrite_);
    for (Row row : {kPowerSaving, kDeepSleep}) {
        boxes_[row]->ShowText(minutes_[row]);
    }
}

bool PowerSettingsPage::ReadPageValues() {
    const dialog::ChangeGuard::Scope reading(pageValueWrite_);
    dialog::DigitEdit* powerSaving = boxes_[kPowerSaving]->Edit();
    return dialog::ReadNumber(powerSaving, this, minutes_[kPowerSaving]) &&
           dialog::CheckRange(powerSaving, this, minutes_[kPowerSaving], FewestMinutes(), MostMinutes()) &&
           dialog::ReadNumber(boxes_[kDeepSleep]->Edit(), this, minutes_[kDeepSleep]);
}

void PowerSettingsPage::CommitMinutesEdit(Row row) {
    if (pageValueWrite_.Active()) {
        return;
    }
    dialog::ValueEdit* box = boxes_[row];
    const std::optional<std::uint32_t> typed = box->TypedNumber();
    if (!typed) {
        return;  // an emptied box changes nothing until it holds a number again
    }
    minutes_[row] = ClampMinutes(*typed);
    StoreTimer(row, Ticked(row));
    RefreshApplyButton();
    box->Edit()->deselect();
    box->Edit()->setFocus(Qt::OtherFocusReason);
    WritePageValues();
}

void PowerSettingsPage::OnTimerClicked(Row row) {
    ReadPageValues();
    const bool on = Ticked(row);
    boxes_[row]->Edit()->setEnabled(on);
    StoreTimer(row, on);
    RefreshApplyButton();
}

void PowerSettingsPage::ShowEqualDelaysRule() {
    if (minutes_[kPowerSaving] == minutes_[kDeepSleep]) {
        boxes_[kPowerSaving]->Edit()->setEnabled(false);
        Get<QCheckBox>(kPowerSavingCheckId)->setChecked(false);
    }
}

void PowerSettingsPage::LoadFromSettings() {
    for (Row row : {kPowerSaving, kDeepSleep}) {
        const std::uint8_t stored = RecordByte(row);
        minutes_[row] = stored & kTimerMinutesMask;
        const bool on = (stored & kTimerOffFlag) == 0;
        Get<QCheckBox>(kCheckIds[row])->setChecked(on);
        boxes_[row]->Edit()->setEnabled(on);
    }
    ShowEqualDelaysRule();
    WritePageValues();
}

void PowerSettingsPage::StoreToSettings() {
    ReadPageValues();
    for (Row row : {kPowerSaving, kDeepSleep}) {
        StoreTimer(row, Ticked(row));
    }
    // The bytes just stored are sent as they are; only the page shows the rule.
    ShowEqualDelaysRule();
}

void PowerSettingsPage::OnBackgroundClick(dialog::ValueEdit* focused) {
    // Only the power-saving box is committed by a click beside it.
    if (focused == boxes_[kPowerSaving]) {
        focused->Commit();
    }
}

}  // namespace kestrova
