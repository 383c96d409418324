/*
 * Builds a fixed-size dialog from a template and takes Enter away from QDialog, which could
 * otherwise press the default button while the focus is elsewhere.
 */
#include "template_dialog.h"

#include <QKeyEvent>
#include <QPushButton>

namespace kestrova::dialog {

TemplateDialog::TemplateDialog(int templateId, int okId, QWidget* parent) : QDialog(parent), okId_(okId) {
    const DialogTemplate layout = LoadDialogTemplate(templateId);
    controls_ = BuildDialog(this, layout);
    setWindowTitle(layout.caption);
    setFixedSize(size());
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (Control(okId_)->hasFocus()) {
            controls_.Get<QPushButton>(okId_)->click();
        } else {
            OnEnter();
        }
        // Accepted and ended here, so Enter never reaches QDialog::keyPressEvent; Escape and the
        // other keys do.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kestrova::dialog

#include "moc_template_dialog.cpp"
