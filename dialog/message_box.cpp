#include "message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace kestrova::dialog {

namespace {
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}
int openBoxes = 0;
}  // namespace

bool MessageBoxOpen() {
    return openBoxes > 0;
}

void ShowMessageBox(QWidget* parent, const QString& text) {
    ++openBoxes;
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

}  // namespace kestrova::dialog
