#include "mouse_flows.h"

#include <iostream>
#include <utility>
#include <vector>

#include "device/client_commands.h"
#include "device/command_table.h"
#include "device/commands.h"
#include "device/device_actions.h"
#include "device/format_version.h"
#include "device/record_json.h"
#include "device/setting_rules.h"
#include "device/setting_table.h"
#include "device/transport.h"
#include "output.h"

namespace kestrova::ctl {

namespace {

const char* const kRuleInstall =
    "install the udev rule: sudo install -m 644 /usr/lib/udev/rules.d/70-kestrova-config.rules "
    "/etc/udev/rules.d/ (from a source tree: resources/70-kestrova-config.rules), then "
    "sudo udevadm control --reload && sudo udevadm trigger --action=change --subsystem-match=hidraw";

// Whether a mouse answers through the open dongle, and is a Kestrova.
enum class MouseBehindDongle { Answers, Silent, Foreign };
MouseBehindDongle CheckMouseBehindDongle(DeviceSession& session, DeviceInfoData& info) {
    if (LinkCheckThenRecover(session.link) != result::kDone || ReadDeviceInfo(session.link, wait::kDeviceInfoWireless, info) != result::kDone) {
        return MouseBehindDongle::Silent;
    }
    return DeviceInfoProductId(info) == kMouseProductId ? MouseBehindDongle::Answers : MouseBehindDongle::Foreign;
}

}  // namespace

// Installed, the rule came after the device was plugged in (or the user logged in).
std::string AccessProblem(const DeviceSession& session, const std::string& installedRule, std::string* device) {
    for (const auto& [productId, name] : {std::pair{kMouseProductId, "mouse"}, std::pair{kDongleProductId, "dongle"}}) {
        if (session.link.AccessDeniedAtLastDiscovery(productId)) {
            if (device != nullptr) {
                *device = name;
            }
            const std::string problem = std::string("the ") + name + " is plugged in, but this user may not open it: ";
            if (installedRule.empty()) {
                return problem + kRuleInstall;
            }
            const std::size_t slash = installedRule.rfind('/');
            return problem + "the udev rule " + installedRule.substr(slash + 1) + " is installed in " +
                   installedRule.substr(0, slash) + ": unplug the " + name + " and plug it in again, or log in again";
        }
    }
    return {};
}

int Connect(DeviceSession& session, const std::string& installedRule, std::string& problem) {
    if (session.DetectConnection() == ConnectionKind::None) {
        problem = AccessProblem(session, installedRule);
        if (problem.empty()) {
            problem = "no mouse or dongle found";
        }
        return kNoDevice;
    }
    if (session.connectionKind == ConnectionKind::Wireless) {
        DeviceInfoData info{};
        switch (CheckMouseBehindDongle(session, info)) {
            case MouseBehindDongle::Answers: break;
            case MouseBehindDongle::Silent:
                problem = "the dongle answers, but no mouse answers through it (asleep, or not paired: kestrova-ctl pair)";
                return kNoDevice;
            case MouseBehindDongle::Foreign:
                problem = "the mouse behind the dongle is not a Kestrova";
                return kNoDevice;
        }
    }
    return kDone;
}

// Reads the mouse's configuration into both records.
int ReadSettings(DeviceSession& session, std::string& problem) {
    if (session.ReadConfiguration() != result::kDone) {
        problem = "the mouse did not answer with its configuration";
        return kNoDevice;
    }
    session.deviceSettings = session.workingSettings;
    return kDone;
}

// Name and value lines, as "name = value" or as one JSON object in their order.

// Writes what differs, then tells what changed, or which write was not taken.
int WriteAndReport(DeviceSession& session, const SettingsRecord& wanted) {
    return PrintWriteReport(WriteWanted(session, wanted));
}

// Puts the dongle into pairing mode, then waits for a mouse to make itself known on the
// dongle's input reports, as the window's listener notices it, and checks that it
// answers. `during` runs between reads with the milliseconds waited so far.
int Pair(DeviceSession& session, unsigned timeoutSeconds, const std::function<void(unsigned)>& during) {
    if (!session.link.Open(kVendorId, kDongleProductId)) {
        return Fail(kNoDevice, "no dongle found");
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
    if (LinkCheckThenRecover(session.link) != result::kDone || StartPairing(session.link) != result::kDone) {
        return Fail(kNotTaken, "the dongle did not go into pairing mode");
    }
    Out() << "Hold LMB, RMB and MMB for 3 seconds" << std::endl;
    if (!reports) {
        return Fail(kNotTaken, "the dongle is in pairing mode, but its reports cannot be read to see a mouse pair");
    }
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    std::array<std::uint8_t, 64> report{};
    while (std::chrono::steady_clock::now() < deadline) {
        during(static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
        const HidTransfer read = reports->ReadInput(report.data(), report.size(), 100);
        if (!read.Succeeded()) {
            return Fail(kNoDevice, "the dongle went away while waiting for the mouse");
        }
        // A newly paired mouse reports its battery; then it must answer as a Kestrova.
        if (read.bytes >= 3 && report[1] == input_report::kBattery) {
            DeviceInfoData info{};
            if (CheckMouseBehindDongle(session, info) == MouseBehindDongle::Answers) {
                Out() << "paired\n";
                return kDone;
            }
        }
    }
    return Fail(kNotPaired, "no mouse paired within " + std::to_string(timeoutSeconds) +
                                " s (hold its left, right and middle buttons while the dongle is in pairing mode)");
}

// What the window's status band shows, in every state, read as the window reads it:
// through the dongle its version, then the mouse behind it, each behind a link check.
// Exit status 0 when a mouse answers, 2 when none does (the lines still say why).
int Status(DeviceSession& session, const std::string& installedRule, bool json) {
    std::vector<std::pair<std::string, std::string>> lines;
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
        PrintLines(lines, json);
        return problem.empty() ? kNoDevice : Fail(kNoDevice, problem);
    }
    const bool wired = kind == ConnectionKind::Wired;
    std::string mouseState = "answering";
    std::string mouseVersion = "unknown";
    std::string dongleVersion = "none";
    std::string battery = "unknown";
    DeviceInfoData info{};
    std::uint8_t level = 0;
    if (wired) {
        if (ReadDeviceInfo(link, wait::kDeviceInfoWired, info) == result::kDone &&
            ReadBattery(link, wait::kBatteryWired, level) == result::kDone) {
            mouseVersion = FormatVersion(DeviceInfoFirmwareVersion(info));
            battery = rules::BatteryText(level, true);
        } else {
            mouseState = "not answering";
        }
        // A dongle plugged as well only shows its version.
        DeviceInfoData dongleInfo{};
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
        const MouseBehindDongle mouse = CheckMouseBehindDongle(session, info);
        if (mouse == MouseBehindDongle::Silent) {
            mouseState = "not answering (asleep, or not paired: kestrova-ctl pair)";
        } else if (mouse == MouseBehindDongle::Foreign) {
            mouseState = "not a Kestrova";
        } else {
            mouseVersion = FormatVersion(DeviceInfoFirmwareVersion(info));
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
    PrintLines(lines, json);
    return mouseState == "answering" ? kDone : kNoDevice;
}

}  // namespace kestrova::ctl
