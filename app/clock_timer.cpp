#include "clock_timer.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <thread>

namespace kestrova {

ClockTimer::ClockTimer(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {
    // A move of the clock on this timer's thread (a test moving it) is looked at once the
    // move is over. One on another thread (a flow's waits on the worker) posts nothing
    // across threads: it is seen at the next look from this thread, which keeps a test's
    // timers firing where the test moves its clock.
    const std::thread::id own = std::this_thread::get_id();
    advanced_ = clock_.WhenAdvanced([this, own] {
        if (std::this_thread::get_id() == own) {
            QMetaObject::invokeMethod(this, &ClockTimer::Check, Qt::QueuedConnection);
        }
    });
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

#include "moc_clock_timer.cpp"
