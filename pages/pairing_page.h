// "  Pairing  " (template 159): asks for the dongle to be put into pairing mode and
// tells the user what to do on the mouse.
#pragma once

#include <QLabel>
#include <QPushButton>

#include "settings_page.h"

namespace kestrova {

class PairingPage : public SettingsPage {
    Q_OBJECT
public:
    static constexpr int kPairDongleId = 1025;

    PairingPage(UserRecords& records, QWidget* parent);
    QPushButton* PairButton() const { return Get<QPushButton>(kPairDongleId); }
    // Pairing is offered only with the dongle plugged in; the button says why when not.
    void OfferPairing(bool offered);

    // The pairing request: the window has the dongle opened, the link checked and
    // pairing mode started, then the instructions show, every time.
    void OnPairDongle();
    // The request has been made: the page shows what to do on the mouse.
    void OnPairingStarted();
    // While the window waits for a mouse to pair: what to do, the seconds left, and Cancel.
    void ShowWaiting(int secondsLeft);
    // The wait is over: what became of it, in place of the seconds left.
    void ShowWaitEnded(const QString& said);
    QString Progress() const;
    QPushButton* CancelButton() const { return cancel_; }

signals:
    void pairRequested();
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pairingBusy_ = false;
    QLabel* instructions_ = nullptr;
    QLabel* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace kestrova
