/*
 * Gathers the paths to lock, the private file first and then the device nodes, and takes an flock
 * on each one it can open. The locks last as long as the descriptors in descriptors_, so closing
 * those is what releases them.
 */
#include "device_lock.h"

#include <fcntl.h>
#include <algorithm>
#include <sys/file.h>
#include <unistd.h>

#include "hid_backend.h"
#include "instance_lock.h"
#include "transport.h"

namespace kestrova {

DeviceLock::~DeviceLock() {
    Release();
}

void DeviceLock::Release() {
    for (const int descriptor : descriptors_) {
        ::close(descriptor);  // the lock goes with it
    }
    descriptors_.clear();
    held_ = false;
}

bool DeviceLock::TryAcquire(HidBackend& backend) {
    // An flock belongs to the opened descriptor, so locks still held from an earlier call would
    // refuse this one.
    Release();
    std::vector<std::string> paths;
    if (const std::string directory = PrivateInstanceDirectory(); !directory.empty()) {
        paths.push_back(directory + "/kestrova-config.device.lock");
    }
    for (const std::uint16_t productId : {kMouseProductId, kDongleProductId}) {
        for (const HidInterfaceInfo& entry : backend.Enumerate(kVendorId, productId)) {
            // Only device nodes: the simulated devices have none.
            if (entry.path.rfind("/dev/", 0) == 0 &&
                std::find(paths.begin(), paths.end(), entry.path) == paths.end()) {
                // Each node goes in once: opened a second time, it would be refused by the lock of
                // its own first descriptor.
                paths.push_back(entry.path);
            }
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Only the private file is created when absent; a device node is opened as it is, for
        // reading.
        const bool file = i == 0 && paths[0].rfind("/dev/", 0) != 0;
        const int descriptor = file ? ::open(paths[i].c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
                                    : ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0) {
            continue;  // a node this user may not open is no one's to lock here
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            ::close(descriptor);
            // Gives back what was locked so far, so that a refusal halfway leaves nothing held.
            Release();
            return false;
        }
        descriptors_.push_back(descriptor);
    }
    held_ = true;
    return true;
}

}  // namespace kestrova
