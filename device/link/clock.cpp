/*
 * Provides real time from the steady clock and virtual time that moves only when Sleep or Advance
 * is called. Each virtual move first updates the time under mutex_, then releases it and calls the
 * listeners; Sleep also records the wait and finally runs the hook. Listeners live in a shared
 * block with its own mutex, which their handles reach through a weak pointer.
 */
#include "device/link/clock.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace kestrova {

std::shared_ptr<void> Clock::WhenAdvanced(std::function<void()>) {
    return nullptr;
}

// Told under their own lock, so that a handle dropped meanwhile waits until the call
// it may be in has returned: after the drop nothing calls its owner again.
struct TestClock::Listeners {
    std::mutex mutex;
    std::vector<std::shared_ptr<std::function<void()>>> told;
};

std::shared_ptr<void> TestClock::WhenAdvanced(std::function<void()> advanced) {
    {
        std::lock_guard lock(mutex_);
        if (!listeners_) {
            listeners_ = std::make_shared<Listeners>();
        }
    }
    auto entry = std::make_shared<std::function<void()>>(std::move(advanced));
    {
        std::lock_guard lock(listeners_->mutex);
        listeners_->told.push_back(entry);
    }
    std::weak_ptr<Listeners> listeners = listeners_;
    // The handle's address only makes it non-null; the work is in the deleter, which removes this
    // one entry, or does nothing when the clock has already gone. It takes the mutex that
    // TellAdvanced holds during its calls, so a listener must not drop a handle or register
    // another from inside its own call.
    return {entry.get(), [listeners, entry](void*) {
                if (const std::shared_ptr<Listeners> alive = listeners.lock()) {
                    std::lock_guard lock(alive->mutex);
                    std::erase(alive->told, entry);
                }
            }};
}

void TestClock::TellAdvanced() {
    std::shared_ptr<Listeners> listeners;
    {
        // Held only to copy the pointer: a listener that asks for NowMs would deadlock if mutex_
        // were still locked during the calls.
        std::lock_guard lock(mutex_);
        listeners = listeners_;
    }
    if (!listeners) {
        return;
    }
    std::lock_guard lock(listeners->mutex);
    for (const auto& told : listeners->told) {
        (*told)();
    }
}

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

void RealClock::Sleep(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t RealClock::NowMs() const {
    // The cast drops fractions, so 1.9 ms counts as 1.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start_)
                                          .count());
}

void TestClock::Sleep(unsigned milliseconds) {
    std::function<void(unsigned)> hook;
    {
        std::lock_guard lock(mutex_);
        now_ += milliseconds;
        waits_.push_back(milliseconds);
        // Copied so that it runs without the lock and may itself call Advance, Waits or
        // SetSleepHook.
        hook = hook_;
    }
    TellAdvanced();
    if (hook) {
        hook(milliseconds);
    }
}

void TestClock::SetSleepHook(std::function<void(unsigned)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::uint64_t TestClock::NowMs() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::vector<unsigned> TestClock::Waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
}

void TestClock::ClearWaits() {
    std::lock_guard lock(mutex_);
    waits_.clear();
}

// Moves time without a recorded wait or a hook call. From 100, Sleep(50) gives 150 and adds 50 to
// the waits; Advance(50) then gives 200 and leaves the waits alone.
void TestClock::Advance(unsigned milliseconds) {
    {
        std::lock_guard lock(mutex_);
        now_ += milliseconds;
    }
    TellAdvanced();
}

Clock& RealTime() {
    static RealClock clock;
    return clock;
}

}  // namespace kestrova
