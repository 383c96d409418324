// What a program asks of the mouse from outside the window (kestrova-ctl, directly or
// over the bus), in one set of words for both ways: the exit status each answer stands
// for, the report of a write, and the status lines of what the session knows.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "device/protocol/command_table.h"
#include "device/session/device_state.h"
#include "device/protocol/settings.h"

namespace kestrova {

class DeviceSession;

// kestrova-ctl's exit statuses, and the meaning of the bus's errors.
enum ClientStatus { kClientDone = 0, kClientUsage = 1, kClientNoDevice = 2, kClientNotTaken = 3 };
// pair: the dongle was in pairing mode, but no mouse made itself known in time.
constexpr int kClientNotPaired = 1;
// The longest a pairing waits for a mouse, in seconds.
constexpr unsigned kLongestPairSeconds = 3600;

using TextLines = std::vector<std::pair<std::string, std::string>>;

// A key whose value a write changed.
struct KeyChange {
    std::string key;
    std::string now;
    std::string was;
};

struct WriteReport {
    int status = kClientDone;
    // The mouse may have taken part of a write and could not be read back.
    bool settingsUnknown = false;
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

struct ClientAnswer;
class ProfileStore;

// What kept settings were kept before: the change that replaced them.
inline constexpr const char* kBeforeFactoryReset = "Before Factory Reset";
inline constexpr const char* kBeforeImport = "Before import";
std::string BeforeLoading(const std::string& configuration);

// The settings a change is to replace, kept so that loading the kept name undoes it.
struct KeptCopy {
    std::string change;   // what replaces them: "Before Factory Reset", "Before import"
    std::string kept;     // the name they are kept under, or empty
    std::string problem;  // why they could not be kept
    bool fresh = false;   // kept for this change, not found among the kept already
    SettingsRecord held{};
};

// Keeps the settings the mouse holds (`held`, as read) before `copy.change` replaces them.
void KeepBefore(const SettingsRecord& held, const ProfileStore& profiles, KeptCopy& copy);
// After the change: when the mouse is known to hold what it held before (`holdsNow`),
// the change replaced nothing, and a copy made for it goes again.
void ForgetIfUnchanged(const ProfileStore& profiles, KeptCopy& copy, const SettingsRecord& holdsNow);

// kestrova-ctl's exchanges when no window has the mouse, one by one on its own session.
// Each answers as the window would over the bus.

// Names a plugged mouse or dongle that this user may not open, with the way to the udev
// rule (`installedRule`: where it is installed, or empty); empty when there is none.
std::string AccessProblem(const DeviceSession& session, const std::string& installedRule,
                          std::string* device = nullptr);
// Connects to the mouse, wired or through the dongle and a mouse behind it.
ClientAnswer ConnectForClient(DeviceSession& session, const std::string& installedRule);
// Reads the configuration into both records.
ClientAnswer ReadSettingsForClient(DeviceSession& session);
// Why a reset that did not end in kDone failed: the device unplugged ("no device"), or the
// mouse refused it or did not confirm it ("not taken").
ClientAnswer FailedReset(DeviceSession& session, CommandResult result);
// The wait before a reset for the connection in use, then the reset.
ClientAnswer ResetForClient(DeviceSession& session);
// Puts the dongle into pairing mode (then `inPairingMode` runs) and waits for a mouse to
// make itself known on the dongle's reports and answer as a Kestrova; `during` runs
// between reads with the milliseconds waited.
ClientAnswer PairForClient(DeviceSession& session, unsigned timeoutSeconds, const std::function<void()>& inPairingMode,
                           const std::function<void(unsigned)>& during);
// What the window's status band shows, read as the window reads it: the lines of
// `kestrova-ctl status`.
ClientAnswer ReadStatusForClient(DeviceSession& session, const std::string& installedRule);

// After an exchange failed: "the mouse was unplugged" (or the dongle) when the device in
// use is no longer plugged in; empty when it is.
std::string UnpluggedProblem(DeviceSession& session);
// A write the mouse did not take, told as the device's going where it went: the error
// then says so with what was saved, and the status is "no device".
void TellUnplugged(DeviceSession& session, WriteReport& report);

// Why no mouse can be talked to in this state, as kestrova-ctl says it; empty when one
// answers.
std::string NoMouseProblem(const DeviceState& state);
// Why what the mouse holds cannot be told or changed now, as kestrova-ctl says it;
// empty when it can.
std::string NoSettingsProblem(const DeviceState& state);

// The lines of `kestrova-ctl status` for what the session knows, and whether a mouse
// answers (its exit status).
TextLines StatusLines(const DeviceState& state, int& status);

}  // namespace kestrova
