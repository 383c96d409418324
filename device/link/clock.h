// The one source of fixed waits and of the HID log's timestamps: real time in the
// program, virtual time in tests, so tests check exact waits without spending them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrova {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void Sleep(unsigned milliseconds) = 0;
    // Milliseconds since the clock was created.
    virtual std::uint64_t NowMs() const = 0;
    // For a waiter that does not sleep (a timer in an event loop): `advanced` is called,
    // from the thread that moved the time, each time virtual time moves, until the
    // returned handle is dropped. Real time moves by itself: null, and nothing is called.
    virtual std::shared_ptr<void> WhenAdvanced(std::function<void()> advanced);
};

class RealClock final : public Clock {
public:
    RealClock();
    void Sleep(unsigned milliseconds) override;
    std::uint64_t NowMs() const override;

private:
    std::chrono::steady_clock::time_point start_;
};

// Advances virtual time at once and records every wait in order.
class TestClock final : public Clock {
public:
    void Sleep(unsigned milliseconds) override;
    std::uint64_t NowMs() const override;
    std::vector<unsigned> Waits() const;
    void ClearWaits();
    void Advance(unsigned milliseconds);
    // Runs after each wait is recorded: lets a test act while the tool is waiting.
    void SetSleepHook(std::function<void(unsigned)> hook);
    std::shared_ptr<void> WhenAdvanced(std::function<void()> advanced) override;

private:
    struct Listeners;
    void TellAdvanced();

    std::function<void(unsigned)> hook_;
    // Shared with the handles, which may outlive the clock.
    std::shared_ptr<Listeners> listeners_;
    mutable std::mutex mutex_;
    std::uint64_t now_ = 0;
    std::vector<unsigned> waits_;
};

// Real time, counted from the first call: the clock of a program that is given no other.
Clock& RealTime();

}  // namespace kestrova
