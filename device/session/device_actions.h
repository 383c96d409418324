// What the window and the command-line tool both do with the device: the link check,
// the waits before a write or a reset, and writing what differs.
#pragma once

#include <cstdint>
#include <string>

#include "device/protocol/command_table.h"
#include "device/protocol/settings.h"
#include "device/link/transport.h"

namespace kestrova {

// LinkCheck, then LinkRecover when it did not return 1: the last one's result.
CommandResult LinkCheckThenRecover(DeviceLink& link);

struct ActionWaits {
    unsigned wired;
    unsigned wireless;
    unsigned noDevice;
};
inline constexpr ActionWaits kWriteWaits{wait::kWriteWired, wait::kWriteWireless, wait::kWriteNoDevice};
inline constexpr ActionWaits kResetWaits{wait::kResetWired, wait::kResetWireless, wait::kResetNoDevice};

// Whether any field a write carries differs between the two records.
bool WritesDiffer(const SettingsRecord& wanted, const SettingsRecord& saved);
// The writes whose fields differ: "sensor", "advanced", "button", comma-separated.
std::string DifferingWrites(const SettingsRecord& wanted, const SettingsRecord& saved);

// What a round of writes did.
struct WriteOutcome {
    bool sent = false;       // at least one write went out
    bool refused = false;    // the mouse refused or did not take one
    bool uncertain = false;  // one may or may not have reached it
    std::string notTaken;    // "sensor", "advanced", "button": the writes not known to be taken
};

// Sends the writes whose fields differ between `wanted` and `saved` (sensor, advanced,
// buttons, in that order) with the given wait, and copies into `saved` exactly what the
// mouse accepted.
WriteOutcome WriteDifferences(DeviceLink& link, const SettingsRecord& wanted, SettingsRecord& saved, unsigned writeWait);

// The request went out but its answer never came back whole, or only as busy.
bool AnswerLost(CommandResult result);

}  // namespace kestrova
