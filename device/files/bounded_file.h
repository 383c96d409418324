// Reads a file the user names, never more than a limit: a file that is larger (or a
// device or pipe that goes on) is refused before it costs memory. Files the tool finds
// in its own folders are read more strictly still: only a regular file, never through a
// symbolic link, and never waiting on whatever stands at the name.
#pragma once

#include <cstddef>
#include <string>

namespace kestrova {

enum class FileKinds {
    // Whatever the user named on the command line: a pipe or a link is what they meant.
    Named,
    // A regular file only, opened without blocking and without following a link.
    RegularOnly,
};

// The file's whole text, or an error text ("cannot be read: ...", "is larger than ...").
// "-" reads standard input.
std::string ReadBoundedFile(const std::string& path, std::size_t limit, std::string& text,
                            FileKinds kinds = FileKinds::Named);

// Writes `text` to a new file beside `path`, made for this process alone (never through a
// link, never one another program is writing), and renames it over `path`: the name always
// holds one whole write. An error text, or empty.
std::string ReplaceFileAtomically(const std::string& path, const std::string& text, unsigned mode = 0600);

// Removes the temporaries of ReplaceFileAtomically for `base` in `folder` that a writer
// left when it ended before its rename (killed, say); one being written stays.
void RemoveLeftTemporaries(const std::string& folder, const std::string& base);

// Held while a file of the user's is loaded, changed and saved, so that two programs'
// edits of it both count: a lock on a file of its own beside it (`path`), waited for up
// to `waitMs`.
class EditLock {
public:
    explicit EditLock(const std::string& path, unsigned waitMs = 5000);
    ~EditLock();
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;
    bool Held() const { return held_; }
    // Why it is not held.
    const std::string& Problem() const { return problem_; }

private:
    int descriptor_ = -1;
    bool held_ = false;
    std::string problem_;
};

// Makes the folder and those above it that are missing, for the user alone; whether the
// folder stands there now.
bool MakeUserFolder(const std::string& path);

// `what` and the reason the last system call failed (errno), as a message says it.
std::string SystemError(const std::string& what);

}  // namespace kestrova
