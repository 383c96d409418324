// One function per command a program asks of the mouse: the service runs it on its worker
// for every bus call, and kestrova-ctl --direct runs the same code in its own process, so
// each command's rules and words exist once.
#pragma once

#include <functional>
#include <string>

#include "device/protocol/settings.h"
#include "device/session/client_request.h"

namespace kestrova {

class DeviceSession;
class ProfileStore;

struct ClientRun {
    // The session follows the mouse (the service's, started up, with its readers): what
    // the mouse holds is known from its state, and changes go through the session's own
    // flows. Otherwise (kestrova-ctl --direct) each command connects and reads first.
    bool followed = false;
    // Where the udev rule is installed, for the advice on a device this user may not open.
    std::string installedRule;
    // The steps of a command, as a terminal shows them.
    std::function<void(int step, int of, const std::string& what)> progress = {};
    // Direct pairing: once the dongle is in pairing mode, and between reads with the
    // milliseconds waited.
    std::function<void()> inPairingMode = {};
    std::function<void(unsigned)> duringPairing = {};
};

// The settings named (all, in the table's order, when none is) as key and value; every
// name a known key.
TextLines SettingLines(const SettingsRecord& record, const std::vector<std::string>& keys);
// The saved configurations: each name, and beside it why it cannot be read (empty when
// it can).
TextLines ConfigurationLines(const ProfileStore& profiles);

// Checks what can be checked without the mouse (keys, names, the backup): an answer with
// an error when the request cannot be run; nothing is sent then.
ClientAnswer CheckClientRequest(const ClientRequest& request);

// Runs `request` on `session`, for every kind but Focus (the service's own), and Pair on a
// followed session (whose end comes with the mouse's reports).
ClientAnswer RunClientCommand(DeviceSession& session, const ProfileStore& profiles, const ClientRequest& request,
                              const ClientRun& run);

}  // namespace kestrova
