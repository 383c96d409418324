// The window's flows and outcomes as the service and the window read them off the bus:
// any bytes are refused or read whole, and what is read is written back the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/session/window_flows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    if (const std::optional<kestrova::WindowFlow> flow = kestrova::DecodeWindowFlow(bytes)) {
        if (kestrova::EncodeWindowFlow(*flow) != bytes) {
            __builtin_trap();
        }
    }
    if (const std::optional<kestrova::WindowOutcome> outcome = kestrova::DecodeWindowOutcome(bytes)) {
        if (kestrova::EncodeWindowOutcome(*outcome) != bytes) {
            __builtin_trap();
        }
    }
    return 0;
}
