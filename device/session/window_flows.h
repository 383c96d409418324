// What the window asks of the owner of the mouse, as values: to show what is known, to
// start up, to write the user's record (APPLY), to restore the factory defaults, to put
// the dongle into pairing mode. The same function runs them on the owner's session,
// whether that is the window's own (simulated devices) or the service's, so the mouse
// sees the same exchanges either way. Both travel over the bus as bytes; a decoder takes
// only what it can read whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/session/client_commands.h"
#include "device/session/device_state.h"
#include "device/session/view_change.h"

namespace kestrova {

class DeviceSession;
class ProfileStore;

struct WindowFlow {
    enum class Kind : std::uint8_t {
        // What the session knows now, with no exchange: the pages load it.
        Show,
        StartUp,
        // Writes `wanted`. With `keepAs`, what the mouse holds is kept first under that
        // change's name (a loaded configuration replaces it).
        Apply,
        Reset,
        Pair,
    };
    Kind kind = Kind::Show;
    SettingsRecord wanted{};
    std::string keepAs;
};

struct WindowOutcome {
    // What the window is to do beyond showing the state, in order.
    ViewChanges changes;
    DeviceState state;
    // The user's record as the flow began with it: a window whose record is still this
    // takes the one the flow ends with.
    SettingsRecord startedWith{};
    // Apply and Reset: what was kept before the change, or why nothing could be.
    std::string kept;
    std::string keptProblem;
    // Reset: the mouse took it. Pair: the dongle is in pairing mode.
    bool done = false;
};

// Keeps what the mouse holds before a change replaces it (only settings read from the
// mouse are worth keeping), and after the change forgets a copy of settings it did not
// replace.
void KeepBeforeChange(DeviceSession& session, const ProfileStore& profiles, KeptCopy& keeping);
void AfterChange(DeviceSession& session, const ProfileStore& profiles, KeptCopy& keeping);

// Runs `flow` on the session's worker: what it changed and all the session knows after.
WindowOutcome RunWindowFlow(DeviceSession& session, const ProfileStore& profiles, const WindowFlow& flow);
// Ends a flow of the session's own (a report, plugging) the same way: `startedWith` is
// the session's record before it.
WindowOutcome OutcomeOf(DeviceSession& session, const SettingsRecord& startedWith);

std::vector<std::uint8_t> EncodeWindowFlow(const WindowFlow& flow);
std::optional<WindowFlow> DecodeWindowFlow(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> EncodeWindowOutcome(const WindowOutcome& outcome);
std::optional<WindowOutcome> DecodeWindowOutcome(const std::vector<std::uint8_t>& bytes);

}  // namespace kestrova
