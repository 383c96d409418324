// "Switch automatically…": the rules by which the mouse's configuration follows the
// application in use, edited as kestrova-ctl rule edits them: a rule is an application
// (picked from those seen in use, or its id typed) and a saved configuration; the
// default configuration; a pause. Every change is saved at once.
#pragma once

#include <functional>

#include <QDialog>
#include <QStringList>

#include "device/files/focus_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace kestrova {

class SwitchingDialog : public QDialog {
    Q_OBJECT
public:
    // `applications`: ids seen in use, offered first; `configurations`: the saved names;
    // `availability`: what the window can see of the focus on this desktop.
    SwitchingDialog(const std::string& rulesPath, const QStringList& applications, const QStringList& configurations,
                    const QString& availability, QWidget* parent);

    static constexpr const char* kTitle = "Switch Automatically";

    QComboBox* Application() const { return application_; }
    QComboBox* Configuration() const { return configuration_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* RemoveButton() const { return remove_; }
    QTreeWidget* Rules() const { return list_; }
    QComboBox* Default() const { return fallback_; }
    QCheckBox* Pause() const { return pause_; }

signals:
    // The rules file changed.
    void rulesChanged();

private:
    void Show();
    void AddRule();
    void RemoveRule();
    // Changes the rules as saved (another program may have changed them meanwhile) and
    // shows them; a problem is said in the dialog.
    void Save(const std::function<std::string(FocusRules&)>& change);

    FocusRuleStore store_;
    QStringList saved_;  // the configurations saved when the dialog opened
    FocusRules rules_;
    QComboBox* application_;
    QComboBox* configuration_;
    QPushButton* add_;
    QPushButton* remove_;
    QTreeWidget* list_;
    QComboBox* fallback_;
    QCheckBox* pause_;
    QLabel* problem_;
};

}  // namespace kestrova
