// "  Pairing  " (template 159): puts the dongle into pairing mode and tells the user
// what to do on the mouse. The one page that talks to the device itself.
#pragma once

#include <QPushButton>

#include "settings_page.h"

namespace kestrova {

class PairingPage : public SettingsPage {
    Q_OBJECT
public:
    static constexpr int kPairDongleId = 1025;
    static constexpr const char* kHoldButtonsMessage = "Hold LMB, RMB and MMB for 3 seconds";

    PairingPage(DeviceSession& session, QWidget* parent);
    QPushButton* PairButton() const { return Get<QPushButton>(kPairDongleId); }

    // The pairing request: the dongle opened, the link checked, pairing mode started,
    // then the instructions, every time.
    void OnPairDongle();

signals:
    // The pairing request has opened the dongle (or tried to), before the instructions show.
    void dongleOpened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pairingBusy_ = false;
};

}  // namespace kestrova
