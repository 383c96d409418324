// What every page of the main window shares: it is built from its dialog template,
// finds its controls by id, binds its check boxes and lists to fields of the working
// copy, and tells the main window after each change it makes to the working copy.
// Enter and Escape never close or hide a page.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"
#include "dialog/change_guard.h"
#include "dialog/dialog_builder.h"

namespace kestrova {

namespace dialog {
class ValueEdit;
}

// The window's two records: what the user wants, shown and changed by the pages, and
// what the mouse holds as far as the tool knows (a copy of the session's, taken after
// each of its flows). They belong to the window's thread.
struct UserRecords {
    SettingsRecord wanted{};
    SettingsRecord saved{};
};

struct SettingKey;

// A control bound to a key of the setting table, which holds its rule: a check box of a
// switch (ticked, it stands for the word `ticked`) or a list of a choice, whose entries
// are the key's words in order.
struct KeyBinding {
    int id;
    const SettingKey* key;
    std::string ticked;
};

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(int templateId, UserRecords& records, QWidget* parent);
    ~SettingsPage() override;

    QWidget* Control(int id) const { return controls_.Widget(id); }
    // The control bound to the setting table's key of that name, or null.
    QWidget* KeyControl(const std::string& key) const;
    // The setting table's key of that name.
    static const SettingKey& Key(const std::string& name);
    template <typename T>
    T* Get(int id) const {
        return controls_.Get<T>(id);
    }

    // Shows the user's record.
    virtual void LoadFromSettings() {}
    // APPLY's collect step: writes the page's controls into the user's record.
    virtual void StoreToSettings() {}
    // Enables or disables the controls that change the device's settings.
    virtual void EnableControls(bool enable);

    // The connection in use, as the window has shown it last.
    void SetConnection(ConnectionKind kind) { connection_ = kind; }

    // The main window's change check, run after every change of the user's record.
    void SetRefreshApplyButton(std::function<void()> refresh) { refreshApplyButton_ = std::move(refresh); }

protected:
    // What the user wants, shown and changed by the page.
    SettingsRecord& Wanted() const { return records_.wanted; }
    // What the mouse holds, as far as the tool knows.
    const SettingsRecord& Saved() const { return records_.saved; }
    // The connection as of the last flow the window has shown.
    ConnectionKind Connection() const { return connection_; }

    void RefreshApplyButton() const {
        if (refreshApplyButton_) {
            refreshApplyButton_();
        }
    }

    // Binds the control to the key: it shows the key's value from the user's record, a
    // user's click or choice stores into the record under the key's rule and runs the
    // change check, and the key's explanation becomes the control's.
    void BindKey(int id, const std::string& key, const std::string& ticked = "on");
    // Binds a number edit, with its slider if it has one (0: none), to a Number or Timer
    // key: the slider spans the key's range, a committed text becomes the nearest value
    // the key takes, and loading shows the key's number. With `ownChanges` the page
    // handles the user's changes itself; otherwise a moved slider or a typed number goes
    // into the record under the key's rule, and APPLY's collect stores the slider's value.
    dialog::ValueEdit* BindNumber(int editId, int sliderId, const std::string& key, bool ownChanges = false);
    // The edit bound to a key from the page's template.
    dialog::ValueEdit* BoundNumber(int editId) const;
    // While `held` says so, loading leaves the edit showing what it showed and APPLY's
    // collect leaves the key to the page.
    void HoldNumber(dialog::ValueEdit* edit, std::function<bool()> held);
    // The number a bound edit's key holds in the user's record.
    unsigned NumberOf(const dialog::ValueEdit* edit) const;
    // Stores what a bound edit shows (its slider's value, where it has one) under its key.
    void StoreNumber(const dialog::ValueEdit* edit) const;
    void LoadBindings();
    void StoreBindings();
    // Writes a value in the table's words into the user's record, under the key's rule
    // for the connection in use.
    void SetKey(const std::string& key, const std::string& value) const;
    void SetKey(const SettingKey& key, const std::string& value) const;
    // What a control does, its unit and range: its tool tip, and what a screen reader
    // says after its name.
    void Explain(int id, const QString& text) const;
    // The key's own explanation, in the user's language.
    void Explain(int id, const SettingKey& key) const;
    // The name a screen reader reads for the control: the key's caption in the window.
    void Name(int id, const SettingKey& key) const;
    // Controls of the page's own that EnableControls switches besides those bound to keys.
    void AddDeviceControls(const std::vector<int>& ids) {
        deviceControls_.insert(deviceControls_.end(), ids.begin(), ids.end());
    }

    // The page's value edits: the one with the focus is committed by a click on the
    // page's background.
    void AddValueEdit(dialog::ValueEdit* edit) { valueEdits_.push_back(edit); }
    dialog::ValueEdit* FocusedValueEdit() const;
    // A click on the page's background, with the value edit that has the focus (or null).
    virtual void OnBackgroundClick(dialog::ValueEdit*) {}

    void keyPressEvent(QKeyEvent* event) override;
    // A click on the page stays on the page: it does not drag the window.
    void mousePressEvent(QMouseEvent* event) override;

    dialog::DialogControls controls_;
    // Active while the page writes its own values into its controls.
    dialog::ChangeGuard pageValueWrite_;

private:
    UserRecords& records_;
    std::function<void()> refreshApplyButton_;
    std::vector<KeyBinding> bindings_;
    struct NumberBinding {
        int id;
        dialog::ValueEdit* edit;
        const SettingKey* key;
        bool ownChanges;
        std::function<bool()> held;
    };
    std::vector<NumberBinding> numbers_;
    std::vector<int> deviceControls_;
    std::vector<dialog::ValueEdit*> valueEdits_;
    ConnectionKind connection_ = ConnectionKind::None;
};

}  // namespace kestrova
