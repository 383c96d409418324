// What a flow of the device session asks of the window beyond the facts of its state
// (device_state.h), in the order it happened: the events that the window's controls,
// pages and tabs follow. The window carries them out once the flow has ended.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrova {

struct ViewChange {
    enum class Kind : std::uint8_t {
        EnableDeviceControls,  // flag
        EnableApply,           // flag
        // APPLY on exactly while the user's record differs from what the mouse holds.
        RefreshApply,
        // The records were read anew: every page shows them.
        LoadSettingsPages,
        ShowPairingTab,
        LeavePairingTab,
        // The mouse reports the report rate it runs at (value: its code; flag: through
        // the dongle, where the records take it).
        ShowReportedRate,
    };

    Kind kind;
    std::uint32_t value = 0;
    bool flag = false;

    friend bool operator==(const ViewChange&, const ViewChange&) = default;
};

using ViewChanges = std::vector<ViewChange>;

}  // namespace kestrova
