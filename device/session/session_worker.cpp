/*
 * Jobs wait in a queue guarded by mutex_, and one thread takes them off the front and runs them
 * outside the lock, until stopping_ ends both the loop and further posting.
 */
#include "device/session/session_worker.h"

namespace kestrova {

SessionWorker::SessionWorker(Mode mode) : mode_(mode) {
    if (mode_ == Mode::Thread) {
        thread_ = std::thread([this] { Run(); });
    }
}

SessionWorker::~SessionWorker() {
    Stop();
}

void SessionWorker::Post(std::function<void()> job) {
    if (mode_ == Mode::Inline) {
        if (!stopping_) {
            job();
        }
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SessionWorker::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
    // Inline mode never started a thread, and an earlier Stop has already joined it; the check
    // lets the destructor call Stop again.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SessionWorker::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The lock is released here, so a job may call Post itself.
        job();
    }
}

}  // namespace kestrova
