#include "clock_timer.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace kestrova {

ClockTimer::ClockTimer(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {
    // The clock may move on another thread (a flow's waits on the worker): the check
    // is posted to this timer's own.
    advanced_ = clock_.WhenAdvanced([this] { QMetaObject::invokeMethod(this, &ClockTimer::Check, Qt::QueuedConnection); });
    if (!advanced_) {
        wake_ = new QTimer(this);
        wake_->setSingleShot(true);
        wake_->setTimerType(Qt::PreciseTimer);
        connect(wake_, &QTimer::timeout, this, &ClockTimer::Check);
    }
}

ClockTimer::~ClockTimer() {
    // Once dropped, the clock no longer posts here.
    advanced_.reset();
}

void ClockTimer::Start(std::uint64_t milliseconds) {
    deadline_ = clock_.NowMs() + milliseconds;
    if (wake_ != nullptr) {
        wake_->start(static_cast<int>(std::min<std::uint64_t>(milliseconds, INT_MAX)));
    } else if (milliseconds == 0) {
        QMetaObject::invokeMethod(this, &ClockTimer::Check, Qt::QueuedConnection);
    }
}

void ClockTimer::Stop() {
    deadline_.reset();
    if (wake_ != nullptr) {
        wake_->stop();
    }
}

std::uint64_t ClockTimer::RemainingMs() const {
    if (!deadline_) {
        return 0;
    }
    const std::uint64_t now = clock_.NowMs();
    return *deadline_ > now ? *deadline_ - now : 0;
}

void ClockTimer::Check() {

    if (!deadline_) {
        return;
    }
    if (const std::uint64_t left = RemainingMs(); left > 0) {
        // A real timer may wake a little early.
        if (wake_ != nullptr) {
            wake_->start(static_cast<int>(std::min<std::uint64_t>(left, INT_MAX)));
        }
        return;
    }
    deadline_.reset();
    emit timeout();
}

}  // namespace kestrova
