// "  Pairing  " (template 159): asks for the dongle to be put into pairing mode and
// tells the user what to do on the mouse.
#pragma once

#include <QPushButton>

#include "settings_page.h"

namespace kestrova {

class PairingPage : public SettingsPage {
    Q_OBJECT
public:
    static constexpr int kPairDongleId = 1025;
    static constexpr const char* kHoldButtonsMessage = "Hold LMB, RMB and MMB for 3 seconds";

    PairingPage(UserRecords& records, QWidget* parent);
    QPushButton* PairButton() const { return Get<QPushButton>(kPairDongleId); }
    // Pairing is offered only with the dongle plugged in; the button says why when not.
    void OfferPairing(bool offered);

    // The pairing request: the window has the dongle opened, the link checked and
    // pairing mode started, then the instructions show, every time.
    void OnPairDongle();
    // The request has been made: the instructions.
    void OnPairingStarted();

signals:
    void pairRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pairingBusy_ = false;
};

}  // namespace kestrova
