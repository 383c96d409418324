// "  Power Settings  " (template 161): the power-saving and deep-sleep timers, each
// switched on or off by its check box, with its delay in minutes (1 to 120).
#pragma once

#include <array>
#include <cstdint>

#include "settings_page.h"

namespace kestrova {

class PowerSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    static constexpr int kPowerSavingCheckId = 1028;
    static constexpr int kDeepSleepCheckId = 1029;
    static constexpr int kPowerSavingMinutesId = 1017;
    static constexpr int kDeepSleepMinutesId = 1018;

    PowerSettingsPage(UserRecords& records, QWidget* parent);

    void LoadFromSettings() override;
    void StoreToSettings() override;

protected:
    void OnBackgroundClick(dialog::ValueEdit* focused) override;

private:
    enum Row { kPowerSaving = 0, kDeepSleep = 1, kRows = 2 };

    void WritePageValues();
    // False at the first box that holds no number, or a power-saving delay out of range.
    bool ReadPageValues();
    void CommitMinutesEdit(Row row);
    void OnTimerClicked(Row row);
    // The device shows power saving off whenever its delay equals deep sleep's.
    void ShowEqualDelaysRule();
    bool Ticked(Row row) const;
    // Puts the row's delay and whether its timer is on into the user's record.
    void StoreTimer(Row row, bool on);

    std::array<dialog::ValueEdit*, kRows> boxes_{};
    std::array<std::uint32_t, kRows> minutes_{1, 5};
};

}  // namespace kestrova
