#include "advanced_settings_page.h"

#include "dialog/translate.h"
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <algorithm>

#include "device/protocol/connection_state.h"
#include "device/protocol/setting_rules.h"
#include "device/protocol/setting_table.h"
#include "device/protocol/settings.h"
#include "dialog/digit_edit.h"
#include "dialog/value_edit.h"

namespace kestrova {

namespace {

using rules::ClampFilter;
using rules::kLargestFilter;
using rules::kShownForOddFilter;
using rules::kSpdtSafeMode;
using rules::kSpdtSpeedMode;
enum SpdtEntry { kSpdtOff = 0, kSpdtSpeed = 1, kSpdtSafe = 2 };

constexpr int kRate1000 = 0;
constexpr int kSpdtFilters = static_cast<int>(rules::kSpdtFilterCount);
static_assert(AdvancedSettingsPage::kFilterCount == static_cast<int>(rules::kFilterCount));

std::string FilterKey(int filter) {
    return std::string("filter.") + rules::kFilterNames[static_cast<std::size_t>(filter)];
}

std::string SpdtKey(int filter) {
    return std::string("spdt.") + rules::kFilterNames[static_cast<std::size_t>(filter)];
}

// The SPDT list's entries are the words of its key, off first.
const std::string& SpdtWord(int filter, int index) {
    return SettingsPage::Key(SpdtKey(filter)).choices[static_cast<std::size_t>(index)];
}

std::uint8_t ClickFilter(const SettingsRecord& record, int filter) {
    return record.buttons[rules::kFilterEntries[static_cast<std::size_t>(filter)]].clickFilter;
}

int RateEntry(std::uint8_t code) {
    return rules::ReportRateEntry(code);
}


}  // namespace

AdvancedSettingsPage::AdvancedSettingsPage(UserRecords& records, QWidget* parent) : SettingsPage(140, records, parent), pollingRate_(Get<QComboBox>(kPollingRateId)) {
    std::vector<int> deviceControls = {kMotionSyncId, kPollingRateId, kSlamclickFilterId,
                                       kMotionJitterFilterId, kLeftSpdtId, kRightSpdtId};
    for (int filter = 0; filter < kFilterCount; ++filter) {
        deviceControls.insert(deviceControls.end(), {kFilterSliderIds[filter], kFilterEditIds[filter]});
        auto* slider = Get<QSlider>(kFilterSliderIds[filter]);
        slider->setRange(0, kLargestFilter);
        // A committed filter is the typed number up to 25; an empty edit commits 0.
        auto* pair = new dialog::ValueEdit(
            Get<dialog::DigitEdit>(kFilterEditIds[filter]), slider, 1,
            [](std::optional<std::uint32_t> typed) { return ClampFilter(typed.value_or(0)); }, pageValueWrite_, this);
        filters_[filter] = pair;
        AddValueEdit(pair);
        pair->MoveSlider(filterValues_[filter]);
        connect(pair, &dialog::ValueEdit::sliderMoved, this, [this, filter](std::uint32_t value) {
            filterValues_[filter] = static_cast<std::uint8_t>(value);
            SetKey(FilterKey(filter), std::to_string(value));
            RefreshApplyButton();
            WritePageValues();
        });
        connect(pair, &dialog::ValueEdit::edited, this, [this, filter] { OnFilterEdited(filter); });
        connect(pair, &dialog::ValueEdit::commitAsked, pair, [pair] { pair->Commit(); });
    }
    SetDeviceControls(deviceControls);
    for (int filter = 0; filter < kFilterCount; ++filter) {
        Explain(kFilterSliderIds[filter], Key(FilterKey(filter)));
        Explain(kFilterEditIds[filter], Key(FilterKey(filter)));
    }
    Explain(kLeftSpdtId, Key(SpdtKey(0)));
    Explain(kRightSpdtId, Key(SpdtKey(1)));
    // The two filter flags share a byte, which their keys write whole.
    BindKey(kMotionSyncId, "motion-sync");
    BindKey(kSlamclickFilterId, "slamclick-filter");
    BindKey(kMotionJitterFilterId, "motion-jitter-filter");
    BindKey(kPollingRateId, "report-rate");
    for (int filter = 0; filter < kSpdtFilters; ++filter) {
        auto* spdt = Get<QComboBox>(filter == 0 ? kLeftSpdtId : kRightSpdtId);
        spdt->setCurrentIndex(kSpdtOff);
        connect(spdt, &QComboBox::activated, this, [this, filter](int index) { OnSpdtChosen(filter, index); });
    }
    Get<QCheckBox>(kSlamclickFilterId)->setChecked(true);
    WritePageValues();
}

void AdvancedSettingsPage::WritePageValues() {
    const dialog::ChangeGuard::Scope writing(pageValueWrite_);
    for (int filter = 0; filter < kFilterCount; ++filter) {
        filters_[filter]->ShowText(filterValues_[filter]);
    }
}

void AdvancedSettingsPage::ReadPageValues() {
    // Every edit holds a committed number by now: it is committed when it loses the focus.
    const dialog::ChangeGuard::Scope reading(pageValueWrite_);
    for (int filter = 0; filter < kFilterCount; ++filter) {
        filterValues_[filter] =
            static_cast<std::uint8_t>(std::min<std::uint32_t>(filters_[filter]->TypedNumber().value_or(0), 255));
    }
}

void AdvancedSettingsPage::OnFilterEdited(int filter) {
    if (pageValueWrite_.Active()) {
        return;
    }
    const std::optional<std::uint32_t> typed = filters_[filter]->TypedNumber();
    if (!typed) {
        return;  // an emptied edit waits for its commit
    }
    filterValues_[filter] = ClampFilter(*typed);
    SetKey(FilterKey(filter), std::to_string(filterValues_[filter]));
    filters_[filter]->MoveSlider(filterValues_[filter]);
    WritePageValues();
    RefreshApplyButton();
}

void AdvancedSettingsPage::OnSpdtChosen(int filter, int index) {
    dialog::ValueEdit* pair = filters_[filter];
    SetKey(SpdtKey(filter), SpdtWord(filter, index));
    if (index == kSpdtOff) {
        pair->SetEnabled(true);
        SetKey(FilterKey(filter), std::to_string(pair->Slider()->value()));
    } else {
        filterValues_[filter] = kShownForOddFilter;
        pair->CommitValue(kShownForOddFilter);
        pair->SetEnabled(false);
    }
    RefreshApplyButton();
}


void AdvancedSettingsPage::LoadSpdt(int filter) {
    auto* spdt = Get<QComboBox>(filter == 0 ? kLeftSpdtId : kRightSpdtId);
    const std::uint8_t stored = ClickFilter(Wanted(), filter);
    if (stored == kSpdtSpeedMode || stored == kSpdtSafeMode) {
        // The slider and edit keep what they showed.
        spdt->setCurrentIndex(stored == kSpdtSpeedMode ? kSpdtSpeed : kSpdtSafe);
        filters_[filter]->SetEnabled(false);
        return;
    }
    spdt->setCurrentIndex(kSpdtOff);
    filters_[filter]->SetEnabled(true);
    filterValues_[filter] = stored <= kLargestFilter ? stored : kShownForOddFilter;
    filters_[filter]->MoveSlider(filterValues_[filter]);
}

void AdvancedSettingsPage::LoadFromSettings() {
    LoadBindings();
    for (int filter = 0; filter < kFilterCount; ++filter) {
        if (filter < kSpdtFilters) {
            LoadSpdt(filter);
            continue;
        }
        const std::uint8_t stored = ClickFilter(Wanted(), filter);
        filterValues_[filter] = stored <= kLargestFilter ? stored : kShownForOddFilter;
        filters_[filter]->MoveSlider(filterValues_[filter]);
    }
    WritePageValues();
}

void AdvancedSettingsPage::StoreToSettings() {
    ReadPageValues();
    StoreBindings();
    for (int filter = 0; filter < kFilterCount; ++filter) {
        const std::string slider = std::to_string(filters_[filter]->Slider()->value());
        const int spdt = filter < kSpdtFilters ? Get<QComboBox>(filter == 0 ? kLeftSpdtId : kRightSpdtId)->currentIndex()
                                               : kSpdtOff;
        if (spdt < 0) {
            continue;  // no entry chosen: the byte stays
        }
        if (filter < kSpdtFilters) {
            SetKey(SpdtKey(filter), SpdtWord(filter, spdt));
        }
        if (spdt == kSpdtOff) {
            SetKey(FilterKey(filter), slider);
        }
    }
}

void AdvancedSettingsPage::ShowReportedRate(std::uint8_t reported) {
    const bool wireless = Connection() == ConnectionKind::Wireless;
    // A code of no listed rate shows as 4000 Hz, wired or wireless.
    const int entry = RateEntry(reported);
    const bool listed = std::find(rules::kReportRateCodes.begin(), rules::kReportRateCodes.end(), reported) !=
                        rules::kReportRateCodes.end();
    if (listed && entry != kRate1000 && !wireless) {
        return;  // over the cable only 1000 Hz is shown
    }
    pollingRate_->setCurrentIndex(entry);
}

void AdvancedSettingsPage::OnBackgroundClick(dialog::ValueEdit* focused) {
    if (focused != nullptr) {
        focused->Commit();
    }
}

}  // namespace kestrova
