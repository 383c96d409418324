// The owner's names on the session bus, and its errors with the exit status of
// kestrova-ctl each stands for: one table for the service and its clients.
#pragma once

#include <string>

#include "device/session/client_commands.h"

namespace kestrova::bus {

constexpr const char* kServiceName = "io.kestrova.Config1";
constexpr const char* kObjectPath = "/io/kestrova/Config1";
constexpr const char* kInterface = "io.kestrova.Config1";
// Served beside it only by an owner on the simulated devices: Play(event) plays one event
// of the events script's kind ("unplug wired", "battery 42") on them at once.
constexpr const char* kSimulationInterface = "io.kestrova.Simulation1";

struct ErrorName {
    const char* name;
    int status;
};
// In the order of the statuses they stand for; NotPaired is pair's "no mouse in time".
constexpr ErrorName kErrors[] = {
    {"io.kestrova.Config1.Error.Usage", kClientUsage},
    {"io.kestrova.Config1.Error.NoDevice", kClientNoDevice},
    {"io.kestrova.Config1.Error.NotTaken", kClientNotTaken},
    {"io.kestrova.Config1.Error.NotPaired", kClientNotPaired},
};
constexpr const char* kNotPairedError = "io.kestrova.Config1.Error.NotPaired";

// The error a failed answer is sent as.
inline std::string ErrorFor(int status) {
    for (const ErrorName& error : kErrors) {
        if (error.status == status) {
            return error.name;
        }
    }
    return kErrors[0].name;
}

// The exit status an error stands for; a failure of the bus itself (the owner went
// away, no answer in time) is "no device".
inline int StatusFor(const std::string& errorName) {
    for (const ErrorName& error : kErrors) {
        if (errorName == error.name) {
            return error.status;
        }
    }
    return kClientNoDevice;
}

}  // namespace kestrova::bus
