// A request of a program outside the window, as the bus carries it to the owner of the
// mouse, and the owner's answer: plain values, so that the owner's side needs nothing
// of the bus.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "device/session/client_commands.h"

namespace kestrova {

struct ClientRequest {
    enum class Kind {
        Status, Get, Set, Export, Import, Reset, Pair,
        ListConfigurations, SaveConfiguration, LoadConfiguration, DeleteConfiguration, Focus,
        // The window's: one of its flows (window_flows.h) in `bytes`; whether the caller
        // (its unique name in `text`) holds changes not yet applied, in `hold`.
        WindowFlow, HoldSwitching,
        // Switching by application paused (`hold` true) or resumed, for every program.
        PauseSwitching
    };
    ClientRequest(Kind asked = Kind::Status) : kind(asked) {}

    Kind kind = Kind::Status;
    std::vector<std::string> keys;  // Get
    TextLines changes;              // Set
    std::string text;               // Import: the backup; the configurations: the name
    unsigned seconds = 30;          // Pair
    // Focus: the application's id in `text`, its process as the desktop told it (0: not
    // told), and the name of that process's executable as the owner found it.
    std::uint32_t pid = 0;
    std::string executable = {};
    std::vector<std::uint8_t> bytes = {};
    bool hold = false;
    // Set once the caller has left the bus: a call of its that has not started is
    // dropped. Null where no caller can leave.
    std::shared_ptr<const std::atomic<bool>> callerGone = {};
    // Pair: called once the dongle is in pairing mode; the answer then tells the end of
    // the wait for a mouse. May be called on any thread.
    std::function<void()> pairingStarted = {};
};

struct ClientAnswer {
    int status = kClientDone;
    // Why it failed, as kestrova-ctl says it; for a failed pairing, whether the dongle
    // was in pairing mode but no mouse came.
    std::string error;
    bool notPaired = false;
    TextLines lines;         // Status, Get; ListConfigurations: name and, when damaged, why
    WriteReport write;       // Set, Import, LoadConfiguration
    std::string text;        // Export
    bool replaced = false;   // SaveConfiguration
    // Reset, Import, LoadConfiguration: the name the settings before were kept under
    // (loading it undoes the change), or empty when nothing was kept.
    std::string kept;
    // Why the settings a change replaced could not be kept, when they could not.
    std::string keptProblem;
    // WindowFlow: the flow's outcome, encoded.
    std::vector<std::uint8_t> bytes;
};

// A failed answer with the exit status it stands for.
inline ClientAnswer FailedAnswer(int status, std::string error) {
    ClientAnswer answer;
    answer.status = status;
    answer.error = std::move(error);
    return answer;
}

// What the owner of the mouse does for a request: `answer` may be called on any thread,
// once.
using ClientRequestHandler = std::function<void(ClientRequest request, std::function<void(ClientAnswer)> answer)>;

}  // namespace kestrova
