/*
 * Keeps the device to one program by holding flock locks on open descriptors: one on a file in the
 * user's private directory, one on each device node the backend lists. TryAcquire starts afresh,
 * locks the file, then leaves the nodes to LockNewNodes, which can be called again later to follow
 * plugging and unplugging. Both record what they got in parts_, which owns the descriptors, and
 * closing a descriptor is what unlocks it.
 */
#include "device/files/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "device/link/hid_backend.h"
#include "device/files/instance_lock.h"
#include "device/link/transport.h"

namespace kestrova {

DeviceLock::~DeviceLock() {
    Release();
}

void DeviceLock::Release() {
    for (const Part& part : parts_) {
        ::close(part.descriptor);  // the lock goes with it
    }
    // Emptied so that the destructor, running after an explicit Release, does not close the same
    // descriptor numbers twice.
    parts_.clear();
    held_ = false;
}

int DeviceLock::LockPart(const std::string& path, bool file, std::string* why) {
    const int descriptor = file ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600)
                                : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        if (why != nullptr) {
            *why = "Cannot open " + path + ": " + (errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
        }
        return -2;
    }
    struct stat status {};
    // O_NOFOLLOW refuses only links; a pipe or device at the name still opens, at once thanks to
    // O_NONBLOCK, and is turned away here.
    if (file && (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(descriptor);
        if (why != nullptr) {
            *why = "Cannot use " + path + ": it is not a regular file";
        }
        return -2;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

std::vector<std::string> DeviceLock::NodePaths(HidBackend& backend) const {
    std::vector<std::string> paths;
    for (const std::uint16_t productId : {kMouseProductId, kDongleProductId}) {
        // One path may be listed more than once. Locking it through a second descriptor would
        // clash with our own first one and look like another program's lock.
        for (const HidInterfaceInfo& entry : backend.Enumerate(kVendorId, productId)) {
            // Only device nodes: the simulated devices have none.
            if (entry.path.rfind("/dev/", 0) == 0 &&
                std::find(paths.begin(), paths.end(), entry.path) == paths.end()) {
                paths.push_back(entry.path);
            }
        }
    }
    return paths;
}

bool DeviceLock::TryAcquire(HidBackend& backend) {
    Release();
    problem_.clear();
    std::string why;
    const std::string directory = PrivateInstanceDirectory(&why);
    if (directory.empty()) {
        problem_ = why;
    } else {
        const std::string path = directory + "/kestrova-config.device.lock";
        const int descriptor = LockPart(path, true, &problem_);
        // Only -1 ends the attempt. With -2 the reason stays in problem_ and the nodes alone are
        // locked.
        if (descriptor == -1) {
            return false;
        }
        if (descriptor >= 0) {
            parts_.push_back({path, descriptor});
        }
    }
    // Set before the call, since LockNewNodes refuses to work while held_ is false.
    held_ = true;
    if (!LockNewNodes(backend)) {
        Release();
        return false;
    }
    return true;
}

bool DeviceLock::LockNewNodes(HidBackend& backend) {
    if (!held_) {
        return false;
    }
    const std::vector<std::string> nodes = NodePaths(backend);
    // A node that went away is let go: the kernel may give its name to the next device.
    std::erase_if(parts_, [&nodes](const Part& part) {
        const bool gone = part.path.rfind("/dev/", 0) == 0 && std::find(nodes.begin(), nodes.end(), part.path) == nodes.end();
        if (gone) {
            ::close(part.descriptor);
        }
        return gone;
    });
    bool all = true;
    for (const std::string& path : nodes) {
        const bool known = std::any_of(parts_.begin(), parts_.end(), [&path](const Part& part) { return part.path == path; });
        if (known) {
            continue;
        }
        const int descriptor = LockPart(path, false, nullptr);
        if (descriptor == -1) {
            // The loop goes on, so the other free nodes are still locked; TryAcquire then releases
            // them all, while a direct caller keeps them.
            all = false;
        } else if (descriptor >= 0) {
            parts_.push_back({path, descriptor});
        }
        // A node this user may not open is no one's to lock here.
    }
    return all;
}

}  // namespace kestrova
