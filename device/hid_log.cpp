/*
 * Logs HID traffic by wrapping a backend. LoggingBackend::Open wraps each connection it opens in a
 * LoggingConnection, which passes calls on and then hands their results to HidLog::Write. One
 * mutex in HidLog guards the file and the failure handler, so connections on several threads can
 * share a log. After a failed write the log closes its file, reports once and drops later lines,
 * while the HID calls go on.
 */
#include "hid_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "clock.h"

namespace kestrova {

HidLog::HidLog(const std::string& path) : path_(path) {
    // Without O_NONBLOCK, opening a FIFO that has no reader would hang; with it, open fails at
    // once with ENXIO. There is no O_TRUNC, so old contents stay until Truncate is called.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        openError_ = errno == ENXIO ? "it is a FIFO that nobody reads" : std::strerror(errno);
        return;
    }
    // Writes block as usual once the file is open.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    file_ = ::fdopen(descriptor, "w");
    if (file_ == nullptr) {
        openError_ = std::strerror(errno);
        ::close(descriptor);
    }
}

HidLog::~HidLog() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

// Only a regular file is emptied; a FIFO or a terminal has no length to cut. Meant to come before
// the first Write, because ftruncate does not move the file position back.
void HidLog::Truncate() {
    std::lock_guard lock(mutex_);
    struct stat status {};
    if (file_ != nullptr && ::fstat(::fileno(file_), &status) == 0 && S_ISREG(status.st_mode)) {
        if (::ftruncate(::fileno(file_), 0) != 0) {
            // Not emptied: the lines still go after whatever was there.
            std::fseek(file_, 0, SEEK_END);
        }
    }
}

void HidLog::SetFailureHandler(FailureHandler handler) {
    std::lock_guard lock(mutex_);
    failureHandler_ = std::move(handler);
}

// A negative count stands for a failure and logs the error in place of bytes. Product 0x12 with
// the bytes 01 ff gives "0012 get_feature 01 ff" after the time; a count of -1 with error 5 ends
// in "error=5".
void HidLog::Write(std::uint16_t productId, const char* event, const std::uint8_t* bytes, int count,
                   int error) {
    std::string line = std::to_string(CurrentClock().NowMs());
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
        if (file_ == nullptr) {
            return;
        }
        if (std::fputs(line.c_str(), file_) >= 0 && std::fflush(file_) == 0) {
            return;
        }
        // Built before fclose, which may change errno.
        message = "Writing the HID log \"" + path_ + "\" failed (" + std::strerror(errno) +
                  "); it is no longer written.";
        std::fclose(file_);
        file_ = nullptr;
        // The handler is copied under the lock but called after its release, so a handler that
        // logs something itself does not deadlock.
        report = failureHandler_;
    }
    if (report) {
        report(message);
    }
}

namespace {

// Owns the wrapped connection but only refers to the log, so the HidLog must outlive every
// connection opened through the backend.
class LoggingConnection final : public HidConnection {
public:
    LoggingConnection(std::unique_ptr<HidConnection> inner, HidLog& log, std::uint16_t productId)
        : inner_(std::move(inner)), log_(log), productId_(productId) {}

    ~LoggingConnection() override {
        // The device is closed first, so the "close" line marks a close that has already happened.
        inner_.reset();
        log_.Write(productId_, "close", nullptr, 0, 0);
    }

    HidTransfer SendFeature(const std::uint8_t* report, std::size_t length) override {
        HidTransfer result = inner_->SendFeature(report, length);
        // The outcome is known only after the call, so the line follows the transfer; a failed one
        // passes -1 to have its error logged.
        log_.Write(productId_, "set_feature", report,
                   result.Succeeded() ? static_cast<int>(length) : -1, result.error);
        return result;
    }

    HidTransfer GetFeature(std::uint8_t* report, std::size_t length) override {
        HidTransfer result = inner_->GetFeature(report, length);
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
        // The failed open is logged too, with the error code the inner backend set, and the caller
        // still gets that code.
        log_.Write(entry.productId, "open", nullptr, -1, error);
        return nullptr;
    }
    log_.Write(entry.productId, "open", nullptr, 0, 0);
    return std::make_unique<LoggingConnection>(std::move(connection), log_, entry.productId);
}

}  // namespace kestrova
