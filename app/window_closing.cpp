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

bool MainWindow::EndsNowOrAfterApply(const std::function<void()>& applied) {
    if (ending_ || !applyWanted_) {
        return true;
    }
    switch (dialog::AskBeforeClosing(this)) {
        case dialog::CloseChoice::Apply:
            if (userActionsPending_ == 0) {
                Job apply = ApplyJob();
                apply.after = applied;
                RunJob(std::move(apply));
            }
            return false;
        case dialog::CloseChoice::Discard:
            return true;
        case dialog::CloseChoice::GoBack:
            return false;
    }
    return false;
}

void MainWindow::reject() {
    if (keepInTray_ && !ending_) {
        hide();  // what is not yet applied stays in the window
        return;
    }
    // What the mouse did not take stays on screen, with APPLY still on.
    const bool now = EndsNowOrAfterApply([this] {
        if (!applyWanted_ && !ending_) {
            QDialog::reject();
        }
    });
    if (now) {
        QDialog::reject();
    }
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
    // What the mouse did not take stays, with the window up to show it.
    const bool now = EndsNowOrAfterApply([this] {
        if (!applyWanted_) {
            EndForQuit();
        } else {
            ShowFromTray();
        }
    });
    if (now) {
        EndForQuit();
    }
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
