// "  Basic Settings  " (template 135): CPI levels with X and Y linked or apart, the
// lift-off distance, angle snapping, ripple control and the lift-off LED. Every user
// change goes at once into the user's record; nothing is sent from here.
#pragma once

#include <array>
#include <cstdint>

#include "settings_page.h"

class QCheckBox;
class QComboBox;

namespace kestrova {

class BasicSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    static constexpr int kLevels = 4;
    static constexpr int kLodComboId = 1024;
    static constexpr int kLevelsComboId = 1019;
    static constexpr int kAngleSnappingId = 1064;
    static constexpr int kDisableLedId = 1066;
    static constexpr int kSeparateXYId = 1063;
    static constexpr int kRippleControlId = 1065;
    static constexpr int kXSliderIds[kLevels] = {1029, 1030, 1031, 1032};
    static constexpr int kYSliderIds[kLevels] = {1037, 1038, 1040, 1041};
    static constexpr int kXEditIds[kLevels] = {1020, 1021, 1022, 1023};
    static constexpr int kYEditIds[kLevels] = {1025, 1026, 1027, 1042};
    static constexpr int kLevelLabelIds[kLevels] = {1033, 1034, 1035, 1036};
    static constexpr int kSwatchIds[kLevels] = {1039, 1043, 1052, 1053};
    static constexpr int kXLabelIds[kLevels] = {1044, 1046, 1048, 1050};
    static constexpr int kYLabelIds[kLevels] = {1045, 1047, 1049, 1051};
    static constexpr std::uint32_t kSwatchColours[kLevels] = {0xFF0000, 0x00FF00, 0x00FFFF, 0x0000FF};

    BasicSettingsPage(UserRecords& records, QWidget* parent);

    void LoadFromSettings() override;
    void StoreToSettings() override;

    // Whether X and Y are set apart.
    bool SeparateMode() const { return separateXY_ != 0; }

protected:
    void OnBackgroundClick(dialog::ValueEdit* focused) override;

private:
    enum class Axis { X, Y };
    struct EditRef {
        int level;
        Axis axis;
        EditRef Other() const { return {level, axis == Axis::X ? Axis::Y : Axis::X}; }
    };

    void WritePageValues();
    // False when an edit held no number (the user has been prompted).
    bool ReadPageValues();
    void OnSliderMoved(EditRef moved, std::uint32_t value);
    void OnEditChanged(EditRef edit);
    void CommitCpiEdit(EditRef edit);
    void OnLevelsChosen(int index);
    void OnSeparateXYClicked();
    void ShowLevelRows(int count);
    EditRef RefOf(const dialog::ValueEdit* edit) const;

    dialog::ValueEdit* Pair(EditRef edit) const;
    std::uint32_t& Value(EditRef edit);
    static std::string AxisKey(EditRef edit);
    void StoreAxis(EditRef edit, std::uint32_t value) const;

    QComboBox* levelsCombo_;
    QCheckBox* separateBox_;
    std::array<std::array<dialog::ValueEdit*, 2>, kLevels> pairs_{};
    std::array<std::uint32_t, kLevels> xValues_{400, 800, 1600, 3200};
    std::array<std::uint32_t, kLevels> yValues_{400, 800, 1600, 3200};
    int separateXY_ = 0;
};

}  // namespace kestrova
