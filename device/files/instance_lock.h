// The one-instance lock of the user's tool: a lock file in a directory only the user
// can reach ($XDG_RUNTIME_DIR, or else a private folder under the user's home:
// $XDG_STATE_HOME/kestrova-config or ~/.local/state/kestrova-config, checked before use). The kernel drops the lock with the process, so a crash leaves nothing.
#pragma once

#include <string>

namespace kestrova {

// The user's private directory for the instance; empty, with `problem` saying why,
// when none can be had.
std::string PrivateInstanceDirectory(std::string* problem = nullptr);

class InstanceLock {
public:
    enum class Outcome { Acquired, HeldByAnother, Unavailable };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock for the life of this object.
    Outcome Acquire();
    // Whether some process holds the user's instance lock now.
    static bool HeldByAnyone();
    const std::string& Problem() const { return problem_; }
    // The directory the lock lives in (and the instance's socket with it).
    const std::string& Directory() const { return directory_; }

private:
    int descriptor_ = -1;
    std::string directory_;
    std::string problem_;
};

}  // namespace kestrova
