/*
 * Writes one text line per HID event to a file or FIFO without ever blocking the thread that talks
 * to the device. LoggingBackend and the connections it wraps pass each call on first and then log
 * its outcome. Write adds the line to waiting_, and WriteWaiting sends as much as the descriptor
 * takes, leaving the rest for a later call. The first real failure closes the log, is reported
 * once, and turns later writes into no-ops.
 */
#include "device/link/hid_log.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/link/clock.h"

namespace kestrova {

namespace {

// A log on a pipe whose reader has gone must not end the program: the write then
// fails with EPIPE, which is reported like any other failure.
void IgnoreBrokenPipes() {
    struct sigaction current {};
    // The setting holds for the whole process, so it is changed only from the default; a handler
    // installed elsewhere stays in place.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        ::signal(SIGPIPE, SIG_IGN);
    }
}

// How long the last lines may take to reach a slow reader when the log closes.
constexpr int kLastLinesPatienceMs = 1000;

}  // namespace

// A failed open leaves the object usable: openError_ holds the reason and Write drops its lines.
// An existing file is not emptied; writing starts at its end until Truncate is called.
HidLog::HidLog(const std::string& path, const Clock& clock) : path_(path), clock_(clock) {
    // Without blocking: a FIFO with no reader is refused at once, and later writes
    // never wait for a reader.
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor_ < 0) {
        // ENXIO is what a non-blocking, write-only open of a FIFO without a reader gives; its
        // standard text would not tell the user that.
        openError_ = errno == ENXIO ? "it is a FIFO that nobody reads" : std::strerror(errno);
        return;
    }
    IgnoreBrokenPipes();
    ::lseek(descriptor_, 0, SEEK_END);
}

HidLog::~HidLog() {
    if (descriptor_ < 0) {
        return;
    }
    // The last lines get a moment to reach a slow reader.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLastLinesPatienceMs);
    while (!waiting_.empty() && std::chrono::steady_clock::now() < deadline) {
        // A non-empty text means a lasting failure, so waiting longer is pointless; a reader that
        // is merely slow gives an empty one.
        if (!WriteWaiting().empty()) {
            break;
        }
        // Sleeps until there is room, for 50 ms at most, so closing can overrun the 1000 ms
        // deadline by about one such step.
        pollfd ready{descriptor_, POLLOUT, 0};
        ::poll(&ready, 1, 50);
    }
    ::close(descriptor_);
}

void HidLog::Truncate() {
    std::lock_guard lock(mutex_);
    struct stat status {};
    // Only a regular file can be emptied; a FIFO or terminal is left alone. The offset must go
    // back to 0 as well, because ftruncate does not move it: a write at the old offset 500 would
    // leave 500 zero bytes in front.
    if (descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode)) {
        if (::ftruncate(descriptor_, 0) == 0) {
            ::lseek(descriptor_, 0, SEEK_SET);
        } else {
            // Not emptied: the lines still go after whatever was there.
            ::lseek(descriptor_, 0, SEEK_END);
        }
    }
}

void HidLog::SetFailureHandler(FailureHandler handler) {
    std::lock_guard lock(mutex_);
    failureHandler_ = std::move(handler);
}

// Needs mutex_ held by the caller, except in the destructor, where no other thread may use the log
// any more. An empty return means everything was written or the rest is kept for later; a text
// means the log should be given up.
std::string HidLog::WriteWaiting() {
    while (!waiting_.empty()) {
        const ssize_t written = ::write(descriptor_, waiting_.data(), waiting_.size());
        if (written > 0) {
            // A write may take only part: of 100 waiting bytes with 60 written, 40 stay and are
            // tried at once.
            waiting_.erase(0, static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The reader is behind: the rest goes with the next line.
            if (waiting_.size() > kMostWaiting) {
                // Checked after Write has added its line, so waiting_ can pass kMostWaiting by no
                // more than that line before the log is given up.
                return "its reader does not keep up";
            }
            return {};
        }
        // A write that returns 0 sets no errno, so EIO stands in for it.
        return std::strerror(written < 0 ? errno : EIO);
    }
    return {};
}

// A negative count logs the error code, 0 logs the event alone, and a positive count logs that
// many bytes in hex. At 1520 ms, product 0x4C32 with two bytes gives "1520 4c32 input 01 ff"; a
// failure gives "1520 4c32 input error=19".
void HidLog::Write(std::uint16_t productId, const char* event, const std::uint8_t* bytes, int count,
                   int error) {
    std::string line = std::to_string(clock_.NowMs());
    char field[16];
    std::snprintf(field, sizeof field, " %04x ", productId);
    line += field;
    line += event;
    if (count < 0) {
        line += " error=" + std::to_string(error);
    } else {
        for (int i = 0; i < count; ++i) {
            std::snprintf(field, sizeof field, " %02x", bytes[i]);
            line += field;
        }
    }
    line += '\n';
    FailureHandler report;
    std::string message;
    {
        std::lock_guard lock(mutex_);
        if (descriptor_ < 0) {
            return;
        }
        waiting_ += line;
        const std::string failure = WriteWaiting();
        if (failure.empty()) {
            return;
        }
        message = "Writing the HID log \"" + path_ + "\" failed (" + failure + "); it is no longer written.";
        ::close(descriptor_);
        // Makes every later Write return early, so the failure is reported only once.
        descriptor_ = -1;
        waiting_.clear();
        // Copied under the lock but called after it is released, so the handler may use this log
        // without waiting for a mutex its own thread holds.
        report = failureHandler_;
    }
    if (report) {
        report(message);
    }
}

namespace {

// Holds the log by reference, so the log must outlive each connection.
class LoggingConnection final : public HidConnection {
public:
    LoggingConnection(std::unique_ptr<HidConnection> inner, HidLog& log, std::uint16_t productId)
        : inner_(std::move(inner)), log_(log), productId_(productId) {}

    ~LoggingConnection() override {
        // Closed by hand before the line is written; left to the member's own destruction, the
        // device would close only after "close" was logged.
        inner_.reset();
        log_.Write(productId_, "close", nullptr, 0, 0);
    }

    HidTransfer SendFeature(const std::uint8_t* report, std::size_t length) override {
        HidTransfer result = inner_->SendFeature(report, length);
        // Logs the whole report that was handed in, whatever count the inner connection returned.
        // The error travels inside `result`, so the log's own system calls cannot overwrite it.
        log_.Write(productId_, "set_feature", report,
                   result.Succeeded() ? static_cast<int>(length) : -1, result.error);
        return result;
    }

    HidTransfer GetFeature(std::uint8_t* report, std::size_t length) override {
        HidTransfer result = inner_->GetFeature(report, length);
        // Here the count is the number of bytes received, so stale bytes past a short answer are
        // not logged; a failure's -1 selects the error form.
        log_.Write(productId_, "get_feature", report, result.bytes, result.error);
        return result;
    }

    void CancelRead() override { inner_->CancelRead(); }

    HidTransfer ReadInput(std::uint8_t* report, std::size_t length, int timeoutMs) override {
        HidTransfer result = inner_->ReadInput(report, length, timeoutMs);
        if (result.bytes != 0) {  // a time-out with nothing read is not an event
            log_.Write(productId_, "input", report, result.bytes, result.error);
        }
        return result;
    }

private:
    std::unique_ptr<HidConnection> inner_;
    HidLog& log_;
    std::uint16_t productId_;
};

}  // namespace

std::vector<HidInterfaceInfo> LoggingBackend::Enumerate(std::uint16_t vendorId, std::uint16_t productId) {
    return inner_.Enumerate(vendorId, productId);
}

void LoggingBackend::Note(std::uint16_t productId, const char* event) {
    log_.Write(productId, event, nullptr, 0, 0);
}

std::unique_ptr<HidConnection> LoggingBackend::Open(const HidInterfaceInfo& entry, int& error) {
    std::unique_ptr<HidConnection> connection = inner_.Open(entry, error);
    if (!connection) {
        // `error` has been filled in by the inner backend; the count of -1 makes the line show it.
        log_.Write(entry.productId, "open", nullptr, -1, error);
        return nullptr;
    }
    log_.Write(entry.productId, "open", nullptr, 0, 0);
    // The wrapper takes over the inner connection, so every later transfer passes through the log.
    return std::make_unique<LoggingConnection>(std::move(connection), log_, entry.productId);
}

}  // namespace kestrova
