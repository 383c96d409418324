/*
 * Reads a file or standard input into a string in pieces of up to 4 KiB and gives up once the
 * total would pass the limit. The size of a regular file is checked first for an early refusal,
 * but the loop counts for itself, because a pipe has no useful size and a file can grow while it
 * is read.
 */
#include "bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrova {

namespace {

std::string TooLarge(std::size_t limit) {
    return "is larger than " + std::to_string(limit / 1024) + " KiB, more than such a file can be";
}

}  // namespace

std::string ReadBoundedFile(const std::string& path, std::size_t limit, std::string& text) {
    text.clear();
    const bool standardInput = path == "-";
    const int descriptor = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    // Closes the descriptor on each return below, but leaves standard input open for the process.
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
    if (::fstat(descriptor, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            return "cannot be read: it is a directory";
        }
        if (S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) > limit) {
            return TooLarge(limit);
        }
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
        // Exactly `limit` bytes are still accepted; one more is refused.
        if (text.size() + static_cast<std::size_t>(got) > limit) {
            text.clear();
            return TooLarge(limit);
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace kestrova
