// kestrova-ctl: the mouse from the command line, on the device layer alone. Exit
// status: 0 done, 1 usage or a bad value (nothing sent), 2 no device, no permission
// or the window holding it, 3 the device did not take a write.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "device/clock.h"
#include "device/commands.h"
#include "device/device_actions.h"
#include "device/format_version.h"
#include "device/hid_log.h"
#include "device/hidapi_backend.h"
#include "device/instance_lock.h"
#include "device/sim/event_script.h"
#include "device/sim/simulated_hid.h"
#include "device/transport.h"
#include "record_json.h"
#include "setting_keys.h"

namespace kestrova::ctl {

namespace {

enum Exit { kDone = 0, kUsage = 1, kNoDevice = 2, kNotTaken = 3 };

const char* const kRuleInstall =
    "install the udev rule: sudo install -m 644 /usr/lib/udev/rules.d/70-kestrova-config.rules "
    "/etc/udev/rules.d/ (from a source tree: resources/70-kestrova-config.rules), then "
    "sudo udevadm control --reload && sudo udevadm trigger --action=change --subsystem-match=hidraw";

int Fail(int status, const std::string& message) {
    std::cerr << "kestrova-ctl: " << message << "\n";
    return status;
}

struct Options {
    std::string scenario;
    std::string statePath;
    std::string eventsPath;
    std::string logPath;
    bool json = false;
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

    ~Link() {
        CloseDevice();
        InstallBackend(nullptr);
    }
};

// Connects to the mouse, wired or through the dongle; an exit status and message when
// there is none to talk to.
int Connect(std::string& problem) {
    if (DetectConnection() == ConnectionKind::None) {
        for (const auto& [productId, name] : {std::pair{kMouseProductId, "mouse"}, std::pair{kDongleProductId, "dongle"}}) {
            if (AccessDeniedAtLastDiscovery(productId)) {
                problem = std::string("the ") + name + " is plugged in, but this user may not open it: " + kRuleInstall;
                return kNoDevice;
            }
        }
        problem = "no mouse or dongle found";
        return kNoDevice;
    }
    if (connectionKind == ConnectionKind::Wireless) {
        DeviceInfoData info{};
        if (LinkCheckThenRecover() != result::kDone ||
            ReadDeviceInfo(wait::kDeviceInfoWireless, info) != result::kDone) {
            problem = "the dongle answers, but no mouse answers through it (asleep, or not paired: kestrova-ctl pair)";
            return kNoDevice;
        }
        if (DeviceInfoProductId(info) != kMouseProductId) {
            problem = "the mouse behind the dongle is not a Kestrova";
            return kNoDevice;
        }
    }
    return kDone;
}

// Reads the mouse's configuration into both records.
int ReadSettings(std::string& problem) {
    if (ReadConfiguration() != result::kDone) {
        problem = "the mouse did not answer with its configuration";
        return kNoDevice;
    }
    DecodeSettings(configBlock, deviceSettings);
    return kDone;
}

void PrintSettings(const SettingsRecord& record, const std::vector<const SettingKey*>& keys, bool json) {
    if (json) {
        std::cout << "{";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::cout << (i == 0 ? "\n" : ",\n") << "  \"" << keys[i]->name << "\": \"" << keys[i]->get(record) << "\"";
        }
        std::cout << "\n}\n";
        return;
    }
    for (const SettingKey* key : keys) {
        std::cout << key->name << " = " << key->get(record) << "\n";
    }
}

// Writes what differs, then tells what changed, or which write was not taken.
int WriteAndReport(const SettingsRecord& wanted) {
    const SettingsRecord before = deviceSettings;
    const unsigned writeWait = PrepareDeviceAction(kWriteWaits);
    const WriteOutcome outcome = WriteDifferences(wanted, deviceSettings, writeWait);
    if (outcome.uncertain) {
        // Whether it took is unknown: what the mouse holds says.
        std::string problem;
        if (ReadSettings(problem) != kDone) {
            return Fail(kNotTaken, "the mouse did not confirm the " + outcome.notTaken +
                                       " write and could not be read back: its settings are unknown");
        }
    }
    std::string changed;
    for (const SettingKey& key : SettingKeys()) {
        const std::string was = key.get(before);
        const std::string now = key.get(deviceSettings);
        if (was != now) {
            std::cout << key.name << " = " << now << " (was " << was << ")\n";
            changed += (changed.empty() ? "" : ", ") + key.name;
        }
    }
    if (const std::string missing = DifferingWrites(wanted, deviceSettings); !missing.empty()) {
        return Fail(kNotTaken, "the mouse did not take the " + missing + " write; saved: " +
                                   (changed.empty() ? "nothing" : changed));
    }
    return kDone;
}

std::string ReadAll(const std::string& path, bool& ok) {
    std::ostringstream text;
    if (path == "-") {
        text << std::cin.rdbuf();
        ok = true;
        return text.str();
    }
    std::ifstream file(path);
    ok = static_cast<bool>(file);
    text << file.rdbuf();
    return text.str();
}

void PrintKeys() {
    for (const SettingKey& key : SettingKeys()) {
        std::cout << key.name << "\n    " << key.allowed << "\n";
    }
}

}  // namespace

int Run(int argc, char** argv) {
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
    app.add_flag("--json", options.json, "Print settings and status as JSON");
    app.require_subcommand(1);
    app.set_version_flag("--version", "1.03");

    CLI::App* status = app.add_subcommand("status", "Connection, firmware versions and battery");
    std::vector<std::string> getKeys;
    bool helpKeys = false;
    CLI::App* get = app.add_subcommand("get", "The settings, one 'key = value' line each (all without KEY)");
    get->add_option("KEY", getKeys, "Settings to print");
    get->add_flag("--help-keys", helpKeys, "List every key with its values");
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
    CLI::App* pair = app.add_subcommand("pair", "Put the dongle into pairing mode");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kDone : kUsage;
    }
    if (*get && helpKeys) {
        PrintKeys();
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
        changes.emplace_back(key, assignment.substr(equals + 1));
    }
    SettingsRecord imported;
    if (*importCommand) {
        bool readable = false;
        const std::string text = ReadAll(importPath, readable);
        if (!readable) {
            return Fail(kUsage, importPath + ": cannot be read");
        }
        if (const std::string wrong = RecordFromJson(text, imported); !wrong.empty()) {
            return Fail(kUsage, importPath + ": " + wrong);
        }
    }

    sim::EventScript events;
    if (!options.eventsPath.empty()) {
        if (options.scenario.empty()) {
            return Fail(kUsage, "--simulate-events plays on the simulated devices: give --simulate as well");
        }
        bool readable = false;
        events = sim::ParseEventScript(ReadAll(options.eventsPath, readable));
        if (!readable || !events.error.empty()) {
            return Fail(kUsage, options.eventsPath + ": " + (readable ? events.error : std::string("cannot be read")));
        }
    }

    Link link;
    if (!options.scenario.empty()) {
        link.simulated = std::make_unique<sim::SimulatedHid>();
        sim::ApplyScenario(*link.simulated, options.scenario);
        for (const sim::ScriptEvent& event : events.events) {
            sim::PlayEvent(*link.simulated, event);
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
                std::cout << "connection = in use by kestrova-config\n";
                return kDone;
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
        link.logging = std::make_unique<LoggingBackend>(*link.backend, *link.log);
        link.backend = link.logging.get();
    }
    InstallBackend(link.backend);

    if (*pair) {
        if (!OpenDevice(kVendorId, kDongleProductId)) {
            return Fail(kNoDevice, "no dongle found");
        }
        if (LinkCheckThenRecover() != result::kDone || StartPairing() != result::kDone) {
            return Fail(kNotTaken, "the dongle did not go into pairing mode");
        }
        std::cout << "Hold LMB, RMB and MMB for 3 seconds\n";
        return kDone;
    }

    std::string problem;
    if (const int connected = Connect(problem); connected != kDone) {
        if (*status && connected == kNoDevice && problem == "no mouse or dongle found") {
            std::cout << "connection = none\n";
            return kDone;
        }
        return Fail(connected, problem);
    }
    if (*status) {
        const bool wired = connectionKind == ConnectionKind::Wired;
        DeviceInfoData mouse{};
        std::uint8_t level = 0;
        if (ReadDeviceInfo(wired ? wait::kDeviceInfoWired : wait::kDeviceInfoWireless, mouse) != result::kDone ||
            ReadBattery(wired ? wait::kBatteryWired : wait::kBatteryWireless, level) != result::kDone) {
            return Fail(kNoDevice, "the mouse did not answer");
        }
        std::string dongle = "none";
        DeviceInfoData dongleInfo{};
        if (OpenDevice(kVendorId, kDongleProductId) && LinkCheckThenRecover() == result::kDone &&
            ReadDongleInfo(dongleInfo) == result::kDone) {
            dongle = FormatVersion(DongleInfoFirmwareVersion(dongleInfo));
        }
        const std::string battery =
            wired && level < 100 ? "charging" : std::to_string(std::min<int>(level, 100)) + "%";
        const std::pair<const char*, std::string> lines[] = {{"connection", wired ? "wired" : "wireless"},
                                                             {"mouse-firmware", FormatVersion(DeviceInfoFirmwareVersion(mouse))},
                                                             {"dongle-firmware", dongle},
                                                             {"battery", battery}};
        for (std::size_t i = 0; i < std::size(lines); ++i) {
            if (options.json) {
                std::cout << (i == 0 ? "{\n" : ",\n") << "  \"" << lines[i].first << "\": \"" << lines[i].second << "\"";
            } else {
                std::cout << lines[i].first << " = " << lines[i].second << "\n";
            }
        }
        if (options.json) {
            std::cout << "\n}\n";
        }
        return kDone;
    }
    if (*reset) {
        const unsigned resetWait = PrepareDeviceAction(kResetWaits);
        const CommandResult done = FactoryReset(resetWait);
        if (done != result::kDone) {
            return Fail(kNotTaken, AnswerLost(done) ? "the mouse did not confirm the factory reset"
                                                    : "the mouse refused the factory reset");
        }
        return kDone;
    }
    if (const int read = ReadSettings(problem); read != kDone) {
        return Fail(read, problem);
    }
    if (*get) {
        PrintSettings(deviceSettings, keys, options.json);
        return kDone;
    }
    if (*exportCommand) {
        const std::string text = RecordToJson(deviceSettings);
        if (exportPath == "-") {
            std::cout << text;
        } else if (!(std::ofstream(exportPath) << text)) {
            return Fail(kUsage, exportPath + ": cannot be written");
        }
        return kDone;
    }
    SettingsRecord wanted = deviceSettings;
    if (*importCommand) {
        // The bytes no write carries stay as the mouse holds them.
        imported.headerByte = wanted.headerByte;
        imported.reservedBlock = wanted.reservedBlock;
        if (connectionKind == ConnectionKind::Wired && imported.pollingRate != wanted.pollingRate &&
            imported.pollingRate != 0x08) {
            return Fail(kUsage, importPath + ": report-rate " + FindKey("report-rate")->get(imported) +
                                    " can only be set through the dongle: on the cable it is 1000");
        }
        wanted = imported;
    }
    for (const auto& [key, value] : changes) {
        if (const std::string wrong = key->set(wanted, value, connectionKind); !wrong.empty()) {
            return Fail(kUsage, key->name + " " + wrong);
        }
    }
    return WriteAndReport(wanted);
}

}  // namespace kestrova::ctl

int main(int argc, char** argv) {
    return kestrova::ctl::Run(argc, argv);
}
