/*
 * Post stores a task under the mutex and raises an eventfd counter, and the notifier watching that
 * counter runs the whole backlog on the queue's own thread.
 */
#include "ui_queue.h"

#include <QSocketNotifier>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace kestrova {

UiQueue::UiQueue(QObject* parent)
    : QObject(parent), wakeDescriptor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    notifier_ = std::make_unique<QSocketNotifier>(wakeDescriptor_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &UiQueue::RunPosted);
}

UiQueue::~UiQueue() {
    // The notifier goes before the descriptor it watches is closed.
    notifier_.reset();
    ::close(wakeDescriptor_);
}

void UiQueue::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeDescriptor_, &one, sizeof one);
}

void UiQueue::RunPosted() {
    std::uint64_t count = 0;
    // The counter is reset before the tasks are taken: a post landing in between costs one empty
    // wake-up, while the other order could leave its task waiting unannounced.
    [[maybe_unused]] const ssize_t read = ::read(wakeDescriptor_, &count, sizeof count);
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(tasks_);
    }
    // Runs without the lock, so a task may call Post itself; what it posts waits for the next
    // wake-up.
    for (const std::function<void()>& task : ready) {
        task();
    }
}

}  // namespace kestrova

#include "moc_ui_queue.cpp"
