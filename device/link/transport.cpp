/*
 * Finds and opens the command interface through the backend and moves feature reports over the one
 * handle it keeps. The public transfers build on SendOnce and GetOnce, which make a single attempt
 * and fail with error 0 when nothing is open; retries and busy polling are added above them. Use
 * must supply a backend before Open can succeed. Use, Open and Close take the exchange lock
 * themselves, but the transfers do not: the caller holds Guard() from the request to its answer.
 */
#include "device/link/transport.h"

#include <cerrno>
#include <map>
#include <vector>

#include "device/link/clock.h"
#include "device/protocol/command_table.h"
#include "device/link/hid_errors.h"

namespace kestrova {

namespace {

constexpr unsigned kTransferPauseMs = 50;
// Retries come on top of the first attempt: at most four sends in all, and three failed reads
// before ReadFeatureReport gives up.
constexpr int kSendRetries = 3;
constexpr int kReadRetries = 2;
constexpr int kBusyPolls = 2;
constexpr unsigned kBusyPollStepMs = 200;

}  // namespace

HidTransfer DeviceLink::SendOnce(const std::uint8_t* frame) {
    if (!handle_) {
        return HidTransfer::Failure(0);
    }
    return handle_->SendFeature(frame, kFeatureFrameLength);
}

// An answer shorter than the report asked for is a failed read, never a report
// whose missing bytes count as zeros. It is not retried: the firmware answered,
// and asking again at once would get the same answer.
HidTransfer DeviceLink::GetOnce(std::uint8_t* buffer, std::uint16_t length) {
    if (!handle_) {
        return HidTransfer::Failure(0);
    }
    const HidTransfer result = handle_->GetFeature(buffer, length);
    if (result.Succeeded() && result.bytes < length) {
        return HidTransfer::Failure(kShortAnswerError);
    }
    return result;
}

void DeviceLink::Use(HidBackend& backend, Clock& clock) {
    const auto guard = Guard();
    // The old handle goes before its backend is replaced. Close locks again, which works because
    // the mutex is recursive.
    Close();
    backend_ = &backend;
    clock_ = &clock;
}

DeviceLink::~DeviceLink() {
    Close();
}

void DeviceLink::Close() {
    const auto guard = Guard();
    handle_.reset();
    openProductId_ = 0;
}

bool DeviceLink::AccessDeniedAtLastDiscovery(std::uint16_t productId) const {
    const auto found = accessDenied_.find(productId);
    return found != accessDenied_.end() && found->second;
}

bool DeviceLink::Open(std::uint16_t vendorId, std::uint16_t productId) {
    const auto guard = Guard();
    Close();
    // A reference into the map, so what is assigned below is what AccessDeniedAtLastDiscovery
    // reports later. The reset drops the result of the previous discovery.
    bool& denied = accessDenied_[productId];
    denied = false;
    if (backend_ == nullptr) {
        return false;
    }
    for (const HidInterfaceInfo& entry : backend_->Enumerate(vendorId, productId)) {
        if (entry.vendorId != vendorId || entry.productId != productId ||
            entry.usagePage != kCommandUsagePage || entry.usage != kCommandUsage) {
            continue;
        }
        int error = 0;
        std::unique_ptr<HidConnection> connection = backend_->Open(entry, error);
        if (connection) {
            handle_ = std::move(connection);
            openProductId_ = productId;
            // An earlier matching interface may have been refused; one that opens clears that.
            denied = false;
            return true;
        }
        denied = denied || error == EACCES || error == EPERM;
    }
    return false;
}

bool DeviceLink::SendFeatureReportOnce(const std::uint8_t* frame) {
    return SendOnce(frame).Succeeded();
}

bool DeviceLink::SendFeatureReport(const std::uint8_t* frame) {
    // The platform may scribble on the buffer of a failed send: every try sends a fresh copy.
    std::uint8_t attempt[kFeatureFrameLength];
    std::copy(frame, frame + kFeatureFrameLength, attempt);
    HidTransfer result = SendOnce(attempt);
    if (result.Succeeded()) {
        return true;
    }
    if (!IsRetryableError(result.error)) {
        return false;
    }
    for (int retry = 0; retry < kSendRetries; ++retry) {
        std::copy(frame, frame + kFeatureFrameLength, attempt);
        if (SendOnce(attempt).Succeeded()) {
            return true;
        }
        Time().Sleep(kTransferPauseMs);
    }
    return false;
}

bool DeviceLink::ReadFeatureReport(std::uint16_t initialDelayMs, std::uint16_t length, std::uint8_t* buffer) {
    if (length == 0) {
        return false;
    }
    // Keeps the caller's bytes, report ID included: a failed or busy read may have overwritten
    // them, and each new attempt must start from the same request.
    const std::vector<std::uint8_t> pristine(buffer, buffer + length);
    auto restore = [&] { std::copy(pristine.begin(), pristine.end(), buffer); };

    HidTransfer result = GetOnce(buffer, length);
    if (!result.Succeeded()) {
        const bool retryable = IsRetryableError(result.error);
        Time().Sleep(kTransferPauseMs);
        if (!retryable) {
            return false;
        }
        for (int retry = 0; retry < kReadRetries; ++retry) {
            restore();
            if (GetOnce(buffer, length).Succeeded()) {
                return true;
            }
            Time().Sleep(kTransferPauseMs);
        }
        return false;
    }

    // Byte 1 holds the status. Any value but busy ends the read here and is left for the caller to
    // judge.
    if (length < 2 || buffer[1] != status::kBusy) {
        return true;
    }
    unsigned delay = initialDelayMs;
    bool lastSucceeded = true;
    for (int poll = 0; poll < kBusyPolls; ++poll) {
        // The wait grows with each poll: an initialDelayMs of 10 gives sleeps of 210 ms and then
        // 410 ms.
        delay += kBusyPollStepMs;
        Time().Sleep(delay);
        restore();
        lastSucceeded = GetOnce(buffer, length).Succeeded();
        if (lastSucceeded && buffer[1] == status::kDone) {
            break;
        }
    }
    // Tells only whether the last poll transferred. The device may still have answered busy, so
    // the caller has to look at the status byte.
    return lastSucceeded;
}

}  // namespace kestrova
