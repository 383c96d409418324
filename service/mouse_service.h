// The owner of the mouse for the user's session, without a window: the device session on
// its worker, the device lock, the readers and plugging, the bus's calls as jobs in the
// order they came, switching by application and the low-battery notices. The window takes
// the bus name over while it runs; the service lets the mouse go then and has it back
// when the window ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/sim/event_script.h"

namespace kestrova {

class Clock;
class DeviceContext;
class FocusReader;

class MouseService {
public:
    struct Setup {
        DeviceContext* devices = nullptr;
        Clock* clock = nullptr;
        // The clock of the service's own waits (a pairing's end, a focus settling, the
        // simulated events, the device lock's retries); real time when null.
        Clock* waits = nullptr;
        // For tests on the simulated devices: moves the clock of `waits` when a client asks
        // (io.kestrova.Simulation1.Advance); null while those waits run on real time.
        std::function<void(std::uint32_t milliseconds)> moveWaits;
        // Where the udev rule is installed (for the advice on a device this user may not
        // open), or empty.
        std::string installedRule;
        // The session bus's address; the user's when empty.
        std::string busAddress;
        // The simulated devices' events, at their times from the start.
        std::vector<sim::ScriptEvent> events;
        // How long an application must hold the focus before its configuration is written.
        std::uint64_t focusSettleMs = 1000;
        // Where the desktop itself tells which application has the focus (X11, wlroots),
        // if anywhere; desktops with a script of their own call FocusChanged instead.
        FocusReader* focus = nullptr;
        // Says what the user is to know (a low battery): title, text, whether critical.
        std::function<void(const std::string&, const std::string&, bool)> notify;
    };

    explicit MouseService(Setup setup);
    ~MouseService();
    MouseService(const MouseService&) = delete;
    MouseService& operator=(const MouseService&) = delete;

    // Why the service could not start serving (no bus, the name taken), or empty.
    const std::string& Problem() const;
    // Serves until the bus goes away or Stop() is called; returns the exit status.
    int Run();
    // From any thread, also a signal handler: Run returns soon.
    void Stop();

    class Core;

private:
    std::unique_ptr<Core> core_;
};

}  // namespace kestrova
