/*
 * Raises pairing requests and shows how the wait goes, leaving the pairing itself to whoever
 * handles the signals. A click, or Enter or Space caught by the event filter, reaches
 * OnPairDongle, which emits pairRequested and then ignores further requests until OnPairingStarted
 * is called. ShowWaiting and ShowWaitEnded write to the same label and show or hide Cancel, which
 * emits cancelRequested.
 */
#include "pairing_page.h"
#include "dialog/translate.h"

#include <QKeyEvent>

#include <algorithm>

namespace kestrova {

PairingPage::PairingPage(UserRecords& records, QWidget* parent) : SettingsPage(159, records, parent) {
    connect(PairButton(), &QPushButton::clicked, this, &PairingPage::OnPairDongle);
    PairButton()->installEventFilter(this);
    OfferPairing(true);
    // What to do, in plain words, under the button; then, while the window waits, the
    // seconds left with Cancel beside the button.
    const QRect button = PairButton()->geometry();
    // Leaves a right margin equal to the left one, but is never narrower than the button: a page
    // 400 wide with a button 100 wide at 20 gives 360.
    const int width = std::max(button.width(), this->width() - 2 * button.left());
    instructions_ = new QLabel(dialog::Tr("To pair the mouse with the 4K dongle, choose Pair Dongle, then hold the "
                                          "left, right and middle buttons of the mouse together for three seconds."),
                               this);
    instructions_->setWordWrap(true);
    // The wrapped text decides its own height at this width, and the progress label is placed from
    // the resulting bottom edge, so this must come first.
    instructions_->setGeometry(button.left(), button.bottom() + button.height(), width,
                               instructions_->heightForWidth(width));
    progress_ = new QLabel(this);
    progress_->setWordWrap(true);
    progress_->setGeometry(button.left(), instructions_->geometry().bottom() + button.height() / 2, width,
                           3 * button.height());
    progress_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cancel_ = new QPushButton(dialog::Tr("Cancel"), this);
    cancel_->setGeometry(button.right() + button.height(), button.top(), std::max(button.width(), cancel_->sizeHint().width()),
                         button.height());
    cancel_->setVisible(false);
    cancel_->setAccessibleDescription(dialog::Tr("Stops waiting for the mouse to pair"));
    connect(cancel_, &QPushButton::clicked, this, &PairingPage::cancelRequested);
    QWidget::setTabOrder(PairButton(), cancel_);
}

void PairingPage::ShowWaiting(int secondsLeft) {
    progress_->setText(dialog::Tr("Now hold the left, right and middle buttons of the mouse together for three "
                                  "seconds. Waiting for the mouse: %1 s left.")
                           .arg(secondsLeft));
    cancel_->setVisible(true);
}

void PairingPage::ShowWaitEnded(const QString& said) {
    // The focus on Cancel goes back to the button it stands beside.
    if (cancel_->hasFocus()) {
        PairButton()->setFocus(Qt::OtherFocusReason);
    }
    // Hidden after the focus has moved, since Qt would otherwise pass the focus on by itself.
    cancel_->setVisible(false);
    progress_->setText(said);
}

QString PairingPage::Progress() const {
    return progress_->text();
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
    // Set before the signal: a directly connected handler may call OnPairingStarted during the
    // emit, and setting the flag afterwards would leave it raised and block later requests.
    pairingBusy_ = true;
    emit pairRequested();
}

// Nothing else on the page lowers the flag, so the handler of pairRequested has to call this
// before another request can be made.
void PairingPage::OnPairingStarted() {
    pairingBusy_ = false;
}

}  // namespace kestrova

#include "moc_pairing_page.cpp"
