#include "pairing_page.h"
#include "dialog/translate.h"

#include <QKeyEvent>

#include "dialog/message_box.h"

namespace kestrova {

PairingPage::PairingPage(UserRecords& records, QWidget* parent) : SettingsPage(159, records, parent) {
    connect(PairButton(), &QPushButton::clicked, this, &PairingPage::OnPairDongle);
    PairButton()->installEventFilter(this);
    OfferPairing(true);
}

void PairingPage::OfferPairing(bool offered) {
    PairButton()->setEnabled(offered);
    Explain(kPairDongleId, offered ? dialog::Tr("Pairs the mouse with the plugged-in 4K dongle: the tool asks you to "
                                                "put the mouse into pairing mode.")
                                   : dialog::Tr("Pairing needs the 4K dongle: plug it in. On its cable the mouse "
                                                "does not pair."));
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
