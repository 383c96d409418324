#include "settings_page.h"

#include <algorithm>

#include "device/setting_table.h"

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

void SettingsPage::Bind(std::vector<CheckBinding> checks, std::vector<ListBinding> lists) {
    for (const CheckBinding& binding : checks) {
        connect(Get<QCheckBox>(binding.id), &QCheckBox::clicked, this, [this, store = binding.store](bool checked) {
            store(Wanted(), checked);
            RefreshApplyButton();
        });
    }
    for (const ListBinding& binding : lists) {
        connect(Get<QComboBox>(binding.id), &QComboBox::activated, this, [this, store = binding.store](int index) {
            store(Wanted(), index);
            RefreshApplyButton();
        });
    }
    checks_.insert(checks_.end(), checks.begin(), checks.end());
    lists_.insert(lists_.end(), lists.begin(), lists.end());
}

namespace {

const SettingKey& TableKey(const std::string& name) {
    const SettingKey* key = FindKey(name);
    Q_ASSERT_X(key != nullptr, "SettingsPage", name.c_str());
    return *key;
}

}  // namespace

CheckBinding SettingsPage::KeyCheck(int id, const char* name, const char* ticked) {
    const SettingKey& key = TableKey(name);
    const std::string on = ticked;
    const std::string off = on == "on" ? "off" : "on";
    return {id, [&key, on](const SettingsRecord& r) { return key.get(r) == on; },
            [&key, on, off](SettingsRecord& r, bool checked) { key.set(r, checked ? on : off, ConnectionKind::None); }};
}

ListBinding SettingsPage::KeyList(int id, const char* name, std::vector<std::string> values) {
    const SettingKey& key = TableKey(name);
    return {id,
            [&key, values](const SettingsRecord& r) {
                const auto found = std::find(values.begin(), values.end(), key.get(r));
                return found != values.end() ? static_cast<int>(found - values.begin()) : 0;
            },
            [&key, values](SettingsRecord& r, int index) {
                if (index >= 0 && index < static_cast<int>(values.size())) {
                    key.set(r, values[static_cast<std::size_t>(index)], ConnectionKind::None);
                }
            }};
}

void SettingsPage::SetKey(const std::string& key, const std::string& value) const {
    TableKey(key).set(Wanted(), value, Connection());
}

void SettingsPage::LoadBindings() {
    for (const CheckBinding& binding : checks_) {
        Get<QCheckBox>(binding.id)->setChecked(binding.shown(Wanted()));
    }
    for (const ListBinding& binding : lists_) {
        Get<QComboBox>(binding.id)->setCurrentIndex(binding.shown(Wanted()));
    }
}

void SettingsPage::StoreBindings() {
    for (const CheckBinding& binding : checks_) {
        binding.store(Wanted(), Get<QCheckBox>(binding.id)->isChecked());
    }
    for (const ListBinding& binding : lists_) {
        binding.store(Wanted(), Get<QComboBox>(binding.id)->currentIndex());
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
