// One user of the mouse at a time: the window and kestrova-ctl each hold this lock while
// they talk to the device, so that their exchanges never interleave. It is an advisory
// lock on a file in the user's private directory and, for the real devices, on each
// plugged mouse and dongle node itself, which programs of every user see.
#pragma once

#include <string>
#include <vector>

namespace kestrova {

class HidBackend;

class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Takes the lock without waiting; false, with nothing held, while another program
    // holds any part of it. The nodes are those `backend` lists now.
    bool TryAcquire(HidBackend& backend);
    // While held: locks the nodes plugged in since, as far as no other program holds
    // them. False when one is held elsewhere (it is left to that program).
    bool LockNewNodes(HidBackend& backend);
    bool Held() const { return held_; }
    void Release();
    // Why the user's own lock file could not be had (it is then no guard against another
    // of the user's programs), or empty.
    const std::string& Problem() const { return problem_; }

private:
    struct Part {
        std::string path;
        int descriptor;
    };
    // Opens and locks one part; -1 when another program holds it, -2 when it cannot be
    // opened at all.
    static int LockPart(const std::string& path, bool file, std::string* why);
    std::vector<std::string> NodePaths(HidBackend& backend) const;
    std::vector<Part> parts_;
    std::string problem_;
    bool held_ = false;
};

}  // namespace kestrova
