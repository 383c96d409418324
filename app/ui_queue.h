// Hands work from the reader threads to the window's thread, in the order it was
// posted: a queue under a mutex, and an eventfd whose notifier wakes the window's
// event loop. Everything crossing threads goes through the mutex, which keeps the
// hand-over plain to see for race detectors as well.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace kestrova {

class UiQueue : public QObject {
    Q_OBJECT
public:
    explicit UiQueue(QObject* parent = nullptr);
    ~UiQueue() override;

    // From any thread: `task` runs on this object's thread, after what was posted before.
    void Post(std::function<void()> task);

private:
    void RunPosted();

    int wakeDescriptor_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace kestrova
