#include "device/files/bounded_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>
#include <cstdlib>
#include <cstring>

namespace kestrova {

namespace {

// A writer's temporary younger than this is never taken for one left behind, whatever
// its lock says: between making it and locking it there is a moment.
constexpr std::time_t kLeftTemporaryAge = 5;

std::string TooLarge(std::size_t limit) {
    return "is larger than " + std::to_string(limit / 1024) + " KiB, more than such a file can be";
}

}  // namespace

std::string ReadBoundedFile(const std::string& path, std::size_t limit, std::string& text, FileKinds kinds) {
    text.clear();
    const bool standardInput = path == "-" && kinds == FileKinds::Named;
    const bool strict = kinds == FileKinds::RegularOnly;
    // A device or FIFO is not even opened (opening some has effects of its own); what
    // is opened is checked again below, should the name have changed meanwhile.
    struct stat named {};
    if (strict && ::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        return S_ISLNK(named.st_mode) ? "cannot be read: it is a symbolic link"
                                      : "cannot be read: it is not a regular file";
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int flags = O_RDONLY | O_CLOEXEC | (strict ? O_NONBLOCK | O_NOFOLLOW : 0);
    const int descriptor = standardInput ? STDIN_FILENO : ::open(path.c_str(), flags);
    if (descriptor < 0) {
        if (strict && errno == ELOOP) {
            return "cannot be read: it is a symbolic link";
        }
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    struct Closer {
        int descriptor;
        bool keep;
        ~Closer() {
            if (!keep) {
                ::close(descriptor);
            }
        }
    } closer{descriptor, standardInput};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return "cannot be read: it is a directory";
    }
    if (strict && !S_ISREG(status.st_mode)) {
        return "cannot be read: it is not a regular file";
    }
    if (S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) > limit) {
        return TooLarge(limit);
    }
    // Whatever the file claims, no more than the limit is read.
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::string("cannot be read: ") + std::strerror(errno);
        }
        if (got == 0) {
            return {};
        }
        if (text.size() + static_cast<std::size_t>(got) > limit) {
            text.clear();
            return TooLarge(limit);
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string ReplaceFileAtomically(const std::string& path, const std::string& text, unsigned mode) {
    // mkstemp opens with O_CREAT | O_EXCL under a name of its own: a link or a file
    // already at that name is never written through, and two writers never share one.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    RemoveLeftTemporaries(folder, base);
    std::string temporary = folder + "/." + base + ".XXXXXX";
    const int file = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (file < 0) {
        return SystemError(folder);
    }
    // Locked while it is written: a temporary nobody holds was left by a writer that
    // ended before its rename, and the next writer of the name clears it away.
    ::flock(file, LOCK_EX);
    const auto fail = [&](const std::string& what) {
        const std::string wrong = SystemError(what);
        ::close(file);
        ::unlink(temporary.c_str());
        return wrong;
    };
    if (::fchmod(file, mode) != 0) {
        return fail(temporary);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t step = ::write(file, text.data() + written, text.size() - written);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            if (step == 0) {
                errno = EIO;
            }
            return fail(temporary);
        }
        written += static_cast<std::size_t>(step);
    }
    if (::fsync(file) != 0) {
        return fail(temporary);
    }
    if (::close(file) != 0) {
        const std::string wrong = SystemError(temporary);
        ::unlink(temporary.c_str());
        return wrong;
    }
    // rename replaces a link at `path` itself, never the file it points to.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string wrong = SystemError(path);
        ::unlink(temporary.c_str());
        return wrong;
    }
    return {};
}

void RemoveLeftTemporaries(const std::string& folder, const std::string& base) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    const std::string prefix = "." + base + ".";
    const std::size_t length = prefix.size() + 6;  // mkostemp's six characters
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != length || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string path = folder + "/" + name;
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (file < 0) {
            continue;
        }
        struct stat info {};
        if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            now - info.st_mtim.tv_sec > kLeftTemporaryAge && ::flock(file, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
        }
        ::close(file);
    }
    ::closedir(listing);
}

EditLock::EditLock(const std::string& path, unsigned waitMs) {
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (descriptor_ < 0) {
        problem_ = SystemError(path);
        return;
    }
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem_ = path + " is not a regular file";
        return;
    }
    // Another program's edit is a matter of milliseconds: one that holds the lock for
    // long has hung, and this edit says so rather than hanging with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            problem_ = SystemError(path);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            problem_ = "another program has been changing them for " + std::to_string(waitMs / 1000) + " s";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    held_ = true;
}

EditLock::~EditLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);  // the lock goes with it
    }
}

bool MakeUserFolder(const std::string& path) {
    std::string built;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = path.find('/', from);
        built = path.substr(0, slash == std::string::npos ? path.size() : slash);
        if (!built.empty() && ::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
        from = slash + 1;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace kestrova
