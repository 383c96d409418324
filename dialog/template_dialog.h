// A modal dialog built from its template, titled by it and of its size, whose Enter
// presses OK only while OK has the focus (elsewhere it goes to OnEnter), and whose
// Escape and close box cancel.
#pragma once

#include <QDialog>

#include "dialog_builder.h"

namespace kestrova::dialog {

class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    TemplateDialog(int templateId, int okId, QWidget* parent);

    QWidget* Control(int id) const { return controls_.Widget(id); }

protected:
    // Enter anywhere but on OK.
    virtual void OnEnter() {}
    void keyPressEvent(QKeyEvent* event) override;

    DialogControls controls_;

private:
    int okId_;
};

}  // namespace kestrova::dialog
