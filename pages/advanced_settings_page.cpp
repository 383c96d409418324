#include "advanced_settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <algorithm>

#include "device/protocol/connection_state.h"
#include "device/protocol/setting_rules.h"
#include "device/protocol/setting_table.h"
#include "dialog/check_box.h"
#include "dialog/value_edit.h"

namespace kestrova {

namespace {

constexpr int kSpdtFilters = static_cast<int>(rules::kSpdtFilterCount);
static_assert(AdvancedSettingsPage::kFilterCount == static_cast<int>(rules::kFilterCount));
constexpr int kSpdtIds[kSpdtFilters] = {AdvancedSettingsPage::kLeftSpdtId, AdvancedSettingsPage::kRightSpdtId};

std::string SpdtKey(int filter) {
    return std::string("spdt.") + rules::kFilterNames[static_cast<std::size_t>(filter)];
}

// An SPDT list's first entry, its key's first word: no mode, the filter counts.
constexpr int kSpdtOff = 0;

}  // namespace

AdvancedSettingsPage::AdvancedSettingsPage(UserRecords& records, QWidget* parent)
    : SettingsPage(140, records, parent), pollingRate_(Get<QComboBox>(kPollingRateId)) {
    // Every control stands for its key; the page pairs each SPDT mode with its filter.
    for (int filter = 0; filter < kSpdtFilters; ++filter) {
        Get<QComboBox>(kSpdtIds[filter])->setCurrentIndex(kSpdtOff);
        connect(Get<QComboBox>(kSpdtIds[filter]), &QComboBox::activated, this,
                [this, filter](int index) { OnSpdtChosen(filter, index); });
    }
    for (int filter = 0; filter < kFilterCount; ++filter) {
        filters_[filter] = BoundNumber(kFilterEditIds[filter]);
        if (filter < kSpdtFilters) {
            // A filter whose button is in an SPDT mode keeps what it showed.
            HoldNumber(filters_[filter], [this, filter] { return InSpdtMode(filter); });
        }
        filters_[filter]->MoveSlider(rules::kShownForOddFilter);
        filters_[filter]->ShowText(rules::kShownForOddFilter);
    }
    dialog::ShowTicked(Get<QCheckBox>(kSlamclickFilterId), true);
}

bool AdvancedSettingsPage::InSpdtMode(int filter) const {
    return Key(SpdtKey(filter)).get(Wanted()) != Key(SpdtKey(filter)).choices[kSpdtOff];
}

void AdvancedSettingsPage::OnSpdtChosen(int filter, int index) {
    // The list's key has taken the mode; the filter follows it.
    dialog::ValueEdit* pair = filters_[filter];
    if (index == kSpdtOff) {
        pair->SetEnabled(true);
        StoreNumber(pair);
    } else {
        pair->CommitValue(rules::kShownForOddFilter);
        pair->SetEnabled(false);
    }
    RefreshApplyButton();
}

void AdvancedSettingsPage::LoadFromSettings() {
    LoadBindings();
    for (int filter = 0; filter < kSpdtFilters; ++filter) {
        filters_[filter]->SetEnabled(!InSpdtMode(filter));
    }
}

void AdvancedSettingsPage::StoreToSettings() {
    StoreBindings();
}

void AdvancedSettingsPage::ShowReportedRate(std::uint8_t reported) {
    const bool wireless = Connection() == ConnectionKind::Wireless;
    // A code of no listed rate shows as 4000 Hz, wired or wireless.
    const int entry = rules::ReportRateEntry(reported);
    const bool listed = std::find(rules::kReportRateCodes.begin(), rules::kReportRateCodes.end(), reported) !=
                        rules::kReportRateCodes.end();
    const SettingKey& rate = Key("report-rate");
    const std::string shown = rate.choices[static_cast<std::size_t>(entry)];
    if (listed && shown != rate.onTheCable && !wireless) {
        return;  // over the cable only its one rate is shown
    }
    pollingRate_->setCurrentIndex(entry);
}

void AdvancedSettingsPage::OnBackgroundClick(dialog::ValueEdit* focused) {
    if (focused != nullptr) {
        focused->Commit();
    }
}

}  // namespace kestrova

#include "moc_advanced_settings_page.cpp"
