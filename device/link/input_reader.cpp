#include "device/link/input_reader.h"

#include <chrono>

#include "device/link/transport.h"

namespace kestrova {

namespace {
constexpr std::size_t kLongestInputReport = 64;
}

InputReader::~InputReader() {
    Stop();
}

bool InputReader::Start(HidBackend* backend, const Target& target, Handler handler, bool firstReportOnly) {
    Stop();
    backend_ = backend;
    if (backend_ == nullptr) {
        return false;
    }
    for (const HidInterfaceInfo& entry : backend_->Enumerate(kVendorId, target.productId)) {
        if (entry.productId != target.productId || entry.usagePage != target.usagePage || entry.usage != target.usage) {
            continue;
        }
        int error = 0;
        connection_ = backend_->Open(entry, error);
        break;  // the first entry of the collection, whether it opens or not
    }
    if (!connection_) {
        return false;
    }
    target_ = target;
    handler_ = std::move(handler);
    firstReportOnly_ = firstReportOnly;
    stop_ = false;
    running_ = true;
    backend_->Note(target_.productId, "reader_start");
    thread_ = std::thread(&InputReader::Run, this);
    return true;
}

void InputReader::Stop() {
    {
        std::lock_guard lock(connectionMutex_);
        stop_ = true;
        if (connection_) {
            connection_->CancelRead();
        }
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    running_ = false;
}

void InputReader::Run() {
    std::vector<std::uint8_t> buffer(kLongestInputReport);
    while (!stop_) {
        const HidTransfer read = connection_->ReadInput(buffer.data(), buffer.size(), kReadTimeoutMs);
        if (!read.Succeeded()) {
            break;  // the device went away or the handle failed: this reader ends
        }
        if (read.bytes == 0) {
            continue;  // nothing within the time-out: look at the stop flag again
        }
        handler_(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + read.bytes));
        if (firstReportOnly_) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPauseAfterReportMs));
    }
    // The reader closes its handle itself, after its last read.
    {
        std::lock_guard lock(connectionMutex_);
        connection_.reset();
    }
    backend_->Note(target_.productId, "reader_end");
    running_ = false;
}

}  // namespace kestrova
