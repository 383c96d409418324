// What a program talks to the devices through, assembled in one place for the window and
// kestrova-ctl alike: the real hidapi backend with the udev monitor, or the simulated
// devices of a scenario; with a HID log, every exchange goes through the logging backend.
#pragma once

#include <memory>
#include <string>

#include "device/link/hid_backend.h"
#include "device/link/hotplug.h"

namespace kestrova {

class HidLog;
class HidapiBackend;
class LoggingBackend;
class UdevHotplugSource;
namespace sim {
class SimulatedHid;
}

class DeviceContext {
public:
    struct Choice {
        // A scenario of the simulated devices; empty for the hardware.
        std::string scenario;
        // The log every exchange is written to, or null; it must outlive the context.
        HidLog* log = nullptr;
        // Whether plugging is to be followed (the window does; kestrova-ctl does not).
        bool hotplug = false;
    };
    // False from Build when the scenario is unknown.
    static std::unique_ptr<DeviceContext> Build(const Choice& choice);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // The backend every open and exchange goes through.
    HidBackend& Backend() const { return *backend_; }
    // Arrivals and removals; null when plugging is not followed.
    HotplugSource* Hotplug() const { return hotplug_; }
    // The simulated devices, for events and state; null on the hardware.
    sim::SimulatedHid* Simulated() const { return simulated_.get(); }

private:
    DeviceContext();
    std::unique_ptr<sim::SimulatedHid> simulated_;
    std::unique_ptr<HidapiBackend> hardware_;
    std::unique_ptr<UdevHotplugSource> udev_;
    std::unique_ptr<LoggingBackend> logging_;
    HidBackend* backend_ = nullptr;
    HotplugSource* hotplug_ = nullptr;
};

}  // namespace kestrova
