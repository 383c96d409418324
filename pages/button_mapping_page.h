// "  Button Mapping  " (template 139): the action of the right (or, left-handed, the
// left) button, the middle, forward and back buttons and both wheel directions, each
// chosen from its row's menu, and the left-handed mode.
#pragma once

#include <cstddef>

#include "settings_page.h"

class QAction;
class QMenu;

namespace kestrova {

struct ButtonAction;

class ButtonMappingPage : public SettingsPage {
    Q_OBJECT
public:
    static constexpr int kLeftHandedId = 1028;
    static constexpr int kFirstRowLabelId = 1076;
    static constexpr int kFirstActionButtonId = 1039;
    static constexpr int kLastActionButtonId = 1044;
    static constexpr int kRows = 6;

    ButtonMappingPage(UserRecords& records, QWidget* parent);

    void LoadFromSettings() override;

    // The actions menu, as the last row's button opened it.
    QMenu* Menu() const { return menu_; }

private:
    void OpenMenu(int row);
    void OnActionChosen(const ButtonAction& chosen);
    void ChooseKeyboardKey();
    void ChooseFixedCpi();
    void ShowLeftHanded(bool leftHanded);
    // The buttons entry a row edits, by the left-handed state.
    std::size_t EntryOf(int row) const;
    void SetCaption(int row, const QString& caption);
    void NameRow(int row);

    QMenu* menu_;
    QMenu* cpiMenu_ = nullptr;
    QAction* fixedCpiAction_ = nullptr;
    int activeRow_ = 0;
    bool leftHanded_ = false;
};

}  // namespace kestrova
