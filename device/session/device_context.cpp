/*
 * Builds the chain of backends a program talks through and owns each part of it. `backend_` and
 * `hotplug_` are plain pointers into the owned objects, so they are valid as long as the context
 * is.
 */
#include "device/session/device_context.h"

#include "device/link/hid_log.h"
#include "device/link/hidapi_backend.h"
#include "device/sim/simulated_hid.h"
#include "device/link/udev_hotplug.h"

namespace kestrova {

DeviceContext::DeviceContext() = default;
DeviceContext::~DeviceContext() = default;

std::unique_ptr<DeviceContext> DeviceContext::Build(const Choice& choice) {
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<DeviceContext> context(new DeviceContext());
    if (!choice.scenario.empty()) {
        context->simulated_ = std::make_unique<sim::SimulatedHid>();
        if (!sim::ApplyScenario(*context->simulated_, choice.scenario)) {
            return nullptr;
        }
        context->backend_ = context->simulated_.get();
        if (choice.hotplug) {
            context->hotplug_ = context->simulated_.get();
        }
    } else {
        context->hardware_ = std::make_unique<HidapiBackend>();
        context->backend_ = context->hardware_.get();
        if (choice.hotplug) {
            context->udev_ = std::make_unique<UdevHotplugSource>();
            context->hotplug_ = context->udev_.get();
        }
    }
    // Done last, because the logging backend wraps whichever backend was chosen above and then
    // takes its place.
    if (choice.log != nullptr) {
        context->logging_ = std::make_unique<LoggingBackend>(*context->backend_, *choice.log);
        context->backend_ = context->logging_.get();
    }
    return context;
}

}  // namespace kestrova
