// How the window ends: the question before closing with changes not yet applied, the
// end a quit request brings, and the work held while a prompt, dialog or menu is open.
#include <QApplication>
#include <QTimer>

#include "dialog/message_box.h"
#include "main_window.h"

namespace kestrova {

void MainWindow::ShowFromTray() {
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::reject() {
    if (keepInTray_ && !ending_) {
        hide();  // what is not yet applied stays in the window
        return;
    }
    if (!ending_ && applyWanted_) {
        switch (dialog::AskBeforeClosing(this)) {
            case dialog::CloseChoice::Apply: {
                // What the mouse did not take stays on screen, with APPLY still on.
                if (userActionsPending_ == 0) {
                    Job apply = ApplyJob();
                    apply.after = [this, written = apply.after] {
                        written();
                        if (!applyWanted_ && !ending_) {
                            QDialog::reject();
                        }
                    };
                    RunJob(std::move(apply));
                }
                return;
            }
            case dialog::CloseChoice::Discard:
                break;
            case dialog::CloseChoice::GoBack:
                return;
        }
    }
    QDialog::reject();
}

void MainWindow::EndForQuit() {
    ending_ = true;
    // Flows not yet begun are dropped; the one under way ends as the window goes.
    jobs_.clear();
    heldWork_.clear();
    heldWorkTimer_->stop();
    dialog::SetMessageBoxesEnded(true);
    // Innermost first: a menu, then the dialogs and boxes opened over the window. Each
    // returns from its own loop as cancelled once control goes back to it.
    for (int guard = 0; guard < 16; ++guard) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            continue;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == this) {
            break;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
    QDialog::done(QDialog::Rejected);
}

void MainWindow::QuitFromTray() {
    if (!ending_ && applyWanted_) {
        switch (dialog::AskBeforeClosing(this)) {
            case dialog::CloseChoice::Apply: {
                if (userActionsPending_ == 0) {
                    Job apply = ApplyJob();
                    apply.after = [this, written = apply.after] {
                        written();
                        // What the mouse did not take stays, with the window up to show it.
                        if (!applyWanted_) {
                            EndForQuit();
                        } else {
                            ShowFromTray();
                        }
                    };
                    RunJob(std::move(apply));
                }
                return;
            }
            case dialog::CloseChoice::Discard:
                break;
            case dialog::CloseChoice::GoBack:
                return;
        }
    }
    EndForQuit();
}

bool MainWindow::ModalOpen() const {
    const QWidget* modal = QApplication::activeModalWidget();
    // The window itself runs modally; what counts is anything opened over it.
    return dialog::MessageBoxOpen() || (modal != nullptr && modal != this) ||
           QApplication::activePopupWidget() != nullptr;
}

void MainWindow::WhenNoModal(std::function<void()> work) {
    if (heldWork_.empty() && !ModalOpen()) {
        work();
        return;
    }
    heldWork_.push_back(std::move(work));
    heldWorkTimer_->start();
}

void MainWindow::RunHeldWork() {
    while (!heldWork_.empty() && !ModalOpen()) {
        std::function<void()> work = std::move(heldWork_.front());
        heldWork_.pop_front();
        work();
    }
    if (heldWork_.empty()) {
        heldWorkTimer_->stop();
    }
}

}  // namespace kestrova
