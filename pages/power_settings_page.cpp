#include "power_settings_page.h"

#include "dialog/translate.h"
#include <QCheckBox>
#include <algorithm>

#include "device/protocol/setting_table.h"
#include "device/protocol/settings.h"
#include "dialog/check_box.h"
#include "dialog/digit_edit.h"
#include "dialog/validated_read.h"
#include "dialog/value_edit.h"

namespace kestrova {

namespace {

constexpr int kCheckIds[] = {PowerSettingsPage::kPowerSavingCheckId, PowerSettingsPage::kDeepSleepCheckId};
constexpr int kMinutesIds[] = {PowerSettingsPage::kPowerSavingMinutesId, PowerSettingsPage::kDeepSleepMinutesId};

constexpr const char* kTimerKeys[] = {"power-saving", "deep-sleep"};

}  // namespace

PowerSettingsPage::PowerSettingsPage(UserRecords& records, QWidget* parent) : SettingsPage(161, records, parent) {
    AddDeviceControls({kPowerSavingCheckId, kDeepSleepCheckId});
    for (Row row : {kPowerSaving, kDeepSleep}) {
        // A committed box holds the nearest delay the timer takes; an empty one counts as
        // the shortest. The page handles the changes: a timer is its box and its check box.
        boxes_[row] = BindNumber(kMinutesIds[row], 0, kTimerKeys[row], true);
        connect(boxes_[row], &dialog::ValueEdit::edited, this, [this, row] { CommitMinutesEdit(row); });
        connect(Get<QCheckBox>(kCheckIds[row]), &QCheckBox::toggled, this, [this, row] { OnTimerClicked(row); });
        Explain(kCheckIds[row], Key(kTimerKeys[row]));
    }
    WritePageValues();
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
    const SettingKey& powerSavingKey = Key(kTimerKeys[kPowerSaving]);
    return dialog::ReadNumber(powerSaving, this, minutes_[kPowerSaving]) &&
           dialog::CheckRange(powerSaving, this, minutes_[kPowerSaving], powerSavingKey.least, powerSavingKey.most) &&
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
    minutes_[row] = NearestAllowed(Key(kTimerKeys[row]), *typed);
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
        dialog::ShowTicked(Get<QCheckBox>(kPowerSavingCheckId), false);
    }
}

void PowerSettingsPage::LoadFromSettings() {
    for (Row row : {kPowerSaving, kDeepSleep}) {
        const SettingKey& key = Key(kTimerKeys[row]);
        minutes_[row] = key.number(Wanted());
        const bool on = key.get(Wanted()) != key.choices.front();
        dialog::ShowTicked(Get<QCheckBox>(kCheckIds[row]), on);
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

#include "moc_power_settings_page.cpp"
