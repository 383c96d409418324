#include "settings_page.h"

#include <algorithm>

#include "device/protocol/setting_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>

#include "dialog/digit_edit.h"
#include "dialog/translate.h"
#include "dialog/value_edit.h"

namespace kestrova {

SettingsPage::SettingsPage(int templateId, UserRecords& records, QWidget* parent)
    : QWidget(parent), records_(records) {
    controls_ = dialog::BuildDialog(this, dialog::LoadDialogTemplate(templateId));
}

SettingsPage::~SettingsPage() {
    // Focus moves while the controls are torn down must not reach the page.
    for (dialog::ValueEdit* edit : valueEdits_) {
        edit->disconnect();
        edit->Edit()->disconnect(edit);
        if (edit->Slider() != nullptr) {
            edit->Slider()->disconnect(edit);
        }
    }
}

void SettingsPage::Explain(int id, const QString& text) const {
    Control(id)->setToolTip(text);
    Control(id)->setAccessibleDescription(text);
}

void SettingsPage::EnableControls(bool enable) {
    for (int id : deviceControls_) {
        Control(id)->setEnabled(enable);
    }
}

const SettingKey& SettingsPage::Key(const std::string& name) {
    const SettingKey* key = FindKey(name);
    Q_ASSERT_X(key != nullptr, "SettingsPage", name.c_str());
    return *key;
}

void SettingsPage::Explain(int id, const SettingKey& key) const {
    QString text = dialog::Tr(key.explanation.c_str());
    if (!key.explanationArgument.empty()) {
        text = text.arg(dialog::Tr(key.explanationArgument.c_str()));
    }
    Explain(id, text);
}

namespace {

// The word the other state of a switch's check box stands for.
std::string Unticked(const KeyBinding& binding) {
    const std::vector<std::string>& words = binding.key->choices;
    return binding.ticked == words.front() ? words.back() : words.front();
}

int ChoiceIndex(const SettingKey& key, const std::string& value) {
    const auto found = std::find(key.choices.begin(), key.choices.end(), value);
    return found != key.choices.end() ? static_cast<int>(found - key.choices.begin()) : 0;
}

}  // namespace

void SettingsPage::BindKey(int id, const char* name, const char* ticked) {
    const KeyBinding binding{id, &Key(name), ticked};
    if (binding.key->kind == KeyKind::Switch) {
        connect(Get<QCheckBox>(id), &QCheckBox::clicked, this, [this, binding](bool checked) {
            SetKey(*binding.key, checked ? binding.ticked : Unticked(binding));
            RefreshApplyButton();
        });
    } else {
        connect(Get<QComboBox>(id), &QComboBox::activated, this, [this, key = binding.key](int index) {
            if (index >= 0 && index < static_cast<int>(key->choices.size())) {
                SetKey(*key, key->choices[static_cast<std::size_t>(index)]);
            }
            RefreshApplyButton();
        });
    }
    Explain(id, *binding.key);
    bindings_.push_back(binding);
}

void SettingsPage::SetKey(const std::string& key, const std::string& value) const {
    SetKey(Key(key), value);
}

void SettingsPage::SetKey(const SettingKey& key, const std::string& value) const {
    key.set(Wanted(), value, Connection());
}

void SettingsPage::LoadBindings() {
    for (const KeyBinding& binding : bindings_) {
        const SettingKey& key = *binding.key;
        if (key.kind == KeyKind::Switch) {
            Get<QCheckBox>(binding.id)->setChecked(key.get(Wanted()) == binding.ticked);
            continue;
        }
        auto* list = Get<QComboBox>(binding.id);
        if (key.onTheCable.empty()) {
            list->setCurrentIndex(ChoiceIndex(key, key.get(Wanted())));
            continue;
        }
        // On the cable the list shows the one value the key takes there, whatever the
        // mouse keeps for the wireless link; with no connection it shows what it showed.
        switch (Connection()) {
            case ConnectionKind::Wired:
                list->setCurrentIndex(ChoiceIndex(key, key.onTheCable));
                list->setEnabled(false);
                break;
            case ConnectionKind::Wireless:
                list->setEnabled(true);
                list->setCurrentIndex(ChoiceIndex(key, key.get(Wanted())));
                break;
            case ConnectionKind::None:
                break;
        }
    }
}

void SettingsPage::StoreBindings() {
    for (const KeyBinding& binding : bindings_) {
        if (binding.key->kind == KeyKind::Switch) {
            SetKey(*binding.key, Get<QCheckBox>(binding.id)->isChecked() ? binding.ticked : Unticked(binding));
            continue;
        }
        const int index = Get<QComboBox>(binding.id)->currentIndex();
        if (index >= 0 && index < static_cast<int>(binding.key->choices.size())) {
            SetKey(*binding.key, binding.key->choices[static_cast<std::size_t>(index)]);
        }
    }
}

dialog::ValueEdit* SettingsPage::FocusedValueEdit() const {
    for (dialog::ValueEdit* edit : valueEdits_) {
        if (edit->Edit()->hasFocus()) {
            return edit;
        }
    }
    return nullptr;
}

void SettingsPage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void SettingsPage::mousePressEvent(QMouseEvent* event) {
    OnBackgroundClick(FocusedValueEdit());
    event->accept();
}

}  // namespace kestrova
