#include "advanced_settings_page.h"

#include "dialog/translate.h"
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <algorithm>

#include "device/connection_state.h"
#include "device/setting_rules.h"
#include "device/settings.h"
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

std::string RateText(int entry) {
    return std::to_string(rules::kReportRatesHz[static_cast<std::size_t>(entry)]);
}

const char* SpdtWord(int index) {
    return index == kSpdtSpeed ? "speed" : index == kSpdtSafe ? "safe" : "off";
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
    Explain(kMotionSyncId, dialog::Tr("Motion sync: times the sensor's readings to the reports the mouse sends, "
                                      "for more even movement at a delay of up to one report."));
    Explain(kPollingRateId, dialog::Tr("Report rate: how many times a second the mouse reports to the computer, in "
                                       "hertz: 1000, 2000 or 4000. On the cable it is always 1000."));
    Explain(kSlamclickFilterId, dialog::Tr("Slamclick filter: ignores the clicks that setting the mouse down hard "
                                           "can cause."));
    Explain(kMotionJitterFilterId, dialog::Tr("Motion jitter filter: keeps the pointer still against tiny "
                                              "movements of the sensor."));
    const char* const filterTexts[kFilterCount] = {
        "Multiclick filter of the left button: ignores a second click that follows too closely, as a worn switch "
        "makes. 0 (off) to 25, in the mouse's own steps; more filters more.",
        "Multiclick filter of the right button: ignores a second click that follows too closely, as a worn switch "
        "makes. 0 (off) to 25, in the mouse's own steps; more filters more.",
        "Multiclick filter of the middle button: ignores a second click that follows too closely, as a worn "
        "switch makes. 0 (off) to 25, in the mouse's own steps; more filters more.",
        "Multiclick filter of the forward button: ignores a second click that follows too closely, as a worn "
        "switch makes. 0 (off) to 25, in the mouse's own steps; more filters more.",
        "Multiclick filter of the back button: ignores a second click that follows too closely, as a worn switch "
        "makes. 0 (off) to 25, in the mouse's own steps; more filters more."};
    for (int filter = 0; filter < kFilterCount; ++filter) {
        Explain(kFilterSliderIds[filter], dialog::Tr(filterTexts[filter]));
        Explain(kFilterEditIds[filter], dialog::Tr(filterTexts[filter]));
    }
    const char* const spdtText =
        "SPDT mode of the %1 button: the TQ modes read the switch's second contact, so no multiclick filter is "
        "needed (Speed: the quickest click, Safe: the surest); OFF uses the multiclick filter.";
    Explain(kLeftSpdtId, dialog::Tr(spdtText).arg(dialog::Tr("left")));
    Explain(kRightSpdtId, dialog::Tr(spdtText).arg(dialog::Tr("right")));
    // The two filter flags share a byte, which their keys write whole.
    Bind({KeyCheck(kMotionSyncId, "motion-sync"), KeyCheck(kSlamclickFilterId, "slamclick-filter"),
          KeyCheck(kMotionJitterFilterId, "motion-jitter-filter")});
    connect(pollingRate_, &QComboBox::activated, this, [this](int entry) {
        SetKey("report-rate", RateText(entry));
        RefreshApplyButton();
    });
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
    SetKey(SpdtKey(filter), SpdtWord(index));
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


void AdvancedSettingsPage::LoadPollingRate() {
    switch (Connection()) {
        case ConnectionKind::Wired:
            // Over the cable the mouse reports at 1000 Hz, whatever it keeps for wireless.
            pollingRate_->setCurrentIndex(kRate1000);
            pollingRate_->setEnabled(false);
            break;
        case ConnectionKind::Wireless:
            pollingRate_->setEnabled(true);
            pollingRate_->setCurrentIndex(RateEntry(Wanted().pollingRate));
            break;
        case ConnectionKind::None:
            break;
    }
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
    LoadPollingRate();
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
    if (pollingRate_->currentIndex() >= 0) {
        SetKey("report-rate", RateText(pollingRate_->currentIndex()));
    }
    for (int filter = 0; filter < kFilterCount; ++filter) {
        const std::string slider = std::to_string(filters_[filter]->Slider()->value());
        const int spdt = filter < kSpdtFilters ? Get<QComboBox>(filter == 0 ? kLeftSpdtId : kRightSpdtId)->currentIndex()
                                               : kSpdtOff;
        if (spdt < 0) {
            continue;  // no entry chosen: the byte stays
        }
        if (filter < kSpdtFilters) {
            SetKey(SpdtKey(filter), SpdtWord(spdt));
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
