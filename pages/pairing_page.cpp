#include "pairing_page.h"

#include <QKeyEvent>

#include "device/commands.h"
#include "device/connection_state.h"
#include "device/transport.h"
#include "dialog/message_box.h"

namespace kestrova {

PairingPage::PairingPage(DeviceSession& session, QWidget* parent) : SettingsPage(159, session, parent) {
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
    DeviceSession& session = Session();
    const bool opened = session.link.Open(kVendorId, kDongleProductId);
    if (opened && Connection() == ConnectionKind::Wired) {
        // The wired mouse is no longer the open device; APPLY and Factory Reset find it again.
        session.switchedToDongle = true;
    }
    if (opened && LinkCheckThenRecover(session.link) == result::kDone) {
        StartPairing(session.link);
    }
    pairingBusy_ = false;
    emit dongleOpened();
    dialog::ShowMessageBox(this, QString::fromLatin1(kHoldButtonsMessage));
}

}  // namespace kestrova
