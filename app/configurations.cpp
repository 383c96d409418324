// Named configurations in the window: what the pages show saved under a name, loaded
// back into the pages (APPLY then writes it, as any change), renamed and deleted, from
// the Configurations button's menu.
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>

#include "device/settings.h"
#include "dialog/translate.h"
#include "dialog/message_box.h"
#include "main_window.h"
#include "pages/settings_page.h"

namespace kestrova {

namespace {

const char* const kSaveAsCaption = "Save As\u2026";
const char* const kLoadCaption = "Load";
const char* const kRenameCaption = "Rename";
const char* const kDeleteCaption = "Delete";
const char* const kDamagedSuffix = " (damaged)";

}  // namespace

ProfileStore::Listing MainWindow::Configurations() const {
    return profiles_.List();
}

QString MainWindow::SaveConfiguration(const QString& name) {
    if (Busy()) {
        return dialog::Tr("The mouse is being read or written: try again when it is done.");
    }
    // What is typed but not yet committed counts, as it does for APPLY.
    CollectPages();
    RefreshApplyButton();
    const QString wrong = QString::fromStdString(profiles_.Save(name.toStdString(), records_.wanted));
    emit configurationsChanged();
    return wrong;
}

void MainWindow::LoadConfiguration(const QString& name) {
    // Between flows, as the pages' own changes are.
    Job load{nullptr, [](DeviceSession&) {}};
    load.before = [this, name] {
        SettingsRecord loaded = records_.wanted;
        const std::string wrong = profiles_.Load(name.toStdString(), loaded, connection_);
        if (!wrong.empty()) {
            dialog::ShowMessageBox(this, dialog::Tr("The configuration was not loaded: %1.")
                                             .arg(QString::fromStdString(wrong)));
            return;
        }
        // Only what the writes carry: the bytes no write changes stay as the mouse has
        // them, or APPLY could never match them.
        CopySensorFields(loaded, records_.wanted);
        CopyAdvancedFields(loaded, records_.wanted);
        CopyButtonFields(loaded, records_.wanted);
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

void MainWindow::AddDeleteAction(QMenu* menu, const QString& name, const QString& caption) {
    menu->addAction(caption, this, [this, name] {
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

void MainWindow::FillConfigurationsMenu(QMenu* menu) {
    menu->clear();
    menu->addAction(dialog::Tr(kSaveAsCaption), this, [this] {
        bool given = false;
        const QString name = QInputDialog::getText(this, dialog::Tr("Save Configuration"),
                                                   dialog::Tr("Name of the configuration:"), QLineEdit::Normal,
                                                   QString(), &given);
        if (!given) {
            return;
        }
        // A configuration of that name goes only when the user says so.
        const std::string saved = name.toStdString();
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
    for (const std::string& saved : listing.names) {
        const QString name = QString::fromStdString(saved);
        QAction* loading = load->addAction(name, this, [this, name] { LoadConfiguration(name); });
        // Loaded into the pages, which wait for a mouse to show.
        loading->setEnabled(resetWanted_);
        rename->addAction(name, this, [this, name] {
            bool given = false;
            const QString to = QInputDialog::getText(this, dialog::Tr("Rename Configuration"),
                                                     dialog::Tr("New name of \"%1\":").arg(name),
                                                     QLineEdit::Normal, name, &given);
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
    for (QMenu* sub : {load, rename, remove}) {
        if (sub->isEmpty()) {
            sub->addAction(dialog::Tr(kNoneSavedCaption))->setEnabled(false);
        }
    }
}

}  // namespace kestrova
