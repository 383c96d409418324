// "  Advanced Settings  " (template 140): the report rate, motion sync, the slamclick
// and motion jitter filters, the multiclick filter of five buttons, and the SPDT mode
// of the left and right buttons, which takes the place of their filter.
#pragma once

#include <array>
#include <cstdint>

#include "settings_page.h"

class QComboBox;

namespace kestrova {

class AdvancedSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    static constexpr int kMotionSyncId = 1028;
    static constexpr int kPollingRateId = 1061;
    static constexpr int kSlamclickFilterId = 1029;
    static constexpr int kMotionJitterFilterId = 1030;
    static constexpr int kLeftSpdtId = 1062;
    static constexpr int kRightSpdtId = 1063;
    // Left, right, middle, forward, back.
    static constexpr int kFilterCount = 5;
    static constexpr int kFilterSliderIds[kFilterCount] = {1066, 1067, 1033, 1035, 1037};
    static constexpr int kFilterEditIds[kFilterCount] = {1068, 1069, 1070, 1071, 1024};

    AdvancedSettingsPage(UserRecords& records, QWidget* parent);

    // Shows the user's record; the report rate as the connection in use allows.
    void LoadFromSettings() override;
    void StoreToSettings() override;

    // The mouse reported its report rate (the value of a report-rate input report): the
    // list shows it (the session has put it into both records where the mouse keeps it).
    void ShowReportedRate(std::uint8_t reported);

protected:
    void OnBackgroundClick(dialog::ValueEdit* focused) override;

private:
    void OnSpdtChosen(int filter, int index);
    // Whether the button of a filter is in an SPDT mode, which takes the filter's place.
    bool InSpdtMode(int filter) const;

    std::array<dialog::ValueEdit*, kFilterCount> filters_{};
    QComboBox* pollingRate_;
};

}  // namespace kestrova
