/*
 * Edits the rules of switching by application in a dialog that saves each change as it is made.
 * The constructor builds the controls, connects them, loads the rules and calls Show(), which
 * fills the controls from rules_. Adding, removing, choosing a default and pausing pass a small
 * change function to Save(), which hands it to the store together with rules_, reports a failure
 * in the dialog and calls Show() again. The rows of the list stand in the order of rules_.rules,
 * and RemoveRule() relies on that to find the rule behind a row.
 */
#include "switching_dialog.h"
#include "dialog/check_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dialog/translate.h"

namespace kestrova {

using dialog::Tr;

SwitchingDialog::SwitchingDialog(const std::string& rulesPath, const QStringList& applications,
                                 const QStringList& configurations, const QString& availability, QWidget* parent)
    : QDialog(parent), store_(rulesPath), saved_(configurations) {
    // The width follows the font: at an average character width of 7 pixels the dialog is at least
    // 448 wide.
    setWindowTitle(Tr(kTitle));
    // Room for an application's id and a rule's two columns side by side.
    setMinimumWidth(fontMetrics().averageCharWidth() * 64);
    auto* layout = new QVBoxLayout(this);
    auto* seen = new QLabel(availability, this);
    seen->setWordWrap(true);
    layout->addWidget(seen);

    list_ = new QTreeWidget(this);
    list_->setColumnCount(2);
    list_->setHeaderLabels({Tr("Application"), Tr("Configuration")});
    list_->setRootIsDecorated(false);
    list_->header()->setSectionResizeMode(QHeaderView::Stretch);
    list_->setAccessibleName(Tr("Rules, the first that matches counts"));
    layout->addWidget(list_);

    // A new rule: an application seen in use or typed (* and ? allowed), and a configuration.
    auto* form = new QFormLayout;
    application_ = new QComboBox(this);
    application_->setEditable(true);
    application_->addItems(applications);
    // Adding items to a combo box selects the first of them; clearing the choice leaves the field
    // empty, so the placeholder shows and no application is offered as if it had been typed.
    application_->setCurrentIndex(-1);
    application_->lineEdit()->setPlaceholderText(Tr("steam_app_*"));
    application_->setToolTip(Tr("The application's id: its Wayland app id or X11 window class, or its program's "
                                "name. * stands for any characters, ? for one; case does not count."));
    configuration_ = new QComboBox(this);
    configuration_->addItems(configurations);
    auto* applicationLabel = new QLabel(Tr("&Application:"), this);
    applicationLabel->setBuddy(application_);
    auto* configurationLabel = new QLabel(Tr("&Configuration:"), this);
    configurationLabel->setBuddy(configuration_);
    form->addRow(applicationLabel, application_);
    form->addRow(configurationLabel, configuration_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton(Tr("Add Rule"), this);
    remove_ = new QPushButton(Tr("Remove Rule"), this);
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* otherwise = new QFormLayout;
    fallback_ = new QComboBox(this);
    // Caption and data are kept apart: what gets saved is the entry's data, so the translated
    // caption never ends up in the rules as a name.
    fallback_->addItem(Tr("(keep what the mouse holds)"), QString());
    for (const QString& name : configurations) {
        fallback_->addItem(name, name);
    }
    auto* fallbackLabel = new QLabel(Tr("&Otherwise:"), this);
    fallbackLabel->setBuddy(fallback_);
    otherwise->addRow(fallbackLabel, fallback_);
    layout->addLayout(otherwise);
    pause_ = new QCheckBox(Tr("&Pause switching"), this);
    layout->addWidget(pause_);
    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    problem_->hide();
    layout->addWidget(problem_);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(close);

    // Without a saved configuration a rule would have nothing to switch to, so adding is off. The
    // "(none saved)" entry is a caption put into a disabled box, not a name to save.
    const bool noConfiguration = configurations.isEmpty();
    add_->setEnabled(!noConfiguration);
    if (noConfiguration) {
        configuration_->addItem(Tr("(none saved)"));
        configuration_->setEnabled(false);
    }
    connect(add_, &QPushButton::clicked, this, &SwitchingDialog::AddRule);
    connect(remove_, &QPushButton::clicked, this, &SwitchingDialog::RemoveRule);
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this] { remove_->setEnabled(!list_->selectedItems().isEmpty()); });
    // QComboBox::activated comes from the user's choice, not from setCurrentIndex(), so Show() can
    // set the box without starting another save.
    connect(fallback_, &QComboBox::activated, this, [this] {
        const std::string fallback = fallback_->currentData().toString().toStdString();
        Save([fallback](FocusRules& rules) {
            rules.fallback = fallback;
            return std::string();
        });
    });
    connect(pause_, &QCheckBox::toggled, this, [this](bool paused) {
        Save([paused](FocusRules& rules) {
            rules.paused = paused;
            return std::string();
        });
    });
    // The Close button has the reject role, so it arrives here as rejected. Nothing is left to
    // apply or discard at that point.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    if (const std::string wrong = store_.Load(rules_); !wrong.empty()) {
        // A damaged file is not overwritten from here: it is the user's to mend.
        problem_->setText(QString::fromStdString(wrong));
        problem_->show();
        // The element type is spelled out because the pointers are of different classes, from
        // which the compiler could not deduce a common one.
        for (QWidget* control : std::initializer_list<QWidget*>{add_, remove_, fallback_, pause_}) {
            control->setEnabled(false);
        }
    }
    Show();
}

// Rebuilds the list from rules_ instead of patching it, so row n is again rule n. Clearing the
// list drops the selection too, which leaves Remove off until a rule is selected again.
void SwitchingDialog::Show() {
    list_->clear();
    for (const FocusRule& rule : rules_.rules) {
        // A rule whose configuration was deleted since switches to nothing: it says so.
        const QString configuration = QString::fromStdString(rule.configuration);
        list_->addTopLevelItem(new QTreeWidgetItem(
            {QString::fromStdString(rule.application),
             saved_.contains(configuration) ? configuration
                                            : Tr("%1 (not saved: switches to nothing)").arg(configuration)}));
    }
    remove_->setEnabled(!list_->selectedItems().isEmpty());
    // findData() gives -1 for a default that is not among the entries, such as a deleted
    // configuration. The box then shows entry 0, while rules_.fallback keeps its value until the
    // user chooses another.
    const int fallback = fallback_->findData(QString::fromStdString(rules_.fallback));
    fallback_->setCurrentIndex(std::max(fallback, 0));
    dialog::ShowTicked(pause_, rules_.paused);
}

void SwitchingDialog::AddRule() {
    // Spaces around a typed id are dropped before the check, so "  steam_app_*  " is tested and
    // stored as "steam_app_*". A pattern with a problem is reported without touching the store,
    // and the text stays in the field to be corrected.
    const std::string application = application_->currentText().trimmed().toStdString();
    if (const std::string wrong = PatternProblem(application); !wrong.empty()) {
        problem_->setText(Tr("The rule was not added: %1.").arg(QString::fromStdString(wrong)));
        problem_->show();
        return;
    }
    const FocusRule rule{application, configuration_->currentText().toStdString()};
    Save([rule](FocusRules& rules) {
        SetRule(rules, rule);
        return std::string();
    });
    application_->setCurrentIndex(-1);
    application_->clearEditText();
}

void SwitchingDialog::RemoveRule() {
    // The selected rule: a screen reader selects it without making it current.
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    const int row = list_->indexOfTopLevelItem(selected.isEmpty() ? list_->currentItem() : selected.first());
    // With nothing selected and no current item the row is -1. The check keeps that, and a row
    // past the end, from indexing the rules.
    if (row < 0 || row >= static_cast<int>(rules_.rules.size())) {
        return;
    }
    // By its application: another program may have changed the list since it was shown.
    const std::string application = rules_.rules[static_cast<std::size_t>(row)].application;
    Save([application](FocusRules& rules) {
        // Qualified, because inside this class the plain name would find the member function,
        // which takes no arguments.
        kestrova::RemoveRule(rules, application);
        return std::string();
    });
}

// An empty text from the store means success: an earlier problem is hidden and rulesChanged is
// emitted. Show() runs after a failure as well, so a box the user has just ticked or changed goes
// back to what rules_ holds.
void SwitchingDialog::Save(const std::function<std::string(FocusRules&)>& change) {
    const std::string wrong = store_.Edit(change, &rules_);
    if (!wrong.empty()) {
        problem_->setText(Tr("The rules were not saved: %1.").arg(QString::fromStdString(wrong)));
        problem_->show();
    } else {
        problem_->hide();
        emit rulesChanged();
    }
    Show();
}

}  // namespace kestrova

#include "moc_switching_dialog.cpp"
