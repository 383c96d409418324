/*
 * Ties the controls of a page built from a dialog template to keys of the setting table, and
 * carries values between them and the user's record. The constructor makes one binding for each
 * keyed control. From then on a user's change goes through SetKey into the record, and the change
 * check runs after it. LoadBindings brings the record into the controls and StoreBindings takes
 * the controls back into the record. Check boxes and lists are kept apart from number edits,
 * because a number may be held back by its page or handled by it entirely.
 */
#include "settings_page.h"

#include <algorithm>

#include "device/protocol/setting_table.h"
#include "dialog/check_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>

#include "dialog/digit_edit.h"
#include "dialog/translate.h"
#include "dialog/value_edit.h"

namespace kestrova {

SettingsPage::SettingsPage(int templateId, UserRecords& records, QWidget* parent)
    : QWidget(parent), records_(records) {
    // The binding calls below look their controls up in controls_, so it has to be filled first.
    // The records are kept by reference and must outlive the page.
    controls_ = dialog::BuildDialog(this, dialog::LoadDialogTemplate(templateId));
    // The template names the setting each of its device controls stands for.
    for (const dialog::DialogControls::Keyed& control : controls_.KeyedControls()) {
        // The kind of widget decides the binding: a digit edit takes a number key, and anything
        // else is a check box or a list.
        if (Get<dialog::DigitEdit>(control.id) != nullptr) {
            BindNumber(control.id, control.slider, control.key);
        } else {
            BindKey(control.id, control.key, control.ticked);
        }
    }
}

SettingsPage::~SettingsPage() {
    // Focus moves while the controls are torn down must not reach the page.
    for (dialog::ValueEdit* edit : valueEdits_) {
        // The child widgets are deleted by the QWidget destructor, after this class's own members
        // are gone. A signal sent then would reach a handler that uses them, so both the edit's
        // own signals and those it receives from its text field and slider are cut here.
        edit->disconnect();
        edit->Edit()->disconnect(edit);
        if (edit->Slider() != nullptr) {
            edit->Slider()->disconnect(edit);
        }
    }
}

void SettingsPage::Name(int id, const SettingKey& key) const {
    // The key's caption says which button or timer the control is of, where its label
    // alone ("SPDT:", "after inactive for") does not.
    // A list is read on this platform by its value and by the label it is labelled by
    // (its buddy), not by its own name: the label is named with the caption too.
    if (key.caption.empty()) {
        return;
    }
    const QString caption = dialog::Tr(key.caption.c_str());
    Control(id)->setAccessibleName(caption);
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy() == Control(id)) {
            label->setAccessibleName(caption);
        }
    }
}

// For a number key this gives the edit, not its slider. A key that no control is bound to gives
// null.
QWidget* SettingsPage::KeyControl(const std::string& key) const {
    for (const KeyBinding& binding : bindings_) {
        if (binding.key->name == key) {
            return Control(binding.id);
        }
    }
    for (const NumberBinding& number : numbers_) {
        if (number.key->name == key) {
            return Control(number.id);
        }
    }
    return nullptr;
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

// The name must be in the table: the result is a reference, so a missing key cannot be reported to
// the caller.
const SettingKey& SettingsPage::Key(const std::string& name) {
    const SettingKey* key = FindKey(name);
    Q_ASSERT_X(key != nullptr, "SettingsPage", name.c_str());
    return *key;
}

void SettingsPage::Explain(int id, const SettingKey& key) const {
    QString text = dialog::Tr(key.explanation.c_str());
    // Text and argument are translated separately, and the argument is put in afterwards, so the
    // lookup of the text sees its placeholder unchanged.
    if (!key.explanationArgument.empty()) {
        text = text.arg(dialog::Tr(key.explanationArgument.c_str()));
    }
    Explain(id, text);
}

namespace {

// The word the other state of a switch's check box stands for.
std::string Unticked(const KeyBinding& binding) {
    // With the words "off" and "on" and ticked "on", the first word differs from ticked and is
    // returned: "off". With ticked "off" the last word, "on", is returned. The key must have at
    // least one word.
    const std::vector<std::string>& words = binding.key->choices;
    return binding.ticked == words.front() ? words.back() : words.front();
}

// The position of the value among the key's words, which is also its row in the list. A value that
// is not among them gives 0, the first row.
int ChoiceIndex(const SettingKey& key, const std::string& value) {
    const auto found = std::find(key.choices.begin(), key.choices.end(), value);
    return found != key.choices.end() ? static_cast<int>(found - key.choices.begin()) : 0;
}

}  // namespace

void SettingsPage::BindKey(int id, const std::string& name, const std::string& ticked) {
    const KeyBinding binding{id, &Key(name), ticked};
    if (binding.key->kind == KeyKind::Switch) {
        // The binding is captured by value, since bindings_ may move its elements when it grows.
        connect(Get<QCheckBox>(id), &QCheckBox::toggled, this, [this, binding](bool checked) {
            SetKey(*binding.key, checked ? binding.ticked : Unticked(binding));
            RefreshApplyButton();
        });
    } else {
        // QComboBox sends activated only for a user's choice, so the setCurrentIndex calls in
        // LoadBindings do not write back into the record.
        connect(Get<QComboBox>(id), &QComboBox::activated, this, [this, key = binding.key](int index) {
            if (index >= 0 && index < static_cast<int>(key->choices.size())) {
                SetKey(*key, key->choices[static_cast<std::size_t>(index)]);
            }
            RefreshApplyButton();
        });
    }
    Explain(id, *binding.key);
    Name(id, *binding.key);
    bindings_.push_back(binding);
    deviceControls_.push_back(id);
}

dialog::ValueEdit* SettingsPage::BindNumber(int editId, int sliderId, const std::string& name, bool ownChanges) {
    const SettingKey* key = &Key(name);
    auto* slider = sliderId != 0 ? Get<QSlider>(sliderId) : nullptr;
    if (slider != nullptr) {
        // The slider counts in steps, not in units: a key from 50 to 400 in steps of 50 gives a
        // slider from 1 to 8. The step must not be zero.
        slider->setRange(static_cast<int>(key->least / key->step), static_cast<int>(key->most / key->step));
    }
    // An empty text counts as 0 and becomes the allowed value nearest to it.
    auto* edit = new dialog::ValueEdit(
        Get<dialog::DigitEdit>(editId), slider, key->step,
        [key](std::optional<std::uint32_t> typed) { return NearestAllowed(*key, typed.value_or(0)); },
        pageValueWrite_, this);
    AddValueEdit(edit);
    Explain(editId, *key);
    Name(editId, *key);
    if (slider != nullptr) {
        Explain(sliderId, *key);
        Name(sliderId, *key);
    }
    // The empty last field means the number is not held until HoldNumber sets a condition.
    numbers_.push_back({editId, edit, key, ownChanges, {}});
    deviceControls_.push_back(editId);
    if (slider != nullptr) {
        deviceControls_.push_back(sliderId);
    }
    // A page that handles its own changes gets none of the connections below, the one for
    // commitAsked included, and has to make those it needs.
    if (ownChanges) {
        return edit;
    }
    connect(edit, &dialog::ValueEdit::sliderMoved, this, [this, edit, key](std::uint32_t value) {
        SetKey(*key, std::to_string(value));
        RefreshApplyButton();
        edit->ShowText(value);
    });
    connect(edit, &dialog::ValueEdit::edited, this, [this, edit, key] {
        // While the guard is active the text was changed by the page itself, not by the user, so
        // nothing is stored.
        if (pageValueWrite_.Active()) {
            return;
        }
        const std::optional<std::uint32_t> typed = edit->TypedNumber();
        if (!typed) {
            return;  // an emptied edit waits for its commit
        }
        // The nearest allowed value, not the typed one, goes to the record, the slider and the
        // text, so the three agree.
        const unsigned value = NearestAllowed(*key, *typed);
        SetKey(*key, std::to_string(value));
        edit->MoveSlider(value);
        edit->ShowText(value);
        RefreshApplyButton();
    });
    connect(edit, &dialog::ValueEdit::commitAsked, edit, [edit] { edit->Commit(); });
    return edit;
}

dialog::ValueEdit* SettingsPage::BoundNumber(int editId) const {
    for (const NumberBinding& binding : numbers_) {
        if (binding.id == editId) {
            return binding.edit;
        }
    }
    return nullptr;
}

void SettingsPage::HoldNumber(dialog::ValueEdit* edit, std::function<bool()> held) {
    for (NumberBinding& binding : numbers_) {
        if (binding.edit == edit) {
            binding.held = std::move(held);
        }
    }
}

// Reads the record, not the text on screen, so a number still being typed does not count. An edit
// that is not bound gives 0.
unsigned SettingsPage::NumberOf(const dialog::ValueEdit* edit) const {
    for (const NumberBinding& binding : numbers_) {
        if (binding.edit == edit) {
            return binding.key->number(Wanted());
        }
    }
    return 0;
}

void SettingsPage::StoreNumber(const dialog::ValueEdit* edit) const {
    for (const NumberBinding& binding : numbers_) {
        if (binding.edit == edit) {
            const QSlider* slider = edit->Slider();
            // A slider's position is turned back into units: position 3 with a step of 50 stores
            // 150. Without a slider the typed text is used, brought to the nearest allowed value,
            // with an empty one taken as 0.
            const unsigned value = slider != nullptr ? static_cast<unsigned>(slider->value()) * binding.key->step
                                                     : NearestAllowed(*binding.key, edit->TypedNumber().value_or(0));
            SetKey(*binding.key, std::to_string(value));
        }
    }
}

void SettingsPage::SetKey(const std::string& key, const std::string& value) const {
    SetKey(Key(key), value);
}

void SettingsPage::SetKey(const SettingKey& key, const std::string& value) const {
    // The key's own setter receives the connection too, because its rule may depend on it.
    key.set(Wanted(), value, Connection());
}

void SettingsPage::LoadBindings() {
    for (const NumberBinding& binding : numbers_) {
        // A held number keeps its text and slider position, even if the record has changed.
        if (binding.held && binding.held()) {
            continue;
        }
        const unsigned value = binding.key->number(Wanted());
        binding.edit->MoveSlider(value);
        binding.edit->ShowText(value);
    }
    for (const KeyBinding& binding : bindings_) {
        const SettingKey& key = *binding.key;
        if (key.kind == KeyKind::Switch) {
            // Any value other than the ticked word shows as unticked.
            dialog::ShowTicked(Get<QCheckBox>(binding.id), key.get(Wanted()) == binding.ticked);
            continue;
        }
        auto* list = Get<QComboBox>(binding.id);
        // A key without a fixed value for the cable is shown the same way on every connection.
        if (key.onTheCable.empty()) {
            list->setCurrentIndex(ChoiceIndex(key, key.get(Wanted())));
            continue;
        }
        // On the cable the list shows the one value the key takes there, whatever the
        // mouse keeps for the wireless link; with no connection it shows what it showed.
        switch (Connection()) {
            case ConnectionKind::Wired:
                list->setCurrentIndex(ChoiceIndex(key, key.onTheCable));
                // EnableControls switches this same list, so whichever of the two runs last
                // decides whether it can be used.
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
    // Lists and check boxes first: a choice may decide whether a number is taken (an
    // SPDT mode takes the place of its filter).
    for (const KeyBinding& binding : bindings_) {
        if (binding.key->kind == KeyKind::Switch) {
            SetKey(*binding.key, Get<QCheckBox>(binding.id)->isChecked() ? binding.ticked : Unticked(binding));
            continue;
        }
        const int index = Get<QComboBox>(binding.id)->currentIndex();
        // A list with nothing selected has index -1 and leaves the record's value as it is.
        if (index >= 0 && index < static_cast<int>(binding.key->choices.size())) {
            SetKey(*binding.key, binding.key->choices[static_cast<std::size_t>(index)]);
        }
    }
    for (const NumberBinding& binding : numbers_) {
        // Numbers the page handles itself, and those held at this moment, are left for the page to
        // store.
        if (!binding.ownChanges && !(binding.held && binding.held())) {
            StoreNumber(binding.edit);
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
            // Accepting the event keeps it from travelling on to the parent, where a dialog would
            // press its default button or close.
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

#include "moc_settings_page.cpp"
