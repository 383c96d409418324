// Named configurations in the window: what the pages show saved under a name, loaded
// back into the pages (APPLY then writes it, as any change), renamed and deleted, from
// the Configurations button's menu.
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>

#include "device/session/client_commands.h"
#include "device/protocol/settings.h"
#include "dialog/accessible_faces.h"
#include "dialog/translate.h"
#include "dialog/message_box.h"
#include "main_window.h"
#include "pages/settings_page.h"

namespace kestrova {

namespace {

// Captions stay untranslated here and go through dialog::Tr each time the menu is filled or a
// question is asked.
const char* const kSaveAsCaption = "Save As\u2026";
const char* const kLoadCaption = "Load";
const char* const kRenameCaption = "Rename";
const char* const kDeleteCaption = "Delete";
const char* const kSwitchCaption = "Switch Automatically\u2026";
const char* const kDamagedSuffix = " (damaged)";

}  // namespace

ProfileStore::Listing MainWindow::Configurations() const {
    return profiles_.List();
}

// Returns an empty string on success, otherwise the text of what went wrong, which the caller puts
// into its own message. While a flow runs it returns before the pages are collected, so the
// records stay as they were.
QString MainWindow::SaveConfiguration(const QString& name) {
    if (Busy()) {
        return dialog::Tr("The mouse is being read or written: try again when it is done.");
    }
    // What is typed but not yet committed counts, as it does for APPLY.
    CollectPages();
    // Collecting may have changed the wanted record, so the button is brought in line even when
    // the save below fails.
    RefreshApplyButton();
    const QString wrong = QString::fromStdString(profiles_.Save(name.toStdString(), records_.wanted));
    // Sent after a failed save too, so a listener cannot take it as proof that a configuration was
    // written.
    emit configurationsChanged();
    return wrong;
}

void MainWindow::LoadConfiguration(const QString& name) {
    // Between flows, as the pages' own changes are.
    Job load{nullptr, [](DeviceSession&) {}};
    // The device step above is empty: the whole load happens in `before`, which fills pages and
    // may show a message box, and so belongs on the window's thread.
    load.touchesNoDevice = true;
    // The name is captured by value because the job may run after this method has returned. The
    // wanted record is read only when the job runs, so changes made by then are the base of the
    // load.
    load.before = [this, name] {
        // A failed load leaves the wanted record untouched, so returning here keeps the pages as
        // they were.
        if (const std::string wrong = LoadWritten(name.toStdString(), records_.wanted); !wrong.empty()) {
            dialog::ShowMessageBox(this, dialog::Tr("The configuration was not loaded: %1.")
                                             .arg(QString::fromStdString(wrong)));
            return;
        }
        LoadSettingsPages();
        RefreshApplyButton();
        // APPLY writes it; until then the band says so.
        if (SettingsDiffer(records_.wanted, records_.saved)) {
            pendingLoad_ = name;
            SetNotice(Notice::Change, dialog::Tr(kLoadedNotice).arg(name));
        }
    };
    RunJob(std::move(load));
}

// The name is what gets deleted and the caption is only what the menu shows: a damaged "Office" is
// listed with a suffix but still deleted as "Office".
void MainWindow::AddDeleteAction(QMenu* menu, const QString& name, const QString& caption) {
    dialog::AddDialogEntry(menu, caption, this, [this, name] {
        if (!dialog::AskToConfirm(this, dialog::Tr("Delete the configuration \"%1\"? This cannot be undone.").arg(name),
                                  dialog::Tr(kDeleteCaption))) {
            return;
        }
        if (const std::string wrong = profiles_.Delete(name.toStdString()); !wrong.empty()) {
            dialog::ShowMessageBox(this, dialog::Tr("The configuration was not deleted: %1.")
                                             .arg(QString::fromStdString(wrong)));
        }
        emit configurationsChanged();
    });
}

// Loads into a copy that starts from `record`, so a failure part way cannot leave `record` half
// changed, and what the load does not set keeps its present value. An empty result means success.
std::string MainWindow::LoadWritten(const std::string& name, SettingsRecord& record) const {
    SettingsRecord loaded = record;
    if (std::string wrong = profiles_.Load(name, loaded, connection_); !wrong.empty()) {
        return wrong;
    }
    CopyAllWrittenFields(loaded, record);
    return {};
}

// Lays the configuration over the saved record, not the wanted one, and looks for a difference.
// Edits not yet applied therefore do not count, and a configuration that fails to load is not
// held.
bool MainWindow::MouseHolds(const std::string& name) const {
    if (!NoSettingsProblem(state_).empty()) {
        return false;
    }
    SettingsRecord loaded = records_.saved;
    return LoadWritten(name, loaded).empty() && !SettingsDiffer(loaded, records_.saved);
}

void MainWindow::AddConfigurationChoices(QMenu* menu, const std::function<void(const QString&)>& chosen) {
    const std::vector<std::string> saved = profiles_.List().names;
    const std::vector<std::string> kept = profiles_.KeptNames();
    // One entry is marked: of those the mouse holds, the one last written, else the first.
    std::string marked;
    for (const std::vector<std::string>* names : {&saved, &kept}) {
        for (const std::string& name : *names) {
            // The load in MouseHolds comes last, so once a name is marked only the last written
            // one is still tried. With A, B and C listed, A and C held and C last written: A is
            // marked first, B is skipped, C replaces A. Were B last written, it would fail the
            // test and A would stay marked.
            if ((marked.empty() || name == lastWritten_.toStdString()) && MouseHolds(name)) {
                marked = name;
            }
        }
    }
    // The entry's action copies `chosen` and the caption, since it is triggered after this method
    // has returned; `add` itself may hold references because it is used only here.
    const auto add = [&](const std::string& name) {
        const QString caption = QString::fromStdString(name);
        // A file that went bad since the menu was filled is said in a message box.
        QAction* choice = dialog::AddDialogEntry(menu, caption, this, [chosen, caption] { chosen(caption); });
        choice->setCheckable(true);
        choice->setChecked(name == marked);
        // Loaded into the pages, which wait for a mouse to show.
        choice->setEnabled(resetWanted_);
    };
    for (const std::string& name : saved) {
        add(name);
    }
    if (!kept.empty()) {
        menu->addSection(dialog::Tr(kKeptSection));
    }
    for (const std::string& name : kept) {
        add(name);
    }
}

// Does nothing, without a message, when there is no mouse to write to or a user action is still
// pending. The load must be queued before the apply, as it is what puts the configuration into the
// wanted record.
void MainWindow::WriteConfiguration(const QString& name) {
    if (!resetWanted_ || userActionsPending_ > 0) {
        return;
    }
    LoadConfiguration(name);
    RunJob(ApplyJob());
}

void MainWindow::FillConfigurationsMenu(QMenu* menu) {
    menu->clear();
    dialog::AddDialogEntry(menu, dialog::Tr(kSaveAsCaption), this, [this] {
        bool given = false;
        const QString name = QInputDialog::getText(this, dialog::Tr("Save Configuration"),
                                                   dialog::Tr("Name of the configuration:"), QLineEdit::Normal,
                                                   QString(), &given);
        if (!given) {
            return;
        }
        // A configuration of that name goes only when the user says so.
        const std::string saved = name.toStdString();
        // A name with a problem skips the question and goes on to SaveConfiguration, whose result
        // is shown.
        if (ProfileStore::NameProblem(saved).empty() && profiles_.Exists(saved) &&
            !dialog::AskToConfirm(this, dialog::Tr("A configuration is already called \"%1\". Replace it?").arg(name),
                                  dialog::Tr("Replace"))) {
            return;
        }
        if (const QString wrong = SaveConfiguration(name); !wrong.isEmpty()) {
            dialog::ShowMessageBox(this, dialog::Tr("The configuration was not saved: %1.").arg(wrong));
        }
    });
    const ProfileStore::Listing listing = Configurations();
    QMenu* load = menu->addMenu(dialog::Tr(kLoadCaption));
    QMenu* rename = menu->addMenu(dialog::Tr(kRenameCaption));
    QMenu* remove = menu->addMenu(dialog::Tr(kDeleteCaption));
    AddConfigurationChoices(load, [this](const QString& name) { LoadConfiguration(name); });
    // Only readable configurations can be renamed; the damaged ones further down get a delete
    // entry alone.
    for (const std::string& saved : listing.names) {
        const QString name = QString::fromStdString(saved);
        dialog::AddDialogEntry(rename, name, this, [this, name] {
            bool given = false;
            const QString to = QInputDialog::getText(this, dialog::Tr("Rename Configuration"),
                                                     dialog::Tr("New name of \"%1\":").arg(name),
                                                     QLineEdit::Normal, name, &given);
            // Cancelling changes nothing and sends no signal, while a refused rename still sends
            // it.
            if (given) {
                if (const std::string wrong = profiles_.Rename(name.toStdString(), to.toStdString()); !wrong.empty()) {
                    dialog::ShowMessageBox(this, dialog::Tr("The configuration was not renamed: %1.")
                                                     .arg(QString::fromStdString(wrong)));
                }
                emit configurationsChanged();
            }
        });
        AddDeleteAction(remove, name, name);
    }
    for (const auto& [saved, wrong] : listing.damaged) {
        const QString name = QString::fromStdString(saved);
        QAction* damaged = load->addAction(name + dialog::Tr(kDamagedSuffix));
        damaged->setEnabled(false);
        damaged->setToolTip(QString::fromStdString(wrong));
        // What cannot be loaded can still be cleared away.
        AddDeleteAction(remove, name, name + dialog::Tr(kDamagedSuffix));
    }
    // Must follow the damaged entries, or a submenu about to receive one would be called empty.
    // With a single damaged configuration and nothing else, Load and Delete list it and only
    // Rename gets the disabled placeholder.
    for (QMenu* sub : {load, rename, remove}) {
        if (sub->isEmpty()) {
            sub->addAction(dialog::Tr(kNoneSavedCaption))->setEnabled(false);
        }
    }
    menu->addSeparator();
    dialog::AddDialogEntry(menu, dialog::Tr(kSwitchCaption), this, [this] { OpenSwitchingDialog(); });
}

}  // namespace kestrova
