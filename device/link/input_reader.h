// Reads the input reports of one collection of the device on a thread of its own,
// through a handle of its own (never the command handle). Each read waits for a report
// and for the stop signal together, and the thread checks a stop flag between reads;
// it closes its handle itself when it ends, so no handle is ever closed under a
// blocked read. Stop() sets the flag, cancels the read under way, and joins the thread.
// The handler runs on the reader thread; it must hand the report on, not act on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device/link/hid_backend.h"

namespace kestrova {

class InputReader {
public:
    using Handler = std::function<void(const std::vector<std::uint8_t>& report)>;
    struct Target {
        std::uint16_t productId;
        std::uint16_t usagePage;
        std::uint16_t usage;
    };

    // Reads wait until a report comes or Stop() cancels them: an idle reader costs nothing.
    static constexpr int kReadTimeoutMs = -1;
    static constexpr int kPauseAfterReportMs = 10;

    InputReader() = default;
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // Stops a running read, then opens (through `backend`) the first interface of the
    // product with this collection and reads it until stopped, until a read fails (the device went away),
    // or, with `firstReportOnly`, after the first report. False when nothing opened.
    bool Start(HidBackend* backend, const Target& target, Handler handler, bool firstReportOnly = false);
    void Stop();
    // True while the thread reads.
    bool Running() const { return running_; }

private:
    void Run();

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    // Guards the handle between the thread closing it and Stop() cancelling its read.
    std::mutex connectionMutex_;
    std::unique_ptr<HidConnection> connection_;
    HidBackend* backend_ = nullptr;
    Target target_{};
    Handler handler_;
    bool firstReportOnly_ = false;
};

}  // namespace kestrova
