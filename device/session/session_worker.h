// The thread that runs a device session's flows, one job at a time, in the order they
// were posted, so that the thread which posts them never waits on the device. Inline,
// a job runs at once on the posting thread (tests that step through a flow use it).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrova {

class SessionWorker {
public:
    enum class Mode { Thread, Inline };

    explicit SessionWorker(Mode mode);
    ~SessionWorker();
    SessionWorker(const SessionWorker&) = delete;
    SessionWorker& operator=(const SessionWorker&) = delete;

    bool Inline() const { return mode_ == Mode::Inline; }
    // Runs `job` after every job posted before it.
    void Post(std::function<void()> job);
    // Lets the job under way finish, drops the ones not yet begun, and ends the
    // thread. Nothing runs after it returns.
    void Stop();

private:
    void Run();

    Mode mode_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kestrova
