// Everything the tool knows of the device it talks to: the open link, which device that
// is, and the configuration as the mouse holds it and as the user wants it. The window
// and kestrova-ctl each own one; nothing of it is process-wide.
#pragma once

#include "connection_state.h"
#include "device_actions.h"
#include "settings.h"
#include "transport.h"

namespace kestrova {

struct DeviceSession {
    DeviceLink link;
    ConnectionKind connectionKind = ConnectionKind::None;
    // The dongle has been found and not removed since.
    bool dongleSeen = false;
    // The Pairing page opened the dongle while the wired mouse was in use.
    bool switchedToDongle = false;
    // The block as last read, and the two records: what the mouse holds (as far as the
    // tool knows) and what the user wants.
    ConfigBlock configBlock{};
    SettingsRecord deviceSettings{};
    SettingsRecord workingSettings{};

    // Opens the wired mouse, else the dongle, and sets connectionKind (and dongleSeen).
    ConnectionKind DetectConnection();

    // The wait before a write or reset by the connection in use, and through the dongle
    // the link commands (the action goes ahead whatever they answer); after a pairing
    // made from the cable, the wired mouse is opened again. Returns the wait the
    // commands get.
    unsigned PrepareDeviceAction(const ActionWaits& waits);

    // Reads the configuration into configBlock and workingSettings, behind a link check
    // through the dongle, with the wait for the connection in use.
    CommandResult ReadConfiguration();

    // Forgets the device: closes the link and clears the connection.
    void Reset();
};

}  // namespace kestrova
