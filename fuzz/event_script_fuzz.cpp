// The events-script parser on any text, and every event it accepts played on the
// simulated devices.
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/sim/event_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kestrova::sim::EventScript script =
        kestrova::sim::ParseEventScript(std::string(reinterpret_cast<const char*>(data), size));
    if (!script.error.empty() && !script.events.empty()) {
        __builtin_trap();  // a script with an error plays nothing
    }
    kestrova::sim::SimulatedHid sim;
    for (const kestrova::sim::ScriptEvent& event : script.events) {
        kestrova::sim::PlayEvent(sim, event);
    }
    return 0;
}
