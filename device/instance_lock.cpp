/*
 * Lets one instance per user hold an flock on a file in a directory private to that user. Acquire
 * picks the directory, opens the lock file and keeps the descriptor; the lock lasts as long as
 * that descriptor, so the kernel drops it even after a crash. HeldByAnyone only probes, through a
 * descriptor of its own. A leftover file without a lock on it blocks nobody.
 */
#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrova {

namespace {

// A directory that is this user's alone: a real directory (not a link), owned by the
// user, with no access for anyone else.
bool IsPrivateDirectory(const std::string& path) {
    struct stat status {};
    // lstat looks at a symbolic link itself, so a link fails S_ISDIR. The mask picks the group and
    // other bits: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and does not.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & 077) == 0;
}

}  // namespace

std::string PrivateInstanceDirectory(std::string* problem) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0' && IsPrivateDirectory(runtime)) {
        return runtime;
    }
    // Anyone may create this one first: it is used only once checked.
    const std::string fallback = "/tmp/kestrova-config-" + std::to_string(::getuid());
    // EEXIST is no failure here, since an earlier run may have left the directory; the check below
    // decides whether it can be used.
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
        if (problem != nullptr) {
            *problem = "Cannot create " + fallback + ": " + std::strerror(errno);
        }
        return {};
    }
    if (!IsPrivateDirectory(fallback)) {
        if (problem != nullptr) {
            *problem = fallback + " is not a directory of this user's alone (mode 0700)";
        }
        return {};
    }
    return fallback;
}

InstanceLock::~InstanceLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

namespace {
std::string LockPath(const std::string& directory) {
    return directory + "/kestrova-config.socket.lock";
}
}  // namespace

bool InstanceLock::HeldByAnyone() {
    const std::string directory = PrivateInstanceDirectory();
    if (directory.empty()) {
        return false;
    }
    const int descriptor = ::open(LockPath(directory).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        return false;
    }
    // A shared lock is refused while someone holds the exclusive one, yet two probes at once do
    // not take each other for a holder. flock belongs to the open file, so a lock held by this
    // same process counts too.
    const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

InstanceLock::Outcome InstanceLock::Acquire() {
    directory_ = PrivateInstanceDirectory(&problem_);
    if (directory_.empty()) {
        return Outcome::Unavailable;
    }
    const std::string path = LockPath(directory_);
    // O_CLOEXEC keeps the descriptor out of programs started by exec, which could otherwise hold
    // the lock after this process ends.
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0) {
        problem_ = "Cannot open " + path + ": " + std::strerror(errno);
        return Outcome::Unavailable;
    }
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor_);
        // Keeps the destructor from closing the same number a second time.
        descriptor_ = -1;
        return Outcome::HeldByAnother;
    }
    return Outcome::Acquired;
}

}  // namespace kestrova
