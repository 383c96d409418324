/*
 * Carries out a client's requests on the mouse and turns each result into an exit status, an error
 * text and, for status, a list of lines. The functions that take a DeviceSession talk to the
 * device over its link, while those that take a DeviceState only word what is already known. The
 * session's deviceSettings is the shared record of what the mouse holds: ReadSettingsForClient
 * fills it, and WriteWanted compares the wish with it, so a connection and a read come before a
 * write. KeepBefore belongs ahead of a change and ForgetIfUnchanged after it. Failures pass
 * through UnpluggedProblem, so that a device that has gone is told apart from one that refused.
 */
#include "device/session/client_commands.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

#include "device/session/client_request.h"
#include "device/protocol/command_table.h"
#include "device/link/commands.h"
#include "device/session/device_actions.h"
#include "device/session/device_session.h"
#include "device/protocol/format_version.h"
#include "device/link/hid_backend.h"
#include "device/files/profiles.h"
#include "device/files/udev_rule.h"
#include "device/files/record_json.h"
#include "device/protocol/setting_rules.h"
#include "device/protocol/setting_table.h"
namespace kestrova {

namespace {

const std::string kRuleInstall = std::string("install the udev rule: ") + kUdevRuleInstallCommands;

// Whether a mouse answers through the open dongle, and is a Kestrova.
enum class MouseBehindDongle { Answers, Silent, Foreign };
// The link check runs first, and the device information is asked for only if it succeeds. Failure
// of either gives Silent, and `info` is then not to be used; with Answers and Foreign it holds
// what the mouse reported.
MouseBehindDongle CheckMouseBehindDongle(DeviceSession& session, DeviceInfoData& info) {
    if (LinkCheckThenRecover(session.link) != result::kDone || ReadDeviceInfo(session.link, wait::kDeviceInfoWireless, info) != result::kDone) {
        return MouseBehindDongle::Silent;
    }
    return DeviceInfoProductId(info) == kMouseProductId ? MouseBehindDongle::Answers : MouseBehindDongle::Foreign;
}

}  // namespace

// Installed, the rule came after the device was plugged in (or the user logged in).
std::string AccessProblem(const DeviceSession& session, const std::string& installedRule, std::string* device) {
    // The mouse is looked at before the dongle, so when both are denied only the mouse is named.
    // std::pair deduces `const char*` for both names, which gives the two entries the one type a
    // braced list needs.
    for (const auto& [productId, name] : {std::pair{kMouseProductId, "mouse"}, std::pair{kDongleProductId, "dongle"}}) {
        // The answer is as old as the last discovery, so callers run DetectConnection first.
        if (session.link.AccessDeniedAtLastDiscovery(productId)) {
            // Written only when a denied device is found; otherwise the caller's string stays as
            // it was.
            if (device != nullptr) {
                *device = name;
            }
            const std::string problem = std::string("the ") + name + " is plugged in, but this user may not open it: ";
            if (installedRule.empty()) {
                return problem + kRuleInstall;
            }
            // Splits the path at its last slash: "/a/b.rules" is told as "b.rules" installed in
            // "/a". Without a slash, rfind gives npos, and the whole text stands in both places.
            const std::size_t slash = installedRule.rfind('/');
            return problem + "the udev rule " + installedRule.substr(slash + 1) + " is installed in " +
                   installedRule.substr(0, slash) + ": unplug the " + name + " and plug it in again, or log in again";
        }
    }
    return {};
}

// `problem` refers to the answer's own error, so text assigned to it leaves with the answer. An
// answer returned with neither error nor status set means connected.
ClientAnswer ConnectForClient(DeviceSession& session, const std::string& installedRule) {
    ClientAnswer answer;
    std::string& problem = answer.error;
    if (session.DetectConnection() == ConnectionKind::None) {
        problem = AccessProblem(session, installedRule);
        if (problem.empty()) {
            problem = "no mouse or dongle found";
        }
        answer.status = kClientNoDevice;
        return answer;
    }
    // An open dongle says nothing about a mouse behind it, so a wireless connection needs this
    // further check. A wired one is taken as DetectConnection found it.
    if (session.connectionKind == ConnectionKind::Wireless) {
        DeviceInfoData info{};
        switch (CheckMouseBehindDongle(session, info)) {
            case MouseBehindDongle::Answers: break;
            case MouseBehindDongle::Silent:
                problem = "the dongle answers, but no mouse answers through it (asleep, or not paired: kestrova-ctl pair)";
                answer.status = kClientNoDevice;
                return answer;
            case MouseBehindDongle::Foreign:
                problem = "the mouse behind the dongle is not a Kestrova";
                answer.status = kClientNoDevice;
                return answer;
        }
    }
    return answer;
}

ClientAnswer ReadSettingsForClient(DeviceSession& session) {
    if (session.ReadConfiguration() != result::kDone) {
        return FailedAnswer(kClientNoDevice, "the mouse did not answer with its configuration");
    }
    // WriteWanted takes deviceSettings for what the mouse holds, so it has to equal the fresh read
    // before anything is compared with it. After a failed read it is not assigned here.
    session.deviceSettings = session.workingSettings;
    return {};
}

std::string BeforeLoading(const std::string& configuration) {
    return "Before loading \"" + configuration + "\"";
}

// The caller sets `copy.change` beforehand, as the settings are kept under it. An empty `kept`
// afterwards means failure, with the reason in `problem`; `held` is filled either way, for
// ForgetIfUnchanged to compare with.
void KeepBefore(const SettingsRecord& held, const ProfileStore& profiles, KeptCopy& copy) {
    copy.problem.clear();
    copy.held = held;
    std::string wrong;
    copy.kept = profiles.Keep(copy.change, held, std::time(nullptr), wrong, &copy.fresh);
    if (copy.kept.empty()) {
        copy.problem = "the settings before could not be kept: " + wrong;
    }
}

void ForgetIfUnchanged(const ProfileStore& profiles, KeptCopy& copy, const SettingsRecord& holdsNow) {
    if (copy.kept.empty() || SettingsDiffer(copy.held, holdsNow)) {
        return;
    }
    // A copy that was already among the kept ones belongs to an earlier change, so only one made
    // for this change is deleted.
    if (copy.fresh) {
        profiles.Kept().Delete(copy.kept);
    }
    // The name goes even when the copy stays in the store, since there is nothing to undo. A
    // second call then returns at once.
    copy.kept.clear();
    copy.fresh = false;
}

std::string UnpluggedProblem(DeviceSession& session) {
    const bool wired = session.connectionKind == ConnectionKind::Wired;
    // With no connection or no backend there is nothing to look for. The empty answer means only
    // that no unplugging can be told, and callers then keep their own error.
    if (session.connectionKind == ConnectionKind::None || session.link.Backend() == nullptr) {
        return {};
    }
    // Through the dongle it is the dongle's presence that counts: a mouse that fell asleep behind
    // it is not reported as unplugged.
    const std::uint16_t product = wired ? kMouseProductId : kDongleProductId;
    for (const HidInterfaceInfo& entry : session.link.Backend()->Enumerate(kVendorId, product)) {
        // Only the command interface proves the device present; another interface of the same
        // product does not count.
        if (entry.usagePage == kCommandUsagePage && entry.usage == kCommandUsage) {
            return {};
        }
    }
    return wired ? "the mouse was unplugged" : "the dongle was unplugged";
}

// Works from `report.changed`, so the changed keys must be listed before the call for them to
// appear as saved. It replaces status and error but leaves `settingsUnknown` and the list alone.
void TellUnplugged(DeviceSession& session, WriteReport& report) {
    if (report.status == kClientDone) {
        return;
    }
    if (const std::string gone = UnpluggedProblem(session); !gone.empty()) {
        std::string saved;
        for (const KeyChange& change : report.changed) {
            saved += (saved.empty() ? "" : ", ") + change.key;
        }
        report.status = kClientNoDevice;
        report.error = gone + " during the write; saved: " + (saved.empty() ? "nothing" : saved);
    }
}

// Unplugging is checked first because it explains the failure whatever `result` says. Only with
// the device still present does a lost answer differ from a refusal.
ClientAnswer FailedReset(DeviceSession& session, CommandResult result) {
    if (const std::string gone = UnpluggedProblem(session); !gone.empty()) {
        return FailedAnswer(kClientNoDevice, gone + " before the factory reset was confirmed");
    }
    return FailedAnswer(kClientNotTaken, AnswerLost(result) ? "the mouse did not confirm the factory reset"
                                                            : "the mouse refused the factory reset");
}

ClientAnswer ResetForClient(DeviceSession& session) {
    const unsigned resetWait = session.PrepareDeviceAction(kResetWaits);
    const CommandResult done = FactoryReset(session.link, resetWait);
    if (done == result::kDone) {
        // A confirmed reset is not read back: the record is set to the defaults instead. The
        // working record is not touched here.
        ResetSettingsToDefaults(session.deviceSettings);
        return {};
    }
    ClientAnswer failed = FailedReset(session, done);
    // Whether it took is unknown: what the mouse holds says.
    if (failed.status == kClientNoDevice) {
        failed.write.settingsUnknown = true;
    } else if (AnswerLost(done)) {
        // The device is still there but its answer was lost, so the reset may have happened, and a
        // read settles it. The answer stays a failure even if the read shows defaults; only the
        // record is brought up to date. After a plain refusal the record is left as it was.
        if (session.ReadConfiguration() == result::kDone) {
            session.deviceSettings = session.workingSettings;
        } else {
            failed.write.settingsUnknown = true;
        }
    }
    return failed;
}

// Puts the dongle into pairing mode, then waits for a mouse to make itself known on the
// dongle's input reports, as the window's listener notices it, and checks that it
// answers. `during` runs between reads with the milliseconds waited so far.
ClientAnswer PairForClient(DeviceSession& session, unsigned timeoutSeconds, const std::function<void()>& inPairingMode,
                           const std::function<void(unsigned)>& during) {
    if (!session.link.Open(kVendorId, kDongleProductId)) {
        return FailedAnswer(kClientNoDevice, "no dongle found");
    }
    // The reports are read from the first moment, so that none is missed.
    std::unique_ptr<HidConnection> reports;
    HidBackend& backend = *session.link.Backend();  // the dongle opened through it
    for (const HidInterfaceInfo& entry : backend.Enumerate(kVendorId, kDongleProductId)) {
        if (entry.usagePage == kInputUsagePage && entry.usage == kInputUsage) {
            int error = 0;
            reports = backend.Open(entry, error);
            break;
        }
    }
    // Comes after the input interface is opened, so that a report sent as soon as pairing starts
    // can still be read.
    if (LinkCheckThenRecover(session.link) != result::kDone || StartPairing(session.link) != result::kDone) {
        return FailedAnswer(kClientNotTaken, "the dongle did not go into pairing mode");
    }
    inPairingMode();
    // Checked only now, so the dongle is already in pairing mode and `inPairingMode` has run when
    // this error is returned.
    if (!reports) {
        return FailedAnswer(kClientNotTaken, "the dongle is in pairing mode, but its reports cannot be read to see a mouse pair");
    }
    // On the link's clock: real time in the program, virtual in tests and simulations.
    Clock& clock = session.link.Time();
    const std::uint64_t start = clock.NowMs();
    // Widened before the multiplication, so the product is computed in 64 bits. At zero seconds
    // the loop is never entered and the answer is "not paired".
    const std::uint64_t length = std::uint64_t{timeoutSeconds} * 1000;
    std::array<std::uint8_t, 64> report{};
    // Elapsed time is measured from `start` rather than summed from the reads, so time spent in
    // `during` and in checking a mouse counts too.
    for (std::uint64_t elapsed = 0; elapsed < length; elapsed = clock.NowMs() - start) {
        during(static_cast<unsigned>(elapsed));
        // Each look lasts at most 100 ms, which keeps `during` running regularly, and the last is
        // cut to what remains: with a 1 s limit and 950 ms gone it is 50 ms.
        const unsigned look = static_cast<unsigned>(std::min<std::uint64_t>(100, length - elapsed));
        const std::uint64_t before = clock.NowMs();
        const HidTransfer read = reports->ReadInput(report.data(), report.size(), static_cast<int>(look));
        if (!read.Succeeded()) {
            return FailedAnswer(kClientNoDevice, "the dongle went away while waiting for the mouse");
        }
        // A read that came back empty without the clock moving (one that does not wait on
        // it) still counts its look, so the wait always ends.
        if (read.bytes == 0 && clock.NowMs() == before) {
            clock.Sleep(look);
        }
        // A newly paired mouse reports its battery; then it must answer as a Kestrova.
        if (read.bytes >= 3 && report[1] == input_report::kBattery) {
            DeviceInfoData info{};
            // A mouse that is silent or foreign does not end the wait: the loop goes on until
            // another battery report or the time limit.
            if (CheckMouseBehindDongle(session, info) == MouseBehindDongle::Answers) {
                return {};
            }
        }
    }
    ClientAnswer late = FailedAnswer(kClientNotPaired, "no mouse paired within " + std::to_string(timeoutSeconds) +
                                                      " s (hold its left, right and middle buttons while the dongle is in "
                                                      "pairing mode)");
    // kClientNotPaired has the same value as kClientUsage, 1, so the status alone cannot tell the
    // two apart; this flag does.
    late.notPaired = true;
    return late;
}

// What the window's status band shows, in every state, read as the window reads it:
// through the dongle its version, then the mouse behind it, each behind a link check.
// Status 0 when a mouse answers, 2 when none does (the lines still say why, and the
// error, where there is one, what to do).
ClientAnswer ReadStatusForClient(DeviceSession& session, const std::string& installedRule) {
    ClientAnswer answer;
    TextLines& lines = answer.lines;
    DeviceLink& link = session.link;
    const ConnectionKind kind = session.DetectConnection();
    std::string problem;
    if (kind == ConnectionKind::None) {
        lines = {{"connection", "none"}};
        std::string device;
        problem = AccessProblem(session, installedRule, &device);
        if (!problem.empty()) {
            lines.emplace_back("problem", device + " not permitted");
        }
        answer.status = kClientNoDevice;
        answer.error = problem;
        return answer;
    }
    const bool wired = kind == ConnectionKind::Wired;
    std::string mouseState = "answering";
    std::string mouseVersion = "unknown";
    std::string dongleVersion = "none";
    std::string battery = "unknown";
    DeviceInfoData info{};
    std::uint8_t level = 0;
    if (wired) {
        // On the cable both reads must succeed for the mouse to count as answering. If either
        // fails, version and battery both stay "unknown".
        if (ReadDeviceInfo(link, wait::kDeviceInfoWired, info) == result::kDone &&
            ReadBattery(link, wait::kBatteryWired, level) == result::kDone) {
            mouseVersion = FormatVersion(DeviceInfoFirmwareVersion(info));
            battery = rules::BatteryText(level, true);
        } else {
            mouseState = "not answering";
        }
        // A dongle plugged as well only shows its version.
        DeviceInfoData dongleInfo{};
        // Opens the dongle on the same link, so it has to follow the mouse's own reads. If any
        // step fails the version stays "none" and the mouse's state is unaffected.
        if (link.Open(kVendorId, kDongleProductId) && LinkCheckThenRecover(link) == result::kDone &&
            ReadDongleInfo(link, dongleInfo) == result::kDone) {
            dongleVersion = FormatVersion(DongleInfoFirmwareVersion(dongleInfo));
        }
    } else {
        DeviceInfoData dongleInfo{};
        if (LinkCheckThenRecover(link) == result::kDone && ReadDongleInfo(link, dongleInfo) == result::kDone) {
            dongleVersion = FormatVersion(DongleInfoFirmwareVersion(dongleInfo));
        } else {
            dongleVersion = "not answering";
        }
        // Asked even when the dongle's version could not be read, so the mouse line rests on its
        // own check.
        const MouseBehindDongle mouse = CheckMouseBehindDongle(session, info);
        if (mouse == MouseBehindDongle::Silent) {
            mouseState = "not answering (asleep, or not paired: kestrova-ctl pair)";
        } else if (mouse == MouseBehindDongle::Foreign) {
            mouseState = "not a Kestrova";
        } else {
            mouseVersion = FormatVersion(DeviceInfoFirmwareVersion(info));
            // Unlike on the cable, a failed battery read here leaves only the battery "unknown";
            // the mouse still counts as answering.
            if (LinkCheckThenRecover(link) == result::kDone && ReadBattery(link, wait::kBatteryWireless, level) == result::kDone) {
                battery = rules::BatteryText(level, false);
            }
        }
    }
    lines = {{"connection", wired ? "wired" : "wireless"},
             {"mouse", mouseState},
             {"mouse-firmware", mouseVersion},
             {"dongle-firmware", dongleVersion},
             {"battery", battery}};
    // The status hangs on the exact text "answering", so a change to that word must be made here
    // as well.
    answer.status = mouseState == "answering" ? kClientDone : kClientNoDevice;
    return answer;
}

WriteReport WriteWanted(DeviceSession& session, const SettingsRecord& wanted) {
    WriteReport report;
    // Copied before the write, because deviceSettings moves on with it and the changed keys are
    // found by comparing the two.
    const SettingsRecord before = session.deviceSettings;
    // Bytes no write carries stay as the mouse holds them, whatever the wish says: the
    // user hears of it rather than taking an import for a copy.
    const auto tellKept = [&] {
        if (const std::string kept = DifferingUninterpretedBytes(wanted, session.deviceSettings); !kept.empty()) {
            report.note = "the mouse keeps its own " + kept + " bytes as they are: no write carries them";
        }
    };
    // Nothing to write: neither the wait before a write nor the dongle's link check.
    if (!WritesDiffer(wanted, session.deviceSettings)) {
        // A wish that differs only in bytes no write carries ends here too: status done, no
        // changed keys, and the note.
        tellKept();
        return report;
    }
    const unsigned writeWait = session.PrepareDeviceAction(kWriteWaits);
    const WriteOutcome outcome = WriteDifferences(session.link, wanted, session.deviceSettings, writeWait);
    if (outcome.uncertain) {
        // Whether it took is unknown: what the mouse holds says.
        if (session.ReadConfiguration() != result::kDone) {
            report.status = kClientNotTaken;
            report.settingsUnknown = true;
            report.error = "the mouse did not confirm the " + outcome.notTaken +
                           " write and could not be read back: its settings are unknown";
            TellUnplugged(session, report);
            return report;
        }
        // From here on the comparisons rest on what the mouse reported, not on what was sent.
        session.deviceSettings = session.workingSettings;
    }
    std::string changed;
    // Compares old with new rather than with the wish, so a write that took only in part still
    // lists what was saved.
    for (const SettingKey& key : SettingKeys()) {
        const std::string was = key.get(before);
        const std::string now = key.get(session.deviceSettings);
        if (was != now) {
            report.changed.push_back({key.name, now, was});
            changed += (changed.empty() ? "" : ", ") + key.name;
        }
    }
    // Success is judged by what still differs from the wish. An uncertain write that the read-back
    // shows to have taken in full therefore counts as done.
    if (const std::string missing = DifferingWrites(wanted, session.deviceSettings); !missing.empty()) {
        report.status = kClientNotTaken;
        report.error = "the mouse did not take the " + missing + " write; saved: " + (changed.empty() ? "nothing" : changed);
        TellUnplugged(session, report);
        return report;
    }
    tellKept();
    return report;
}

// A missing mouse is told first, since it is the nearer reason; unknown settings matter only once
// a mouse answers.
std::string NoSettingsProblem(const DeviceState& state) {
    if (std::string problem = NoMouseProblem(state); !problem.empty()) {
        return problem;
    }
    return state.settingsUnknown ? "the mouse did not answer with its configuration" : std::string();
}

std::string NoMouseProblem(const DeviceState& state) {
    if (state.MouseAnswers()) {
        return {};
    }
    switch (state.Connection()) {
        case ConnectionKind::None:
            // Zero stands for no denied device; any product other than the mouse's is worded as
            // the dongle.
            if (state.accessDeniedProduct != 0) {
                return std::string("the ") + (state.accessDeniedProduct == kMouseProductId ? "mouse" : "dongle") +
                       " is plugged in, but this user may not open it (see kestrova-ctl status)";
            }
            return "no mouse or dongle found";
        case ConnectionKind::Wireless:
            return state.linkState == kLinkForeignMouse
                       ? "the mouse behind the dongle is not a Kestrova"
                       : "the dongle answers, but no mouse answers through it (asleep, or not paired: kestrova-ctl pair)";
        case ConnectionKind::Wired: break;
    }
    return "the mouse does not answer";
}

// Gives the same keys in the same order as ReadStatusForClient, but from the known state and
// without an exchange with the device. Wording changed in one has to be changed in the other to
// keep both ways alike. `status` is set on every path.
TextLines StatusLines(const DeviceState& state, int& status) {
    if (state.Connection() == ConnectionKind::None) {
        status = kClientNoDevice;
        TextLines lines{{"connection", "none"}};
        if (state.accessDeniedProduct == kMouseProductId) {
            lines.emplace_back("problem", "mouse not permitted");
        } else if (state.accessDeniedProduct == kDongleProductId) {
            lines.emplace_back("problem", "dongle not permitted");
        }
        return lines;
    }
    const bool wired = state.Connection() == ConnectionKind::Wired;
    std::string mouse = "answering";
    if (!state.MouseAnswers()) {
        mouse = wired                                      ? "not answering"
                : state.linkState == kLinkForeignMouse     ? "not a Kestrova"
                                                           : "not answering (asleep, or not paired: kestrova-ctl pair)";
    }
    status = state.MouseAnswers() ? kClientDone : kClientNoDevice;
    // What stands in for a missing dongle version: on the cable no dongle is needed, so "none";
    // over wireless there is one, so it is "not answering".
    const std::string noDongle = wired ? "none" : "not answering";
    return {{"connection", wired ? "wired" : "wireless"},
            {"mouse", mouse},
            {"mouse-firmware", state.mouseFirmware ? FormatVersion(*state.mouseFirmware) : "unknown"},
            {"dongle-firmware", state.dongleFirmware ? FormatVersion(*state.dongleFirmware) : noDongle},
            {"battery", state.batteryLevel ? rules::BatteryText(*state.batteryLevel, state.charging) : "unknown"}};
}

}  // namespace kestrova
