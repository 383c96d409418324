// The HID log: a backend decorator that writes every open, close, feature report and
// input report to a file, one line each, written at once, so a crash loses nothing
// logged:
//   <ms> <pid> <event>[ <bytes>][ error=<code>]
// A write never waits: on a pipe or terminal that is not read fast enough the lines
// wait in memory, up to a limit, and go out with the next ones. A log that fails or
// falls that far behind is reported once and closed; the program goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "device/link/clock.h"

#include "device/link/hid_backend.h"

namespace kestrova {

class HidLog {
public:
    using FailureHandler = std::function<void(const std::string& message)>;

    // Opens the file for writing without blocking: a FIFO with no reader is refused at
    // once. Nothing is truncated yet (another running copy may be writing to the same
    // file); Valid() tells whether the open worked, OpenError() why not.
    // Each line starts with the milliseconds of `clock`.
    explicit HidLog(const std::string& path, const Clock& clock = RealTime());
    ~HidLog();
    HidLog(const HidLog&) = delete;
    HidLog& operator=(const HidLog&) = delete;

    // Lines that wait for a slow reader, at most; beyond it the log closes.
    static constexpr std::size_t kMostWaiting = 1 << 20;

    bool Valid() const { return descriptor_ >= 0; }
    const std::string& OpenError() const { return openError_; }
    // Empties the file, once this process knows it is the one that writes it.
    void Truncate();
    // Called once, from the writing thread, when a write fails or the reader falls too
    // far behind; the log then closes and writes nothing more.
    void SetFailureHandler(FailureHandler handler);
    void Write(std::uint16_t productId, const char* event, const std::uint8_t* bytes, int count,
               int error);

private:
    // Writes what waits, as far as the file takes it now; an error text when it failed.
    std::string WriteWaiting();

    std::mutex mutex_;
    std::string path_;
    const Clock& clock_;
    std::string openError_;
    int descriptor_ = -1;
    std::string waiting_;
    FailureHandler failureHandler_;
};

class LoggingBackend final : public HidBackend {
public:
    LoggingBackend(HidBackend& inner, HidLog& log) : inner_(inner), log_(log) {}
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidConnection> Open(const HidInterfaceInfo& entry, int& error) override;
    void Note(std::uint16_t productId, const char* event) override;

private:
    HidBackend& inner_;
    HidLog& log_;
};

}  // namespace kestrova
