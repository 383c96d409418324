/*
 * Draws and erases one status line on stderr. One mutex guards the state, since the command calls
 * Step and Clear while a timer thread or a clock callback calls Show. Until the half second has
 * passed, Step just stores its text; after that visible_ stays true and a Step redraws at once.
 * drawn_ says whether text is on the terminal now, so nothing is erased that was not drawn.
 */
#include "progress.h"

#include <cstdio>

#include "device/link/clock.h"

namespace kestrova::ctl {

namespace {
constexpr auto kQuietFor = std::chrono::milliseconds(500);
}

Progress::Progress(bool shown, Clock& clock)
    : shown_(shown), start_(std::chrono::steady_clock::now()), clock_(clock), startMs_(clock.NowMs()) {
    if (!shown_) {
        return;
    }
    advanced_ = clock_.WhenAdvanced([this] {
        std::lock_guard lock(mutex_);
        if (!visible_ && !ended_ && clock_.NowMs() - startMs_ >= static_cast<std::uint64_t>(kQuietFor.count())) {
            Show();
        }
    });
    // Without a handle from the clock, a thread waits out the delay in real time.
    if (!advanced_) {
        thread_ = std::thread(&Progress::Run, this);
    }
}

Progress::~Progress() {
    if (!shown_) {
        return;
    }
    advanced_.reset();  // after this the clock calls nothing here
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void Progress::Step(int step, int steps, const std::string& what) {
    if (!shown_) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        line_ = "kestrova-ctl: " + what + " (step " + std::to_string(step) + " of " + std::to_string(steps) + ")...";
        if (visible_) {
            Draw();
        }
    }
}

void Progress::Clear() {
    if (!shown_) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

// Waiting on ended_ lets the destructor cut the delay short, so a quick command does not linger.
void Progress::Run() {
    std::unique_lock lock(mutex_);
    // Nothing for a quick command.
    if (changed_.wait_until(lock, start_ + kQuietFor, [this] { return ended_; })) {
        return;
    }
    Show();
}

void Progress::Show() {
    visible_ = true;
    Draw();
}

void Progress::Draw() {
    if (line_.empty()) {
        return;
    }
    std::fprintf(stderr, "\r\033[K%s", line_.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace kestrova::ctl
