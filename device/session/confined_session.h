// A device session that only its worker can reach: the owner posts commands, each a
// function of the session that runs on the worker after those posted before it, and
// learns what happened from the values the command hands back. No other way to the
// session exists, so no thread can read it while a command changes it.
#pragma once

#include <functional>

#include "device/session/device_session.h"
#include "device/session/session_worker.h"

namespace kestrova {

class Clock;
class HidBackend;

class ConfinedSession {
public:
    using Command = std::function<void(DeviceSession&)>;

    // The session talks through `backend` and waits by `clock`, both of which outlive it.
    // Inline, each command runs at once on the posting thread (tests that step through a
    // flow use it).
    ConfinedSession(SessionWorker::Mode mode, HidBackend& backend, Clock& clock);
    ~ConfinedSession();
    ConfinedSession(const ConfinedSession&) = delete;
    ConfinedSession& operator=(const ConfinedSession&) = delete;

    bool Inline() const { return worker_.Inline(); }
    void Post(Command command);
    // Lets the command under way finish and runs none after it; then the readers stop,
    // hand nothing on, and the device is closed. The device is free afterwards.
    void Stop();

private:
    DeviceSession session_;
    // Declared after the session: it ends first.
    SessionWorker worker_;
    bool stopped_ = false;
};

}  // namespace kestrova
