/*
 * Puts the HID backend on top of hidapi: enumeration copies hidapi's device list into the
 * program's own records, and opening one by its path hands out a connection that owns the hidapi
 * handle. Feature reports go through that handle, while input reports normally come from a second
 * descriptor on the same device node, opened at the first read. A read waits on that descriptor
 * and on an eventfd together, so CancelRead from another thread can end the wait. Failures travel
 * as errno values inside HidTransfer; a successful read of zero bytes means that no report came.
 */
#include "device/link/hidapi_backend.h"

#include <hidapi.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace kestrova {

namespace {

// hidapi reports -1 without promising errno; take it at once and never report 0.
int LastError() {
    return errno != 0 ? errno : EIO;
}

class HidapiConnection final : public HidConnection {
public:
    HidapiConnection(hid_device* device, std::string path) : device_(device), path_(std::move(path)) {
        // Non-blocking, so that neither the write in CancelRead nor the drain in ReadInput can
        // stall. If creation fails, cancel_ is -1 and ReadInput falls back to hidapi's timed read.
        cancel_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~HidapiConnection() override {
        if (input_ >= 0) {
            ::close(input_);
        }
        if (cancel_ >= 0) {
            ::close(cancel_);
        }
        hid_close(device_);
    }

    void CancelRead() override {
        // An eventfd takes exactly eight bytes. Its counter stays set until ReadInput drains it,
        // so a cancel that comes just before the poll still ends that poll.
        const std::uint64_t one = 1;
        if (cancel_ >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(cancel_, &one, sizeof one);
        }
    }

    HidTransfer SendFeature(const std::uint8_t* report, std::size_t length) override {
        // Cleared first, so that LastError cannot pick up an errno left by an earlier call; if
        // hidapi sets none, the failure is reported as EIO.
        errno = 0;
        const int written = hid_send_feature_report(device_, report, length);
        if (written < 0) {
            return HidTransfer::Failure(LastError());
        }
        return HidTransfer::Success(written);
    }

    HidTransfer GetFeature(std::uint8_t* report, std::size_t length) override {
        errno = 0;
        const int read = hid_get_feature_report(device_, report, length);
        if (read < 0) {
            return HidTransfer::Failure(LastError());
        }
        // Caps the count at the caller's buffer size, so that the result never claims more bytes
        // than the buffer holds.
        return HidTransfer::Success(std::min(read, static_cast<int>(length)));
    }

    // Input is read from a descriptor of its own on the device node, waited for together
    // with the cancel signal: an idle reader sleeps in the kernel, and a stop wakes it at
    // once. Where there is no node (another platform), hidapi's read with its time-out.
    HidTransfer ReadInput(std::uint8_t* report, std::size_t length, int timeoutMs) override {
        if (input_ < 0 && cancel_ >= 0 && path_.rfind("/dev/", 0) == 0) {
            input_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        }
        if (input_ < 0 || cancel_ < 0) {
            errno = 0;
            // A negative time-out would block inside hidapi, where the eventfd cannot wake it.
            // Waiting 250 ms at most returns zero bytes to the caller, which can then look at its
            // stop flag.
            const int read = hid_read_timeout(device_, report, length, timeoutMs < 0 ? 250 : timeoutMs);
            return read < 0 ? HidTransfer::Failure(LastError()) : HidTransfer::Success(read);
        }
        pollfd waits[2] = {{input_, POLLIN, 0}, {cancel_, POLLIN, 0}};
        int ready = 0;
        do {
            ready = ::poll(waits, 2, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            return HidTransfer::Failure(LastError());
        }
        // Checked before the input, so a cancel wins when both are ready. The read sets the
        // counter back to zero: several cancels count as one, and the next ReadInput waits again.
        if ((waits[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = ::read(cancel_, &count, sizeof count);
            return HidTransfer::Success(0);
        }
        if (ready == 0) {
            return HidTransfer::Success(0);
        }
        const ssize_t read = ::read(input_, report, length);
        if (read < 0) {
            // Nothing to read after all, or a signal came first: this counts as no report, because
            // a failure would make InputReader end.
            if (errno == EAGAIN || errno == EINTR) {
                return HidTransfer::Success(0);
            }
            return HidTransfer::Failure(LastError());
        }
        if (read == 0 || (waits[0].revents & (POLLERR | POLLHUP)) != 0) {
            return HidTransfer::Failure(ENODEV);  // the device went away
        }
        return HidTransfer::Success(static_cast<int>(read));
    }

private:
    hid_device* device_;
    std::string path_;
    int input_ = -1;
    int cancel_ = -1;
};

}  // namespace

HidapiBackend::HidapiBackend() {
    hid_init();
}

HidapiBackend::~HidapiBackend() {
    hid_exit();
}

std::vector<HidInterfaceInfo> HidapiBackend::Enumerate(std::uint16_t vendorId, std::uint16_t productId) {
    std::vector<HidInterfaceInfo> entries;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    for (hid_device_info* item = list; item != nullptr; item = item->next) {
        entries.push_back({item->path != nullptr ? item->path : "", item->vendor_id, item->product_id,
                           item->usage_page, item->usage});
    }
    // The entries hold their own copies of the paths, so the list can go.
    hid_free_enumeration(list);
    return entries;
}

std::unique_ptr<HidConnection> HidapiBackend::Open(const HidInterfaceInfo& entry, int& error) {
    errno = 0;
    hid_device* device = hid_open_path(entry.path.c_str());
    if (device == nullptr) {
        error = LastError();
        return nullptr;
    }
    return std::make_unique<HidapiConnection>(device, entry.path);
}

}  // namespace kestrova
