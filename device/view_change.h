// What a flow of the device session changed that the window shows, in the order it
// happened. The session runs off the window's thread and never touches a widget: the
// window applies these once the flow has ended.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrova {

struct ViewChange {
    enum class Kind : std::uint8_t {
        // The connection line of the band.
        ShowWired,
        ShowWireless,
        ShowNoConnection,
        // No connection, and neither the mouse's firmware nor its battery.
        ShowMouseGone,
        // And the dongle's version too.
        ShowNothing,
        ShowBattery,         // value: level; flag: wired
        ShowMouseFirmware,   // value: version
        ShowDongleFirmware,  // value: version
        ClearDongleFirmware,
        EnableDeviceControls,  // flag
        EnableApply,           // flag
        // APPLY on exactly while the user's record differs from what the mouse holds.
        RefreshApply,
        // The records were read anew: every page shows them, and the pair button
        // follows the dongle (flag: the dongle has been seen).
        LoadAllPages,
        LoadSettingsPages,
        EnablePairButton,  // flag
        ShowPairingTab,
        LeavePairingTab,
        // The mouse reports the report rate it runs at (value: its code; flag: through
        // the dongle, where the records take it).
        ShowReportedRate,
        // What the mouse holds is unknown (flag), or known again (not flag).
        SettingsUnknown,
        // A plugged mouse or dongle this user may not open (value: its product ID), or
        // none (0).
        AccessDenied,
    };

    Kind kind;
    std::uint32_t value = 0;
    bool flag = false;

    friend bool operator==(const ViewChange&, const ViewChange&) = default;
};

using ViewChanges = std::vector<ViewChange>;

}  // namespace kestrova
