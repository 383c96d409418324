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
    bool Held() const { return held_; }
    void Release();

private:
    std::vector<int> descriptors_;
    bool held_ = false;
};

}  // namespace kestrova
