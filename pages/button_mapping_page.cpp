#include "button_mapping_page.h"
#include "dialog/translate.h"

#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>

#include "device/protocol/button_actions.h"
#include "device/protocol/key_tables.h"
#include "device/protocol/setting_rules.h"
#include "device/protocol/setting_table.h"
#include "dialog/accessible_faces.h"
#include "dialog/check_box.h"
#include "fixed_cpi_dialog.h"
#include "key_capture_dialog.h"

namespace kestrova {

namespace {

struct Row {
    std::size_t entry;  // the buttons entry the row edits (the first row: when not left-handed)
    bool fixedCpi;      // whether "FIXED CPI" is offered
    const char* key;    // the key of that entry
};

// Rows in screen order: right (left), middle, forward, back, wheel up, wheel down.
// The forward row edits entry 4 and the back row entry 3.
constexpr Row kRowTable[ButtonMappingPage::kRows] = {{1, true, "button.right"},     {2, true, "button.middle"},
                                                     {4, true, "button.forward"},   {3, true, "button.back"},
                                                     {6, false, "button.wheel-up"}, {7, false, "button.wheel-down"}};
using rules::IsLeftHanded;

}  // namespace

ButtonMappingPage::ButtonMappingPage(UserRecords& records, QWidget* parent) : SettingsPage(139, records, parent), menu_(new QMenu(this)) {
    dialog::CloseOnChoice(menu_);
    for (int row = 0; row < kRows; ++row) {
        AddDeviceControls({kFirstActionButtonId + row});
        connect(Get<QPushButton>(kFirstActionButtonId + row), &QPushButton::clicked, this,
                [this, row] { OpenMenu(row); });
        dialog::OpensMenu(Get<QPushButton>(kFirstActionButtonId + row), menu_);
    }
    for (int row = 0; row < kRows; ++row) {
        Explain(kFirstActionButtonId + row, Key(kRowTable[row].key));
        // The row's label, left of its button and level with it, labels the button.
        QWidget* button = Control(kFirstActionButtonId + row);
        for (QLabel* label : findChildren<QLabel*>()) {
            const int middle = label->geometry().center().y();
            if (label->geometry().right() < button->geometry().left() && middle >= button->geometry().top() &&
                middle <= button->geometry().bottom()) {
                label->setBuddy(button);
            }
        }
        NameRow(row);
    }
    // The check box's key exchanges the buttons' actions and filters; the page names
    // the first row.
    connect(Get<QCheckBox>(kLeftHandedId), &QCheckBox::toggled, this, &ButtonMappingPage::ShowLeftHanded);

    // The main menu lists the actions in table order, each submenu where its first
    // action comes.
    QMap<QString, QMenu*> submenus;
    for (const ButtonAction& entry : kButtonActions) {
        QMenu* target = menu_;
        if (entry.submenu != nullptr) {
            const QString name = QString::fromLatin1(entry.submenu);
            if (!submenus.contains(name)) {
                submenus.insert(name, menu_->addMenu(name));
            }
            target = submenus.value(name);
        }
        QAction* item = target->addAction(QString::fromLatin1(entry.text));
        // The item stands for its entry of the action table.
        item->setData(static_cast<int>(&entry - std::begin(kButtonActions)));
        if (entry.asks == ActionAsks::FixedCpi) {
            cpiMenu_ = target;
            fixedCpiAction_ = item;
        }
    }
}

std::size_t ButtonMappingPage::EntryOf(int row) const {
    return row == 0 && leftHanded_ ? rules::kLeftButtonEntry : kRowTable[row].entry;
}

void ButtonMappingPage::SetCaption(int row, const QString& caption) {
    Get<QPushButton>(kFirstActionButtonId + row)->setText(caption);
    NameRow(row);
}

void ButtonMappingPage::NameRow(int row) {
    // A screen reader reads a row's button by its row and its action ("Right Button:
    // RIGHT CLICK"), as the eye reads the row.
    auto* button = Get<QPushButton>(kFirstActionButtonId + row);
    for (const QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy() == button) {
            button->setAccessibleName(label->text() + QStringLiteral(": ") + button->text());
        }
    }
}

void ButtonMappingPage::OpenMenu(int row) {
    activeRow_ = row;
    if (kRowTable[row].fixedCpi) {
        if (cpiMenu_->actions().size() < 2) {
            cpiMenu_->addAction(fixedCpiAction_);
        }
    } else {
        cpiMenu_->removeAction(fixedCpiAction_);
    }
    QPushButton* button = Get<QPushButton>(kFirstActionButtonId + row);
    // Under the row's button, left-aligned to it.
    if (QAction* chosen = dialog::ChooseFromMenu(menu_, button->mapToGlobal(QPoint(0, button->height())))) {
        OnActionChosen(kButtonActions[chosen->data().toInt()]);
    }
}

void ButtonMappingPage::OnActionChosen(const ButtonAction& chosen) {
    switch (chosen.asks) {
        case ActionAsks::Key:
            ChooseKeyboardKey();
            break;
        case ActionAsks::FixedCpi:
            ChooseFixedCpi();
            break;
        case ActionAsks::Nothing:
            SetAction(Wanted().buttons[EntryOf(activeRow_)], chosen);
            SetCaption(activeRow_, QString::fromLatin1(chosen.text));
            break;
    }
    RefreshApplyButton();
}

void ButtonMappingPage::ChooseKeyboardKey() {
    KeyCaptureDialog keyboard(this);
    if (keyboard.exec() != QDialog::Accepted || keyboard.ResultText().isEmpty()) {
        return;
    }
    SetCaption(activeRow_, keyboard.ResultText());
    SetAction(Wanted().buttons[EntryOf(activeRow_)], action::kKeyboard, keyboard.Modifiers(),
              VirtualKeyToUsage(keyboard.CapturedVirtualKey()), 0);
}

void ButtonMappingPage::ChooseFixedCpi() {
    FixedCpiDialog fixedCpi(this);
    if (fixedCpi.exec() != QDialog::Accepted) {
        return;
    }
    const auto x = static_cast<std::uint16_t>(fixedCpi.X());
    const auto y = static_cast<std::uint16_t>(fixedCpi.Y());
    SetCaption(activeRow_, QString::fromStdString(FixedCpiCaption(x, y)));
    SetAction(Wanted().buttons[EntryOf(activeRow_)], action::kFixedCpi, 0, x, y);
}

void ButtonMappingPage::ShowLeftHanded(bool leftHanded) {
    leftHanded_ = leftHanded;
    dialog::ShowTicked(Get<QCheckBox>(kLeftHandedId), leftHanded);
    Get<QLabel>(kFirstRowLabelId)->setText(dialog::Tr(leftHanded ? "Left Button" : "Right Button"));
    NameRow(0);
}

void ButtonMappingPage::LoadFromSettings() {
    LoadBindings();
    ShowLeftHanded(IsLeftHanded(Wanted()));
    for (int row = 0; row < kRows; ++row) {
        // An action the tool does not know leaves the caption as it stood.
        if (const std::optional<std::string> caption = ActionCaption(Wanted().buttons[EntryOf(row)])) {
            SetCaption(row, QString::fromStdString(*caption));
        }
    }
}

}  // namespace kestrova

#include "moc_button_mapping_page.cpp"
