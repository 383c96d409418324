#include "pairing_page.h"
#include "dialog/translate.h"

#include <QKeyEvent>

#include "dialog/message_box.h"

namespace kestrova {

PairingPage::PairingPage(UserRecords& records, QWidget* parent) : SettingsPage(159, records, parent) {
    connect(PairButton(), &QPushButton::clicked, this, &PairingPage::OnPairDongle);
    PairButton()->installEventFilter(this);
}

bool PairingPage::eventFilter(QObject* watched, QEvent* event) {
    // Enter and Space on the focused button pair at once, on the key going down; the
    // button does not see them.
    if (watched == PairButton() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            OnPairDongle();
            return true;
        }
    }
    return SettingsPage::eventFilter(watched, event);
}

void PairingPage::OnPairDongle() {
    if (pairingBusy_) {
        return;
    }
    pairingBusy_ = true;
    emit pairRequested();
}

void PairingPage::OnPairingStarted() {
    pairingBusy_ = false;
    dialog::ShowMessageBox(this, dialog::Tr(kHoldButtonsMessage));
}

}  // namespace kestrova
