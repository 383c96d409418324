// kestrova-ctl: the mouse from the command line, on the device layer alone. Exit
// status: 0 done, 1 usage or a bad value (nothing sent), 2 no device, no permission
// or the window holding it, 3 the device did not take a write.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "device/bounded_file.h"
#include "device/clock.h"
#include "device/device_lock.h"
#include "device/commands.h"
#include "device/device_actions.h"
#include "device/device_session.h"
#include "device/format_version.h"
#include "device/setting_rules.h"
#include "device/hid_log.h"
#include "device/hidapi_backend.h"
#include "device/instance_lock.h"
#include "device/profiles.h"
#include "device/record_json.h"
#include "device/sim/event_script.h"
#include "device/sim/simulated_hid.h"
#include "device/transport.h"
#include "device/udev_rule.h"
#include "progress.h"
#include "device/setting_table.h"

namespace kestrova::ctl {

namespace {

enum Exit { kDone = 0, kUsage = 1, kNoDevice = 2, kNotTaken = 3 };
// pair: the dongle was in pairing mode, but no mouse made itself known in time.
constexpr int kNotPaired = 1;

const char* const kRuleInstall =
    "install the udev rule: sudo install -m 644 /usr/lib/udev/rules.d/70-kestrova-config.rules "
    "/etc/udev/rules.d/ (from a source tree: resources/70-kestrova-config.rules), then "
    "sudo udevadm control --reload && sudo udevadm trigger --action=change --subsystem-match=hidraw";

// The progress line of the command running, if any: taken away before other output.
Progress* shownProgress = nullptr;

std::ostream& Out() {
    if (shownProgress != nullptr) {
        shownProgress->Clear();
    }
    return std::cout;
}

int Fail(int status, const std::string& message) {
    if (shownProgress != nullptr) {
        shownProgress->Clear();
    }
    std::cerr << "kestrova-ctl: " << message << "\n";
    return status;
}

// A backup goes to a file of its own that is renamed over the name, so a file that is
// there already always holds one whole backup; a pipe or a device the user names
// (/dev/stdout, a FIFO) is written as it is.
std::string WriteExport(const std::string& path, const std::string& text) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        std::ofstream file(path);
        file << text;
        file.flush();
        return file ? std::string() : std::string(std::strerror(errno));
    }
    return ReplaceFileAtomically(path, text, 0644);
}

struct Options {
    std::string scenario;
    std::string statePath;
    std::string eventsPath;
    std::string logPath;
    std::string clock;
    // With the simulated devices: where the simulated machine has the udev rule.
    std::string simulatedUdevRule;
    bool json = false;
    bool quiet = false;
    bool noWait = false;
};

// The simulated mouse's configuration kept between runs, for trying and testing.
class SimulatedState {
public:
    SimulatedState(sim::SimulatedHid& sim, std::string path) : sim_(sim), path_(std::move(path)) {
        std::ifstream file(path_, std::ios::binary);
        sim::Block block{};
        if (file.read(reinterpret_cast<char*>(block.data()), block.size())) {
            sim_.SetMouseBlock(block);
        }
    }
    ~SimulatedState() {
        const sim::Block block = sim_.MouseBlock();
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), block.size());
    }

private:
    sim::SimulatedHid& sim_;
    std::string path_;
};

// The device link for this run: hardware or the simulated devices, with the HID log.
struct Link {
    std::unique_ptr<HidapiBackend> hardware;
    std::unique_ptr<sim::SimulatedHid> simulated;
    std::unique_ptr<SimulatedState> state;
    std::unique_ptr<HidLog> log;
    std::unique_ptr<LoggingBackend> logging;
    HidBackend* backend = nullptr;
    // Declared last: its link closes before the backend goes.
    DeviceSession session;

    ~Link() {
        session.link.Close();
        InstallBackend(nullptr);
    }
};

// Connects to the mouse, wired or through the dongle; an exit status and message when
// there is none to talk to.
// Names a plugged mouse or dongle that this user may not open, with the way to the udev
// rule; empty when there is none.
// `installedRule`: where the udev rule is installed, or empty. Installed, the device was
// plugged in (or the user logged in) before it took effect.
std::string AccessProblem(const DeviceSession& session, const std::string& installedRule,
                          std::string* device = nullptr) {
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

// Whether a mouse answers through the open dongle, and is a Kestrova.
enum class MouseBehindDongle { Answers, Silent, Foreign };
MouseBehindDongle CheckMouseBehindDongle(DeviceSession& session, DeviceInfoData& info) {
    if (LinkCheckThenRecover(session.link) != result::kDone || ReadDeviceInfo(session.link, wait::kDeviceInfoWireless, info) != result::kDone) {
        return MouseBehindDongle::Silent;
    }
    return DeviceInfoProductId(info) == kMouseProductId ? MouseBehindDongle::Answers : MouseBehindDongle::Foreign;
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
void PrintLines(const std::vector<std::pair<std::string, std::string>>& lines, bool json) {
    if (json) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& [name, value] : lines) {
            object[name] = value;
        }
        Out() << object.dump(2) << "\n";
        return;
    }
    for (const auto& [name, value] : lines) {
        Out() << name << " = " << value << "\n";
    }
}

void PrintSettings(const SettingsRecord& record, const std::vector<const SettingKey*>& keys, bool json) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const SettingKey* key : keys) {
        lines.emplace_back(key->name, key->get(record));
    }
    PrintLines(lines, json);
}

// Writes what differs, then tells what changed, or which write was not taken.
int WriteAndReport(DeviceSession& session, const SettingsRecord& wanted) {
    const SettingsRecord& deviceSettings = session.deviceSettings;
    const SettingsRecord before = deviceSettings;
    // Bytes no write carries stay as the mouse holds them, whatever the backup says:
    // the user hears of it rather than taking the import for a copy.
    const auto tellKept = [&wanted, &deviceSettings] {
        if (const std::string kept = DifferingUninterpretedBytes(wanted, deviceSettings); !kept.empty()) {
            Fail(kDone, "the mouse keeps its own " + kept + " bytes as they are: no write carries them");
        }
    };
    // Nothing to write: neither the wait before a write nor the dongle's link check.
    if (!WritesDiffer(wanted, deviceSettings)) {
        tellKept();
        return kDone;
    }
    const unsigned writeWait = session.PrepareDeviceAction(kWriteWaits);
    const WriteOutcome outcome = WriteDifferences(session.link, wanted, session.deviceSettings, writeWait);
    if (outcome.uncertain) {
        // Whether it took is unknown: what the mouse holds says.
        std::string problem;
        if (ReadSettings(session, problem) != kDone) {
            return Fail(kNotTaken, "the mouse did not confirm the " + outcome.notTaken +
                                       " write and could not be read back: its settings are unknown");
        }
    }
    std::string changed;
    for (const SettingKey& key : SettingKeys()) {
        const std::string was = key.get(before);
        const std::string now = key.get(deviceSettings);
        if (was != now) {
            Out() << key.name << " = " << now << " (was " << was << ")\n";
            changed += (changed.empty() ? "" : ", ") + key.name;
        }
    }
    if (const std::string missing = DifferingWrites(wanted, deviceSettings); !missing.empty()) {
        return Fail(kNotTaken, "the mouse did not take the " + missing + " write; saved: " +
                                   (changed.empty() ? "nothing" : changed));
    }
    tellKept();
    return kDone;
}

// An events script is far smaller than this.
constexpr std::size_t kLargestEventsScript = 1024 * 1024;

const char* const kCommands[] = {"status", "get", "set", "export", "import", "reset", "pair", "profile"};
// Options that take their value as the next argument when not written with '='.
const char* const kOptionsWithValue[] = {"--simulate", "--simulate-state", "--simulate-events", "--hid-log",
                                        "--simulate-udev-rule"};

std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The command word of the command line when it is none of the commands, with the
// nearest one; empty when the command is known or missing.
std::string UnknownCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            return {};
        }
        if (!word.empty() && word[0] == '-') {
            if (std::find(std::begin(kOptionsWithValue), std::end(kOptionsWithValue), word) != std::end(kOptionsWithValue)) {
                ++i;
            }
            continue;
        }
        if (std::find(std::begin(kCommands), std::end(kCommands), word) != std::end(kCommands)) {
            return {};
        }
        const char* nearest = kCommands[0];
        for (const char* command : kCommands) {
            if (EditDistance(word, command) < EditDistance(word, nearest)) {
                nearest = command;
            }
        }
        std::string message = "unknown command \"" + word + "\"";
        if (EditDistance(word, nearest) <= 2) {
            message += "; did you mean \"" + std::string(nearest) + "\"?";
        }
        return message + " (commands: status, get, set, export, import, reset, pair, profile)";
    }
    return {};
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
    for (const HidInterfaceInfo& entry : CurrentBackend()->Enumerate(kVendorId, kDongleProductId)) {
        if (entry.usagePage == kInputUsagePage && entry.usage == kInputUsage) {
            int error = 0;
            reports = CurrentBackend()->Open(entry, error);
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

void PrintKeys() {
    for (const SettingKey& key : SettingKeys()) {
        std::cout << key.name << "\n    " << key.allowed << "\n";
    }
}

}  // namespace

int RunCommand(int argc, char** argv) {
    CLI::App app{"Configures the Kestrova wireless mouse and its 4K dongle from the command line.", "kestrova-ctl"};
    Options options;
    std::vector<std::string> scenarios = sim::ScenarioNames();
    app.add_option("--simulate", options.scenario, "Run on a simulated device: SCENARIO as kestrova-config takes it")
        ->check(CLI::IsMember(scenarios));
    app.add_option("--simulate-state", options.statePath,
                   "Keep the simulated mouse's configuration in FILE from one run to the next");
    app.add_option("--simulate-events", options.eventsPath,
                   "Play the events of FILE (as kestrova-config takes them) on the simulated devices at once, in "
                   "order, before the command; a fault line may end in 'after <n>' to strike n transfers later");
    app.add_option("--hid-log", options.logPath, "Write every HID exchange to FILE");
    // For tests: the simulated devices' waits pass at once, and the HID log's times are
    // those of the waits.
    app.add_option("--simulate-clock", options.clock)->check(CLI::IsMember({"real", "virtual"}))->group("");
    // For tests: the simulated machine has the udev rule installed at FILE.
    app.add_option("--simulate-udev-rule", options.simulatedUdevRule)->group("");
    app.add_flag("--json", options.json, "Print settings and status as JSON");
    app.add_flag("--quiet", options.quiet, "Show no progress on the terminal");
    app.add_flag("--no-wait", options.noWait,
                 "End with status 2 at once when another program is using the mouse, instead of waiting");
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", "kestrova-ctl 1.03");

    CLI::App* status = app.add_subcommand("status", "Connection, firmware versions and battery");
    std::vector<std::string> getKeys;
    bool helpKeys = false;
    CLI::App* get = app.add_subcommand("get", "The settings, one 'key = value' line each (all without KEY)");
    get->add_option("KEY", getKeys, "Settings to print");
    get->add_flag("--help-keys", helpKeys, "List every key with its values");
    // For the shell's completion: the words a key takes, and the scenarios.
    std::string valuesOf;
    get->add_option("--help-values", valuesOf)->group("");
    bool listScenarios = false;
    app.add_flag("--list-scenarios", listScenarios)->group("");
    std::vector<std::string> assignments;
    CLI::App* set = app.add_subcommand("set", "Change settings and write them to the mouse");
    set->add_option("KEY=VALUE", assignments, "Settings to change")->required();
    std::string exportPath;
    CLI::App* exportCommand = app.add_subcommand("export", "The whole configuration as JSON to FILE (- for stdout)");
    exportCommand->add_option("FILE", exportPath)->required();
    std::string importPath;
    CLI::App* importCommand = app.add_subcommand("import", "Write a configuration saved by export back (- for stdin)");
    importCommand->add_option("FILE", importPath)->required();
    CLI::App* reset = app.add_subcommand("reset", "Restore the mouse's factory defaults");
    unsigned pairTimeout = 30;
    CLI::App* pair = app.add_subcommand("pair", "Put the dongle into pairing mode and wait for a mouse to pair");
    pair->add_option("--timeout", pairTimeout, "Seconds to wait for the mouse (default 30)")
        ->check(CLI::Range(1u, 3600u));

    std::string profileName;
    CLI::App* profile = app.add_subcommand("profile", "Named configurations, kept for this user");
    profile->require_subcommand(1);
    CLI::App* profileList = profile->add_subcommand("list", "The names of the saved configurations");
    CLI::App* profileSave = profile->add_subcommand("save", "Save what the mouse holds under NAME");
    profileSave->add_option("NAME", profileName)->required();
    CLI::App* profileLoad = profile->add_subcommand("load", "Write the configuration saved as NAME to the mouse");
    profileLoad->add_option("NAME", profileName)->required();
    CLI::App* profileDelete = profile->add_subcommand("delete", "Forget the configuration saved as NAME");
    profileDelete->add_option("NAME", profileName)->required();

    // A closed standard output is an error like a full one, not the end of the process.
    ::signal(SIGPIPE, SIG_IGN);
    if (const std::string unknown = UnknownCommand(argc, argv); !unknown.empty()) {
        return Fail(kUsage, unknown);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kDone : kUsage;
    }
    if (listScenarios) {
        for (const std::string& scenario : scenarios) {
            std::cout << scenario << "\n";
        }
        return kDone;
    }
    if (app.get_subcommands().empty()) {
        return Fail(kUsage, "a command is required: status, get, set, export, import, reset, pair or profile (see --help)");
    }
    const ProfileStore profiles(ProfileStore::DefaultFolder());
    if (*profileList) {
        const ProfileStore::Listing listing = profiles.List();
        for (const std::string& name : listing.names) {
            Out() << name << "\n";
        }
        for (const auto& [name, wrong] : listing.damaged) {
            std::cerr << "kestrova-ctl: the configuration \"" << name << "\" is damaged and left out: " << wrong << "\n";
        }
        return kDone;
    }
    if (*profileDelete) {
        if (const std::string wrong = profiles.Delete(profileName); !wrong.empty()) {
            return Fail(kUsage, wrong);
        }
        return kDone;
    }
    if (*profileSave || *profileLoad) {
        if (const std::string wrong = ProfileStore::NameProblem(profileName); !wrong.empty()) {
            return Fail(kUsage, wrong);
        }
    }
    if (*profileLoad) {
        // A configuration that cannot be loaded sends nothing.
        SettingsRecord trial;
        ResetSettingsToDefaults(trial);
        if (const std::string wrong = profiles.Load(profileName, trial, ConnectionKind::None); !wrong.empty()) {
            return Fail(kUsage, wrong + "; nothing was written");
        }
    }
    if (*get && helpKeys) {
        PrintKeys();
        return kDone;
    }
    if (*get && !valuesOf.empty()) {
        if (const SettingKey* key = FindKey(valuesOf)) {
            for (const std::string& choice : KeyChoices(*key)) {
                std::cout << choice << "\n";
            }
        }
        return kDone;
    }

    // Everything that can be checked without the mouse is checked first: a bad key or
    // file sends nothing.
    std::vector<const SettingKey*> keys;
    for (const std::string& name : getKeys) {
        const SettingKey* key = FindKey(name);
        if (key == nullptr) {
            return Fail(kUsage, "no key \"" + name + "\" (kestrova-ctl get --help-keys lists them)");
        }
        keys.push_back(key);
    }
    if (keys.empty()) {
        for (const SettingKey& key : SettingKeys()) {
            keys.push_back(&key);
        }
    }
    std::vector<std::pair<const SettingKey*, std::string>> changes;
    for (const std::string& assignment : assignments) {
        const std::size_t equals = assignment.find('=');
        const SettingKey* key = equals == std::string::npos ? nullptr : FindKey(assignment.substr(0, equals));
        if (key == nullptr) {
            return Fail(kUsage, "\"" + assignment + "\" is not KEY=VALUE with a known key (see get --help-keys)");
        }
        // The value is tried before any device is opened; what depends on the mouse
        // (the cable's report rate, a button in SPDT mode) is checked once it is read.
        SettingsRecord trial;
        ResetSettingsToDefaults(trial);
        if (const std::string wrong = key->set(trial, assignment.substr(equals + 1), ConnectionKind::None);
            !wrong.empty()) {
            return Fail(kUsage, key->name + " " + wrong + " (" + key->allowed + ")");
        }
        changes.emplace_back(key, assignment.substr(equals + 1));
    }
    Backup backup;
    if (*importCommand) {
        std::string text;
        if (const std::string wrong = ReadBoundedFile(importPath, kLargestBackup, text); !wrong.empty()) {
            return Fail(kUsage, importPath + " " + wrong);
        }
        if (const std::string wrong = ParseBackup(text, backup); !wrong.empty()) {
            return Fail(kUsage, importPath + ": " + wrong + "; nothing was written");
        }
    }

    sim::EventScript events;
    if (!options.eventsPath.empty()) {
        if (options.scenario.empty()) {
            return Fail(kUsage, "--simulate-events plays on the simulated devices: give --simulate as well");
        }
        std::string text;
        if (const std::string wrong = ReadBoundedFile(options.eventsPath, kLargestEventsScript, text); !wrong.empty()) {
            return Fail(kUsage, options.eventsPath + " " + wrong);
        }
        events = sim::ParseEventScript(text);
        if (!events.error.empty()) {
            return Fail(kUsage, options.eventsPath + ": " + events.error);
        }
    }

    if (options.clock == "virtual" && options.scenario.empty()) {
        return Fail(kUsage, "--simulate-clock is for the simulated devices: give --simulate as well");
    }
    TestClock virtualClock;
    struct ClockScope {
        bool installed = false;
        ~ClockScope() {
            if (installed) {
                InstallClock(nullptr);
            }
        }
    } clockScope;
    if (options.clock == "virtual") {
        InstallClock(&virtualClock);
        clockScope.installed = true;
    }
    Link link;
    // The simulated devices stand on a simulated machine: this one's rule is not theirs.
    const std::string installedRule = options.scenario.empty() ? InstalledUdevRule() : options.simulatedUdevRule;
    if (!options.scenario.empty()) {
        link.simulated = std::make_unique<sim::SimulatedHid>();
        sim::ApplyScenario(*link.simulated, options.scenario);
        // Events at 0 play before the command; later ones while pair waits for the mouse.
        for (const sim::ScriptEvent& event : events.events) {
            if (event.atMs == 0) {
                sim::PlayEvent(*link.simulated, event);
            }
        }
        if (!options.statePath.empty()) {
            link.state = std::make_unique<SimulatedState>(*link.simulated, options.statePath);
        }
        link.backend = link.simulated.get();
    } else {
        // Two programs would interleave their exchanges with the mouse.
        InstanceLock lock;
        if (lock.Acquire() == InstanceLock::Outcome::HeldByAnother) {
            if (*status) {
                PrintLines({{"connection", "in use by kestrova-config"}}, options.json);
                return kNoDevice;
            }
            return Fail(kNoDevice, "kestrova-config is running and has the mouse: close it (kestrova-config --quit) first");
        }
        link.hardware = std::make_unique<HidapiBackend>();
        link.backend = link.hardware.get();
    }
    if (!options.logPath.empty()) {
        link.log = std::make_unique<HidLog>(options.logPath);
        if (!link.log->Valid()) {
            return Fail(kUsage, "cannot write the HID log \"" + options.logPath + "\": " + link.log->OpenError());
        }
        link.log->Truncate();
        link.log->SetFailureHandler([](const std::string& message) { std::cerr << "kestrova-ctl: " << message << "\n"; });
        link.logging = std::make_unique<LoggingBackend>(*link.backend, *link.log);
        link.backend = link.logging.get();
    }
    InstallBackend(link.backend);
    // One user of the mouse at a time, for the whole run.
    DeviceLock deviceLock;
    if (!deviceLock.TryAcquire(*link.backend)) {
        if (*status) {
            PrintLines({{"connection", "in use by another program"}}, options.json);
            return kNoDevice;
        }
        if (options.noWait) {
            return Fail(kNoDevice, "another program is using the mouse (kestrova-ctl, or kestrova-config)");
        }
        std::cerr << "kestrova-ctl: another program is using the mouse (kestrova-ctl, or kestrova-config: "
                     "kestrova-config --quit ends it); waiting for it to finish" << std::endl;
        while (!deviceLock.TryAcquire(*link.backend)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!deviceLock.Problem().empty()) {
        std::cerr << "kestrova-ctl: " << deviceLock.Problem()
                  << ": kestrova-config and other kestrova-ctl runs are not kept off the mouse meanwhile\n";
    }
    // Commands through the dongle take seconds: a terminal sees what is going on.
    Progress progress(::isatty(STDERR_FILENO) != 0 && !options.quiet);
    shownProgress = &progress;
    struct Forget {
        ~Forget() { shownProgress = nullptr; }
    } forget;

    if (*pair) {
        const auto playLater = [&link, &events](unsigned elapsedMs) {
            for (sim::ScriptEvent& event : events.events) {
                if (event.atMs > 0 && event.atMs <= elapsedMs && link.simulated) {
                    sim::PlayEvent(*link.simulated, event);
                    event.atMs = 0;  // played
                }
            }
        };
        progress.Step(1, 2, "putting the dongle into pairing mode");
        return Pair(link.session, pairTimeout, [&](unsigned elapsedMs) {
            progress.Step(2, 2, "waiting for a mouse to pair, " + std::to_string(pairTimeout - elapsedMs / 1000) + " s left");
            playLater(elapsedMs);
        });
    }

    if (*status) {
        progress.Step(1, 1, "reading the status");
        return Status(link.session, installedRule, options.json);
    }
    // Steps: connecting, then reading the configuration, then writing (set, import) or
    // the reset.
    const int steps = *reset ? 2 : (*set || *importCommand || *profileLoad) ? 3 : 2;
    progress.Step(1, steps, "connecting to the mouse");
    DeviceSession& session = link.session;
    const SettingsRecord& deviceSettings = session.deviceSettings;
    std::string problem;
    if (const int connected = Connect(session, installedRule, problem); connected != kDone) {
        return Fail(connected, problem);
    }
    if (*reset) {
        const unsigned resetWait = session.PrepareDeviceAction(kResetWaits);
        progress.Step(2, steps, "resetting the mouse");
        const CommandResult done = FactoryReset(session.link, resetWait);
        if (done != result::kDone) {
            return Fail(kNotTaken, AnswerLost(done) ? "the mouse did not confirm the factory reset"
                                                    : "the mouse refused the factory reset");
        }
        return kDone;
    }
    progress.Step(2, steps, "reading the configuration");
    if (const int read = ReadSettings(session, problem); read != kDone) {
        return Fail(read, problem);
    }
    if (*get) {
        PrintSettings(deviceSettings, keys, options.json);
        return kDone;
    }
    if (*exportCommand) {
        const std::string text = RecordToJson(deviceSettings);
        if (exportPath == "-") {
            Out() << text;
        } else if (const std::string wrong = WriteExport(exportPath, text); !wrong.empty()) {
            return Fail(kUsage, exportPath + ": cannot be written: " + wrong);
        }
        return kDone;
    }
    if (*profileSave) {
        bool replaced = false;
        if (const std::string wrong = profiles.Save(profileName, deviceSettings, &replaced); !wrong.empty()) {
            return Fail(kUsage, "\"" + profileName + "\" could not be saved: " + wrong);
        }
        Out() << (replaced ? "replaced \"" : "saved \"") << profileName << "\"\n";
        return kDone;
    }
    SettingsRecord wanted = deviceSettings;
    if (*profileLoad) {
        if (const std::string wrong = profiles.Load(profileName, wanted, session.connectionKind); !wrong.empty()) {
            return Fail(kUsage, wrong + "; nothing was written");
        }
    }
    if (*importCommand) {
        if (const std::string wrong = ApplyBackup(backup, wanted, session.connectionKind); !wrong.empty()) {
            return Fail(kUsage, importPath + ": " + wrong + "; nothing was written");
        }
    }
    for (const auto& [key, value] : changes) {
        if (const std::string wrong = key->set(wanted, value, session.connectionKind); !wrong.empty()) {
            return Fail(kUsage, key->name + " " + wrong + " (" + key->allowed + ")");
        }
    }
    progress.Step(3, steps, "writing the " + (DifferingWrites(wanted, deviceSettings).empty()
                                                  ? std::string("changes")
                                                  : DifferingWrites(wanted, deviceSettings) + " settings"));
    return WriteAndReport(session, wanted);
}

int Run(int argc, char** argv) {
    const int status = RunCommand(argc, argv);
    // Output that did not reach its reader is a failure, whatever the command did.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kestrova-ctl: the output could not be written (" << std::strerror(errno) << ")\n";
        return status == kDone ? kUsage : status;
    }
    return status;
}

}  // namespace kestrova::ctl

int main(int argc, char** argv) {
    return kestrova::ctl::Run(argc, argv);
}
