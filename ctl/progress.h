// One line of progress on a terminal, for commands that take a while: shown once a
// command has run for half a second on the devices' clock, updated at each step, and
// cleared at the end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kestrova {
class Clock;
}

namespace kestrova::ctl {

class Progress {
public:
    // Shows nothing unless `shown` (standard error is a terminal and not --quiet). The
    // half second is counted on `clock`: on real time by a thread of its own, on the
    // simulated devices' virtual time as that time moves.
    Progress(bool shown, Clock& clock);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The command is now at step `step` of `steps`, doing `what` ("reading the mouse").
    void Step(int step, int steps, const std::string& what);
    // Takes the line away before other output; the next step shows it again.
    void Clear();

private:
    void Run();
    void Draw();  // with the mutex held
    void Show();  // with the mutex held


    bool shown_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string line_;
    bool drawn_ = false;
    bool visible_ = false;
    bool ended_ = false;
    std::chrono::steady_clock::time_point start_;
    std::thread thread_;
    Clock& clock_;
    std::uint64_t startMs_;
    // Virtual time only: what tells this line that the time moved.
    std::shared_ptr<void> advanced_;
};

}  // namespace kestrova::ctl
