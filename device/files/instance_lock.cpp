#include "device/files/instance_lock.h"

#include <fcntl.h>
#include <pwd.h>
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
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & 077) == 0;
}

}  // namespace

namespace {

// The user's home: $HOME where it is an absolute path, else the password database's.
std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// Makes each missing folder of `path` for the user alone; folders already there stay as
// they are.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

}  // namespace

std::string PrivateInstanceDirectory(std::string* problem) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0' && IsPrivateDirectory(runtime)) {
        return runtime;
    }
    // Without a runtime directory (cron, ssh, su), a folder under the user's own home:
    // no other user can make it first, as anyone can under /tmp.
    const auto fail = [problem](const std::string& why) {
        if (problem != nullptr) {
            *problem = why;
        }
        return std::string();
    };
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base = state != nullptr && state[0] == '/' ? state : "";
    if (base.empty()) {
        const std::string home = HomeDirectory();
        if (home.empty()) {
            return fail("Neither XDG_RUNTIME_DIR nor a home directory is set");
        }
        base = home + "/.local/state";
    }
    const std::string folder = base + "/kestrova-config";
    if (!MakeFolders(folder)) {
        return fail("Cannot create " + folder + ": " + std::strerror(errno));
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
        (status.st_mode & 077) != 0) {
        ::chmod(folder.c_str(), 0700);  // the user's own folder, made private
    }
    if (!IsPrivateDirectory(folder)) {
        return fail(folder + " is not a directory of this user's alone (mode 0700)");
    }
    return folder;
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
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0) {
        problem_ = "Cannot open " + path + ": " + std::strerror(errno);
        return Outcome::Unavailable;
    }
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor_);
        descriptor_ = -1;
        return Outcome::HeldByAnother;
    }
    return Outcome::Acquired;
}

}  // namespace kestrova
