/*
 * Puts up modal message and question boxes and hands back the user's answer. Each request first
 * looks at the ended flag, then at an installed handler, and only then builds a real QMessageBox
 * and blocks in exec(). The handlers, the flag and the count of open boxes are shared by the whole
 * process and have no lock, so these functions belong on the GUI thread.
 */
#include "message_box.h"
#include "translate.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace kestrova::dialog {

namespace {
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}
CloseQuestionHandler& QuestionHandler() {
    static CloseQuestionHandler handler;
    return handler;
}
ConfirmHandler& ConfirmationHandler() {
    static ConfirmHandler handler;
    return handler;
}
// A count and not a flag, since a box can come up from within the event loop of another: after 1,
// 2, 1 the first is still open.
int openBoxes = 0;
bool ended = false;
}  // namespace

bool MessageBoxOpen() {
    return openBoxes > 0;
}

void SetMessageBoxesEnded(bool end) {
    ended = end;
}

void ShowMessageBox(QWidget* parent, const QString& text) {
    if (ended) {
        return;
    }
    ++openBoxes;
    // Lowers the count on both ways out, the early return after a handler included.
    struct Closed {
        ~Closed() { --openBoxes; }
    } closed;
    if (Handler()) {
        Handler()(parent, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.exec();
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = std::move(handler);
}

CloseChoice AskBeforeClosing(QWidget* parent) {
    if (ended) {
        return CloseChoice::Discard;
    }
    if (QuestionHandler()) {
        return QuestionHandler()(parent);
    }
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(),
                    Tr(kUnappliedChangesQuestion), QMessageBox::NoButton, parent);
    QPushButton* apply = box.addButton(Tr("Apply"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(Tr("Discard"), QMessageBox::DestructiveRole);
    QPushButton* back = box.addButton(Tr("Go Back"), QMessageBox::RejectRole);
    box.setDefaultButton(apply);
    box.setEscapeButton(back);
    box.exec();
    if (box.clickedButton() == apply) {
        return CloseChoice::Apply;
    }
    // Escape and a null clickedButton() both come out as GoBack, so Discard is returned here only
    // for its own button.
    return box.clickedButton() == discard ? CloseChoice::Discard : CloseChoice::GoBack;
}

void SetCloseQuestionHandler(CloseQuestionHandler handler) {
    QuestionHandler() = std::move(handler);
}

bool AskToConfirm(QWidget* parent, const QString& text, const QString& confirm) {
    // An ending process counts as a refusal, so what cannot be taken back is not done unasked.
    if (ended) {
        return false;
    }
    if (ConfirmationHandler()) {
        return ConfirmationHandler()(parent, text);
    }
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text, QMessageBox::NoButton,
                    parent);
    QPushButton* yes = box.addButton(confirm, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(Tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

void SetConfirmHandler(ConfirmHandler handler) {
    ConfirmationHandler() = std::move(handler);
}

}  // namespace kestrova::dialog
