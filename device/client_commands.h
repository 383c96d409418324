// What a program asks of the mouse from outside the window (kestrova-ctl, directly or
// over the bus), in one set of words for both ways: the exit status each answer stands
// for, the report of a write, and the status lines of what the session knows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "device_state.h"
#include "settings.h"

namespace kestrova {

class DeviceSession;

// kestrova-ctl's exit statuses, and the meaning of the bus's errors.
enum ClientStatus { kClientDone = 0, kClientUsage = 1, kClientNoDevice = 2, kClientNotTaken = 3 };
// pair: the dongle was in pairing mode, but no mouse made itself known in time.
constexpr int kClientNotPaired = 1;

using TextLines = std::vector<std::pair<std::string, std::string>>;

// A key whose value a write changed.
struct KeyChange {
    std::string key;
    std::string now;
    std::string was;
};

struct WriteReport {
    int status = kClientDone;
    // Why the write failed, when it did.
    std::string error;
    std::vector<KeyChange> changed;
    // What there is to tell beside a write that went through: bytes no write carries.
    std::string note;
};

// Writes what differs between `wanted` and what the mouse holds (the session's device
// record, as read), each group through the write that carries it; nothing at all when
// nothing differs. Reads back a write whose outcome is unknown.
WriteReport WriteWanted(DeviceSession& session, const SettingsRecord& wanted);

// Why no mouse can be talked to in this state, as kestrova-ctl says it; empty when one
// answers.
std::string NoMouseProblem(const DeviceState& state);

// The lines of `kestrova-ctl status` for what the session knows, and whether a mouse
// answers (its exit status).
TextLines StatusLines(const DeviceState& state, int& status);

}  // namespace kestrova
