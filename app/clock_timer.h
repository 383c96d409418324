// A single-shot timer on the tool's clock: in the program a QTimer on real time; on a
// test's virtual clock it fires once the test has moved the time past its deadline,
// so tests check exact waits without spending them.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

#include "device/link/clock.h"

class QTimer;

namespace kestrova {

class ClockTimer : public QObject {
    Q_OBJECT
public:
    ClockTimer(Clock& clock, QObject* parent);
    ~ClockTimer() override;

    // Fires once `milliseconds` from now; a timer running starts over.
    void Start(std::uint64_t milliseconds);
    void Stop();
    bool IsActive() const { return deadline_.has_value(); }
    // What is left until it fires; 0 when it does not run.
    std::uint64_t RemainingMs() const;
    const Clock& Time() const { return clock_; }

signals:
    void timeout();

private:
    void Check();

    Clock& clock_;
    std::optional<std::uint64_t> deadline_;
    // Real time: wakes the timer at its deadline. Virtual time: the clock says when it moved.
    QTimer* wake_ = nullptr;
    std::shared_ptr<void> advanced_;
};

}  // namespace kestrova
