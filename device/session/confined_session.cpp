#include "device/session/confined_session.h"

namespace kestrova {

ConfinedSession::ConfinedSession(SessionWorker::Mode mode, HidBackend& backend, Clock& clock) : worker_(mode) {
    // Nothing runs on the worker yet.
    session_.Use(backend, clock);
}

ConfinedSession::~ConfinedSession() {
    Stop();
}

void ConfinedSession::Post(Command command) {
    worker_.Post([this, command = std::move(command)] { command(session_); });
}

void ConfinedSession::Stop() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    worker_.Stop();
    // The worker has ended: this thread is the session's only one now.
    session_.link.Close();
    session_.StopReaders();
    session_.SetReportSink({});
}

}  // namespace kestrova
