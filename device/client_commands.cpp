/*
 * Carries out a client's request to change settings, and puts what is known of the mouse into
 * words for the client. WriteWanted compares the wish with the session's device record, writes the
 * difference, then compares the record before and after to report what really changed.
 * NoMouseProblem and StatusLines only read a DeviceState and talk to no device. A failed write is
 * told in the returned report's status and error.
 */
#include "client_commands.h"

#include "device_actions.h"
#include "device_session.h"
#include "format_version.h"
#include "record_json.h"
#include "setting_rules.h"
#include "setting_table.h"
#include "command_table.h"

namespace kestrova {

// Needs session.deviceSettings to be what the mouse holds on entry: both the choice to write and
// the report of changes are measured against it.
WriteReport WriteWanted(DeviceSession& session, const SettingsRecord& wanted) {
    WriteReport report;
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
        tellKept();
        return report;
    }
    // The wait returned here is handed on to the writes, so it has to come first; it may also
    // reopen the wired mouse on session.link.
    const unsigned writeWait = session.PrepareDeviceAction(kWriteWaits);
    const WriteOutcome outcome = WriteDifferences(session.link, wanted, session.deviceSettings, writeWait);
    if (outcome.uncertain) {
        // Whether it took is unknown: what the mouse holds says.
        if (session.ReadConfiguration() != result::kDone) {
            report.status = kClientNotTaken;
            report.error = "the mouse did not confirm the " + outcome.notTaken +
                           " write and could not be read back: its settings are unknown";
            return report;
        }
        // ReadConfiguration decodes into workingSettings only, so the record is copied over by
        // hand. Without this the comparisons below would judge the write by what was held before
        // the reading.
        session.deviceSettings = session.workingSettings;
    }
    std::string changed;
    // Compares the record from before with the one now, not with the wish, so a write that was
    // only partly taken still lists the keys that did change.
    for (const SettingKey& key : SettingKeys()) {
        const std::string was = key.get(before);
        const std::string now = key.get(session.deviceSettings);
        if (was != now) {
            report.changed.push_back({key.name, now, was});
            changed += (changed.empty() ? "" : ", ") + key.name;
        }
    }
    // Judged by the record rather than by the outcome: an unconfirmed write that the reading back
    // shows as taken counts as done. If two writes were due and one took, the status is 3, the
    // error names the missing one and "saved:" lists the keys of the other.
    if (const std::string missing = DifferingWrites(wanted, session.deviceSettings); !missing.empty()) {
        report.status = kClientNotTaken;
        report.error = "the mouse did not take the " + missing + " write; saved: " + (changed.empty() ? "nothing" : changed);
        return report;
    }
    tellKept();
    return report;
}

std::string NoMouseProblem(const DeviceState& state) {
    if (state.MouseAnswers()) {
        return {};
    }
    switch (state.openDevice) {
        case ConnectionKind::None:
            // Zero means that no device was refused. Otherwise one is plugged in but could not be
            // opened, which the user can mend, so it is told before "not found".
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

// Sets `status` on both ways out. With no device open there is just the connection line, and a
// problem line when access was denied.
TextLines StatusLines(const DeviceState& state, int& status) {
    if (state.openDevice == ConnectionKind::None) {
        status = kClientNoDevice;
        TextLines lines{{"connection", "none"}};
        if (state.accessDeniedProduct == kMouseProductId) {
            lines.emplace_back("problem", "mouse not permitted");
        } else if (state.accessDeniedProduct == kDongleProductId) {
            lines.emplace_back("problem", "dongle not permitted");
        }
        return lines;
    }
    const bool wired = state.openDevice == ConnectionKind::Wired;
    std::string mouse = "answering";
    if (!state.MouseAnswers()) {
        mouse = wired                                      ? "not answering"
                : state.linkState == kLinkForeignMouse     ? "not a Kestrova"
                                                           : "not answering (asleep, or not paired: kestrova-ctl pair)";
    }
    // An open dongle with no mouse behind it still gives all five lines, but status 2, as with no
    // device at all.
    status = state.MouseAnswers() ? kClientDone : kClientNoDevice;
    // Over the cable no dongle is expected, hence "none"; over the dongle a missing version means
    // that it has not told one.
    const std::string noDongle = wired ? "none" : "not answering";
    return {{"connection", wired ? "wired" : "wireless"},
            {"mouse", mouse},
            {"mouse-firmware", state.mouseFirmware ? FormatVersion(*state.mouseFirmware) : "unknown"},
            {"dongle-firmware", state.dongleFirmware ? FormatVersion(*state.dongleFirmware) : noDongle},
            {"battery", state.batteryLevel ? rules::BatteryText(*state.batteryLevel, state.charging) : "unknown"}};
}

}  // namespace kestrova
