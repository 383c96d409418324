// The device link's lowest layer: the one open vendor interface and feature-report
// transfers with their retry rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "device/link/clock.h"
#include "device/link/hid_backend.h"

namespace kestrova {

constexpr std::uint16_t kVendorId = 0x5A17;
constexpr std::uint16_t kMouseProductId = 0x4C32;
constexpr std::uint16_t kDongleProductId = 0x4C30;
constexpr std::uint16_t kCommandUsagePage = 0xFF01;
constexpr std::uint16_t kCommandUsage = 0x0002;
constexpr std::uint16_t kInputUsagePage = 0xFF02;
constexpr std::uint16_t kInputUsage = 0x0001;
// The ordinary mouse collection, which carries the mouse's motion and clicks.
constexpr std::uint16_t kMouseUsagePage = 0x0001;
constexpr std::uint16_t kMouseUsage = 0x0002;

constexpr std::size_t kFeatureFrameLength = 64;

// The link to the one open vendor interface: opening and closing it, and feature-report
// transfers with their retry rules. One exchange at a time: each command holds Guard()
// from its request to its answer.
class DeviceLink {
public:
    DeviceLink() = default;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
    ~DeviceLink();

    // What the link talks through and waits by, for its owner's life; until given, every
    // open fails and waits are real. Closes what is open.
    void Use(HidBackend& backend, Clock& clock);
    HidBackend* Backend() const { return backend_; }
    Clock& Time() const { return clock_ != nullptr ? *clock_ : RealTime(); }

    bool IsOpen() const { return handle_ != nullptr; }
    // Product ID of the open device; 0 while none is open.
    std::uint16_t OpenProductId() const { return handle_ ? openProductId_ : 0; }

    void Close();
    // Finds the first interface of the vendor and product ID whose top-level collection
    // is the command collection, and opens it. Interfaces that cannot be opened are skipped.
    bool Open(std::uint16_t vendorId, std::uint16_t productId);
    // True when the last discovery of this product found its command interface but the
    // system refused to open it for lack of permission (EACCES, EPERM).
    bool AccessDeniedAtLastDiscovery(std::uint16_t productId) const;

    // Sends a 64-byte feature report (byte 0 = report ID) with retries on transient errors.
    bool SendFeatureReport(const std::uint8_t* frame);
    // One plain send without retries; no open device counts as a failed send.
    bool SendFeatureReportOnce(const std::uint8_t* frame);
    // Reads a feature report into `buffer` (byte 0 = report ID, the rest zero on entry),
    // re-polling while the device answers busy. True when the last attempt transferred.
    bool ReadFeatureReport(std::uint16_t initialDelayMs, std::uint16_t length, std::uint8_t* buffer);

    // Held for a whole exchange, so that no other request comes between a request and
    // its answer.
    std::unique_lock<std::recursive_mutex> Guard() { return std::unique_lock(exchange_); }

private:
    HidTransfer SendOnce(const std::uint8_t* frame);
    HidTransfer GetOnce(std::uint8_t* buffer, std::uint16_t length);

    std::recursive_mutex exchange_;
    HidBackend* backend_ = nullptr;
    Clock* clock_ = nullptr;
    std::unique_ptr<HidConnection> handle_;
    std::uint16_t openProductId_ = 0;
    std::map<std::uint16_t, bool> accessDenied_;
};

}  // namespace kestrova
