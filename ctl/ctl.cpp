// kestrova-ctl: the mouse from the command line, on the device layer alone. Exit
// status: 0 done, 1 usage or a bad value (nothing sent), 2 no device, no permission
// or the window holding it, 3 the device did not take a write.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <functional>
#include <thread>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "device/files/bounded_file.h"
#include "device/bus/bus_client.h"
#include "device/link/clock.h"
#include "device/session/device_context.h"
#include "device/files/device_lock.h"
#include "device/link/commands.h"
#include "device/session/device_actions.h"
#include "device/session/device_session.h"
#include "device/protocol/format_version.h"
#include "device/protocol/setting_rules.h"
#include "device/link/hid_log.h"
#include "device/files/instance_lock.h"
#include "device/files/focus_rules.h"
#include "device/files/profiles.h"
#include "device/files/record_json.h"
#include "device/sim/event_script.h"
#include "device/sim/simulated_hid.h"
#include "device/link/transport.h"
#include "device/files/udev_rule.h"
#include "device/session/client_flows.h"
#include "device/session/client_request.h"
#include "output.h"
#include "progress.h"
#include "device/protocol/setting_table.h"

namespace kestrova::ctl {

namespace {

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
    bool direct = false;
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
    // Declared in the order they are needed: the log outlives the backend that writes
    // it, the simulated devices outlive their kept state, and the session's link closes
    // first.
    // The clock the waits and the log's times go by; the same when it is virtual, on
    // which the simulated devices' reads pass their waits too.
    Clock* clock = nullptr;
    TestClock* virtualClock = nullptr;
    std::unique_ptr<HidLog> log;
    std::unique_ptr<DeviceContext> devices;
    std::unique_ptr<SimulatedState> state;
    DeviceSession session;

    ~Link() { session.link.Close(); }
};


const char* const kCommands[] = {"status", "get", "set", "export", "import", "reset", "pair", "profile", "rule"};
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

// "; did you mean "NAME"?" for the name nearest to a mistyped word, when one is near
// enough (two edits at most); empty otherwise.
template <typename Names, typename NameOf>
std::string DidYouMean(const std::string& word, const Names& names, NameOf nameOf) {
    std::string lower = word;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string nearest;
    std::size_t distance = 3;
    for (const auto& entry : names) {
        const std::string name = nameOf(entry);
        if (const std::size_t apart = EditDistance(lower, name); apart < distance) {
            distance = apart;
            nearest = name;
        }
    }
    return nearest.empty() ? std::string() : "; did you mean \"" + nearest + "\"?";
}

std::string DidYouMeanKey(const std::string& word) {
    return DidYouMean(word, SettingKeys(), [](const SettingKey& key) { return key.name; });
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
        return "unknown command \"" + word + "\"" + DidYouMean(word, kCommands, [](const char* c) { return std::string(c); }) +
               " (commands: status, get, set, export, import, reset, pair, profile, rule)";
    }
    return {};
}


// What the command line asks for, checked as far as it can be without the mouse: a bad
// key, value or file sends nothing.
struct Request {
    enum class Command { Status, Get, Set, Export, Import, Reset, Pair, ProfileSave, ProfileLoad };
    Options options;
    Command command = Command::Status;
    std::vector<const SettingKey*> keys;                             // get
    std::vector<std::pair<const SettingKey*, std::string>> changes;  // set
    std::string path;                                                // export, import
    Backup backup;                                                   // import
    std::string importText;                                          // import, as read
    std::string profileName;                                         // profile save, load
    unsigned pairTimeout = 30;
    bool follow = false;  // status
    StatusFormat format = StatusFormat::Lines;  // status --follow
    sim::EventScript events;
    // Where the udev rule is installed (the simulated machine's with --simulate).
    std::string installedRule;
};

// The commands that need no mouse.
int ListProfiles(const ProfileStore& profiles, bool kept) {
    if (kept) {
        for (const std::string& name : profiles.KeptNames()) {
            Out() << name << "\n";
        }
        return kDone;
    }
    const ProfileStore::Listing listing = profiles.List();
    for (const std::string& name : listing.names) {
        Out() << name << "\n";
    }
    for (const auto& [name, wrong] : listing.damaged) {
        std::cerr << "kestrova-ctl: the configuration \"" << name << "\" is damaged and left out: " << wrong << "\n";
    }
    return kDone;
}

// The rules that switch the configuration with the application in use.
struct RuleRequest {
    std::string application;
    std::string configuration;
};

// A rule that names a configuration no longer saved switches to nothing: the list says so.
int ListRules(const FocusRuleStore& store, const ProfileStore& profiles, bool json) {
    FocusRules rules;
    if (const std::string wrong = store.Load(rules); !wrong.empty()) {
        return Fail(kUsage, wrong);
    }
    const auto missing = [&](const std::string& name) { return !name.empty() && !profiles.Exists(name); };
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const FocusRule& rule : rules.rules) {
            list.push_back({{"application", rule.application},
                            {"configuration", rule.configuration},
                            {"saved", !missing(rule.configuration)}});
        }
        nlohmann::ordered_json out = {{"rules", list},
                                      {"default", rules.fallback},
                                      {"default-saved", !missing(rules.fallback)},
                                      {"paused", rules.paused}};
        Out() << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return kDone;
    }
    const auto named = [&](const std::string& name) {
        return name + (missing(name) ? "  (not saved: it switches to nothing)" : "");
    };
    for (const FocusRule& rule : rules.rules) {
        Out() << rule.application << " -> " << named(rule.configuration) << "\n";
    }
    if (!rules.fallback.empty()) {
        Out() << "otherwise -> " << named(rules.fallback) << "\n";
    }
    if (rules.rules.empty() && rules.fallback.empty()) {
        Out() << "no rules (kestrova-ctl rule add APPLICATION CONFIGURATION makes one)\n";
    }
    if (rules.paused) {
        Out() << "(switching is paused)\n";
    }
    return kDone;
}

// Adds or replaces the rule for an application, removes it, or names the default (an
// empty name: none); a configuration must be saved before a rule can name it. Loaded,
// changed and saved under the rules' lock: two programs' changes both count.
int ChangeRules(const FocusRuleStore& store, const ProfileStore& profiles, const RuleRequest& asked, bool add,
                bool fallback) {
    if ((add || fallback) && !asked.configuration.empty() && !profiles.Exists(asked.configuration)) {
        return Fail(kUsage, "no configuration is saved as \"" + asked.configuration + "\" (kestrova-ctl profile list)");
    }
    if (!fallback) {
        if (const std::string wrong = PatternProblem(asked.application); !wrong.empty()) {
            return Fail(kUsage, wrong);
        }
    }
    std::string said;
    bool unknown = false;
    const std::string wrong = store.Edit([&](FocusRules& rules) -> std::string {
        if (fallback) {
            rules.fallback = asked.configuration;
            said = asked.configuration.empty() ? "no default configuration" : "default \"" + asked.configuration + "\"";
        } else if (!add) {
            if (!RemoveRule(rules, asked.application)) {
                unknown = true;
                return "no rule for \"" + asked.application + "\" (kestrova-ctl rule list)";
            }
            said = "removed \"" + asked.application + "\"";
        } else {
            said = (SetRule(rules, {asked.application, asked.configuration}) ? "replaced \"" : "added \"") +
                   asked.application + "\"";
        }
        return {};
    });
    if (!wrong.empty()) {
        return Fail(kUsage, unknown ? wrong : "the rules could not be saved: " + wrong);
    }
    Out() << said << "\n";
    return kDone;
}

int PrintValuesOf(const std::string& keyName) {
    if (const SettingKey* key = FindKey(keyName)) {
        for (const std::string& choice : KeyChoices(*key)) {
            std::cout << choice << "\n";
        }
    }
    return kDone;
}

// The keys get prints: those named, or all.
int CheckKeys(const std::vector<std::string>& names, Request& request) {
    for (const std::string& name : names) {
        const SettingKey* key = FindKey(name);
        if (key == nullptr) {
            return Fail(kUsage, "no key \"" + name + "\"" + DidYouMeanKey(name) + " (kestrova-ctl get --help-keys lists them)");
        }
        request.keys.push_back(key);
    }
    if (request.keys.empty()) {
        for (const SettingKey& key : SettingKeys()) {
            request.keys.push_back(&key);
        }
    }
    return kDone;
}

int CheckAssignments(const std::vector<std::string>& assignments, Request& request) {
    for (const std::string& assignment : assignments) {
        const std::size_t equals = assignment.find('=');
        const SettingKey* key = equals == std::string::npos ? nullptr : FindKey(assignment.substr(0, equals));
        if (key == nullptr) {
            return Fail(kUsage, "\"" + assignment + "\" is not KEY=VALUE with a known key" +
                                    (equals == std::string::npos ? std::string() : DidYouMeanKey(assignment.substr(0, equals))) +
                                    " (see get --help-keys)");
        }
        // The value is tried before any device is opened; what depends on the mouse
        // (the cable's report rate, a button in SPDT mode) is checked once it is read.
        SettingsRecord trial;
        ResetSettingsToDefaults(trial);
        if (const std::string wrong = key->set(trial, assignment.substr(equals + 1), ConnectionKind::None);
            !wrong.empty()) {
            return Fail(kUsage, KeyProblem(*key, wrong));
        }
        request.changes.emplace_back(key, assignment.substr(equals + 1));
    }
    return kDone;
}

int ReadImport(Request& request) {
    std::string text;
    if (const std::string wrong = ReadBoundedFile(request.path, kLargestBackup, text); !wrong.empty()) {
        return Fail(kUsage, request.path + " " + wrong);
    }
    if (const std::string wrong = ParseBackup(text, request.backup); !wrong.empty()) {
        return Fail(kUsage, request.path + ": " + wrong + "; nothing was written");
    }
    request.importText = std::move(text);
    return kDone;
}

int CheckSimulationOptions(Request& request) {
    const Options& options = request.options;
    if (!options.eventsPath.empty()) {
        if (options.scenario.empty()) {
            return Fail(kUsage, "--simulate-events plays on the simulated devices: give --simulate as well");
        }
        std::string text;
        if (const std::string wrong = ReadBoundedFile(options.eventsPath, sim::kLargestEventsScript, text); !wrong.empty()) {
            return Fail(kUsage, options.eventsPath + " " + wrong);
        }
        request.events = sim::ParseEventScript(text);
        if (!request.events.error.empty()) {
            return Fail(kUsage, options.eventsPath + ": " + request.events.error);
        }
    }
    if (options.clock == "virtual" && options.scenario.empty()) {
        return Fail(kUsage, "--simulate-clock is for the simulated devices: give --simulate as well");
    }
    return kDone;
}

// Opens the simulated devices or the hardware, with the HID log, and takes the device
// lock. kDone when the mouse may be talked to; else the exit status, said.
int OpenDevices(const Request& request, Link& link, DeviceLock& deviceLock) {
    const Options& options = request.options;
    const bool status = request.command == Request::Command::Status;
    if (options.scenario.empty()) {
        // Two programs would interleave their exchanges with the mouse.
        InstanceLock lock;
        if (lock.Acquire() == InstanceLock::Outcome::HeldByAnother) {
            if (status) {
                PrintLines({{"connection", "in use by kestrova-config"}}, options.json);
                return kNoDevice;
            }
            return Fail(kNoDevice, "kestrova-config is running and has the mouse: close it (kestrova-config --quit) first");
        }
    }
    if (!options.logPath.empty()) {
        link.log = std::make_unique<HidLog>(options.logPath, *link.clock);
        if (!link.log->Valid()) {
            return Fail(kUsage, "cannot write the HID log \"" + options.logPath + "\": " + link.log->OpenError());
        }
        link.log->Truncate();
        link.log->SetFailureHandler([](const std::string& message) { std::cerr << "kestrova-ctl: " << message << "\n"; });
    }
    link.devices = DeviceContext::Build({options.scenario, link.log.get(), request.follow});
    if (sim::SimulatedHid* simulated = link.devices->Simulated()) {
        simulated->PassReadWaitsOn(link.virtualClock);
        // Events at 0 play before the command; later ones while pair waits for the mouse.
        for (const sim::ScriptEvent& event : request.events.events) {
            if (event.atMs == 0) {
                sim::PlayEvent(*simulated, event);
            }
        }
        if (!options.statePath.empty()) {
            link.state = std::make_unique<SimulatedState>(*simulated, options.statePath);
        }
    }
    HidBackend& backend = link.devices->Backend();
    link.session.Use(backend, *link.clock);
    // One user of the mouse at a time, for the whole run.
    if (!deviceLock.TryAcquire(backend)) {
        if (status) {
            PrintLines({{"connection", "in use by another program"}}, options.json);
            return kNoDevice;
        }
        if (options.noWait) {
            return Fail(kNoDevice, "another program is using the mouse (kestrova-ctl, or kestrova-config)");
        }
        std::cerr << "kestrova-ctl: another program is using the mouse (kestrova-ctl, or kestrova-config: "
                     "kestrova-config --quit ends it); waiting for it to finish" << std::endl;
        while (!deviceLock.TryAcquire(backend)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!deviceLock.Problem().empty()) {
        std::cerr << "kestrova-ctl: " << deviceLock.Problem()
                  << ": kestrova-config and other kestrova-ctl runs are not kept off the mouse meanwhile\n";
    }
    return kDone;
}

// The service's executable beside this one.
std::string ServiceBesideThis() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : BusClient::ServiceBeside(self);
}

// What each command asks of the owner of the mouse, in the same words whether the
// service answers it over the bus or kestrova-ctl runs the service's code itself.
ClientRequest AskedOf(const Request& request) {
    using Command = Request::Command;
    ClientRequest asked;
    switch (request.command) {
        case Command::Status: asked.kind = ClientRequest::Kind::Status; break;
        case Command::Get: asked.kind = ClientRequest::Kind::Get; break;
        case Command::Export: asked.kind = ClientRequest::Kind::Export; break;
        case Command::Reset: asked.kind = ClientRequest::Kind::Reset; break;
        case Command::Pair: asked.kind = ClientRequest::Kind::Pair; break;
        case Command::ProfileSave: asked.kind = ClientRequest::Kind::SaveConfiguration; break;
        case Command::Set: asked.kind = ClientRequest::Kind::Set; break;
        case Command::Import: asked.kind = ClientRequest::Kind::Import; break;
        case Command::ProfileLoad: asked.kind = ClientRequest::Kind::LoadConfiguration; break;
    }
    for (const SettingKey* key : request.keys) {
        asked.keys.push_back(key->name);
    }
    for (const auto& [key, value] : request.changes) {
        asked.changes.emplace_back(key->name, value);
    }
    asked.seconds = request.pairTimeout;
    asked.text = request.command == Command::Import ? request.importText : request.profileName;
    return asked;
}

// Prints what the command's answer says, as the command prints it, and returns its exit
// status.
int PrintAnswer(const Request& request, const ClientAnswer& answer) {
    using Command = Request::Command;
    const bool json = request.options.json;
    if (request.command == Command::Status && !answer.lines.empty()) {
        PrintLines(answer.lines, json);
        if (!answer.error.empty()) {
            return Fail(answer.status, answer.error);
        }
        const bool answering = answer.lines.size() > 1 && answer.lines[1].second == "answering";
        return answering ? kDone : kNoDevice;
    }
    if (answer.status != kDone) {
        const bool aboutTheFile = request.command == Command::Import && answer.status == kUsage;
        return Fail(answer.status, aboutTheFile ? request.path + ": " + answer.error : answer.error);
    }
    switch (request.command) {
        case Command::Status:
        case Command::Get:
            PrintLines(answer.lines, json);
            return kDone;
        case Command::Export:
            if (request.path == "-") {
                Out() << answer.text;
            } else if (const std::string wrong = WriteExport(request.path, answer.text); !wrong.empty()) {
                return Fail(kUsage, request.path + ": cannot be written: " + wrong);
            }
            return kDone;
        case Command::Reset:
            PrintKept(answer.kept, answer.keptProblem);
            return kDone;
        case Command::Pair:
            Out() << "paired\n";
            return kDone;
        case Command::ProfileSave:
            Out() << (answer.replaced ? "replaced \"" : "saved \"") << request.profileName << "\"\n";
            return kDone;
        case Command::Set:
        case Command::Import:
        case Command::ProfileLoad:
            break;
    }
    const int status = PrintWriteReport(answer.write);
    // A write the mouse took in part replaced settings too: the copy says where they are.
    if (status == kDone || !answer.kept.empty()) {
        PrintKept(answer.kept, answer.keptProblem);
    }
    return status;
}

// Whether whoever read the output (a status bar) has gone: a pipe whose reading end is
// closed shows an error on its writing end at once, long before the next write would.
bool OutputReaderGone() {
    pollfd output{STDOUT_FILENO, 0, 0};
    return ::poll(&output, 1, 0) > 0 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

// status --follow on devices of its own (simulated, logged, or --direct): kestrova-ctl
// follows the mouse itself, as the service does (its start-up, its readers, plugging),
// and prints the status at every change.
int FollowAlone(Request& request, Link& link) {
    DeviceSession& session = link.session;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<DeviceSession::ReaderReport> reports;
    std::deque<HotplugEvent> plugged;
    session.SetReportSink([&](DeviceSession::ReaderReport report) {
        const std::lock_guard lock(mutex);
        reports.push_back(std::move(report));
        arrived.notify_one();
    });
    HotplugSource* hotplug = link.devices->Hotplug();
    if (hotplug != nullptr) {
        hotplug->SetHandler([&](const HotplugEvent& event) {
            const std::lock_guard lock(mutex);
            plugged.push_back(event);
            arrived.notify_one();
        });
    }
    const auto started = std::chrono::steady_clock::now();
    std::string shown;
    const auto print = [&] {
        session.TakeChanges();
        int status = kDone;
        const DeviceState state = session.State();
        const std::string line = StatusLine(StatusLines(state, status), PropertiesOf(state, false, {}), request.format);
        if (line == shown) {
            return;
        }
        shown = line;
        Out() << line << std::endl;
    };
    session.StartUp();
    print();
    while (std::cout && !OutputReaderGone()) {
        const int descriptor = hotplug != nullptr ? hotplug->PollDescriptor() : -1;
        if (descriptor >= 0) {
            // Standard output too: the follower ends the moment its reader goes.
            pollfd ready[2] = {{descriptor, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
            if (::poll(ready, 2, 100) > 0 && (ready[0].revents & POLLIN) != 0) {
                hotplug->Dispatch();
            }
            if ((ready[1].revents & POLLNVAL) != 0) {
                break;  // no output to follow into
            }
        } else {
            std::unique_lock lock(mutex);
            arrived.wait_for(lock, std::chrono::milliseconds(100), [&] { return !reports.empty() || !plugged.empty(); });
        }
        // The simulated devices' events, at their times.
        const auto elapsed = static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
        for (sim::ScriptEvent& event : request.events.events) {
            if (event.atMs > 0 && event.atMs <= elapsed && link.devices->Simulated() != nullptr) {
                sim::PlayEvent(*link.devices->Simulated(), event);
                event.atMs = 0;  // played
            }
        }
        for (;;) {
            std::optional<DeviceSession::ReaderReport> report;
            std::optional<HotplugEvent> event;
            {
                const std::lock_guard lock(mutex);
                if (!plugged.empty()) {
                    event = plugged.front();
                    plugged.pop_front();
                } else if (!reports.empty()) {
                    report = std::move(reports.front());
                    reports.pop_front();
                }
            }
            if (event) {
                session.OnDeviceChange(*event);
            } else if (report) {
                session.OnReaderReport(*report);
            } else {
                break;
            }
            print();
        }
    }
    session.StopReaders();
    session.SetReportSink({});
    return kDone;
}

// Every command on devices of its own: the service's code for the command, run here.
int RunDirect(Request& request, Link& link, const ProfileStore& profiles, Progress& progress) {
    if (request.follow) {
        return FollowAlone(request, link);
    }
    ClientRun run;
    run.installedRule = request.installedRule;
    run.progress = [&progress](int step, int of, const std::string& what) { progress.Step(step, of, what); };
    const unsigned timeout = request.pairTimeout;
    run.inPairingMode = [] { Out() << "Hold LMB, RMB and MMB for 3 seconds" << std::endl; };
    run.duringPairing = [&](unsigned elapsedMs) {
        progress.Step(2, 2, "waiting for a mouse to pair, " + std::to_string(timeout - elapsedMs / 1000) + " s left");
        // Events after 0 play while the dongle waits for the mouse.
        for (sim::ScriptEvent& event : request.events.events) {
            if (event.atMs > 0 && event.atMs <= elapsedMs && link.devices->Simulated() != nullptr) {
                sim::PlayEvent(*link.devices->Simulated(), event);
                event.atMs = 0;  // played
            }
        }
    };
    return PrintAnswer(request, RunClientCommand(link.session, profiles, AskedOf(request), run));
}

// The status again at every change the owner announces, one line each, until interrupted
// or the reader of the output goes. When the owner ends (the service stopped, say), the
// mouse is told absent, the service is started again, and the follower follows on.
int FollowStatus(std::unique_ptr<BusClient> owner, StatusFormat format) {
    std::string shown;
    const auto print = [&](const TextLines& lines, const BusProperties& properties) {
        const std::string line = StatusLine(lines, properties, format);
        if (line != shown) {
            shown = line;
            Out() << line << std::endl;
        }
        return static_cast<bool>(std::cout);
    };
    // An owner that cannot be started is tried again, less often each time.
    constexpr auto kFirstRetry = std::chrono::milliseconds(500);
    constexpr auto kLongestRetry = std::chrono::seconds(30);
    auto retry = kFirstRetry;
    for (;;) {
        if (owner) {
            const bool stayed = owner->Follow([&](const BusProperties& properties) {
                const ClientAnswer answer = owner->Ask({ClientRequest::Kind::Status});
                if (answer.lines.empty()) {
                    return true;  // the owner went meanwhile: its end is followed below
                }
                retry = kFirstRetry;
                return print(answer.lines, properties);
            }, STDOUT_FILENO);
            if (stayed) {
                return kDone;
            }
        }
        BusProperties none;
        if (!print({{"connection", "none"}, {"problem", "no owner of the mouse: starting kestrova-service"}}, none)) {
            return kDone;
        }
        // Waits before the next try, ending within a moment when the reader goes.
        const auto until = std::chrono::steady_clock::now() + (owner ? std::chrono::milliseconds(0) : retry);
        while (std::chrono::steady_clock::now() < until) {
            if (OutputReaderGone()) {
                return kDone;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (OutputReaderGone()) {
            return kDone;
        }
        if (!owner) {
            retry = std::min<std::chrono::milliseconds>(retry * 2, kLongestRetry);
        }
        owner = BusClient::FindOrStartOwner(ServiceBesideThis());
    }
}

// The owner of the mouse (the service, or the window while it runs) answers every
// command; it is printed as the command prints it on devices of its own.
int RunThroughOwner(const Request& request, std::unique_ptr<BusClient> owner) {
    if (request.command == Request::Command::Status && request.follow) {
        return FollowStatus(std::move(owner), request.format);
    }
    if (request.command == Request::Command::Pair) {
        Out() << "Hold LMB, RMB and MMB for 3 seconds" << std::endl;
    }
    return PrintAnswer(request, owner->Ask(AskedOf(request)));
}
}  // namespace

int RunCommand(int argc, char** argv) {
    CLI::App app{"Configures the Kestrova wireless mouse and its 4K dongle from the command line.", "kestrova-ctl"};
    Request request;
    Options& options = request.options;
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
    app.add_flag("--direct", options.direct,
                 "Run the command here, on the devices, not through the owner of the mouse on the session bus (for debugging)");
    app.add_flag("--no-wait", options.noWait,
                 "End with status 2 at once when another program is using the mouse, instead of waiting");
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", "kestrova-ctl 1.03");

    CLI::App* status = app.add_subcommand("status", "Connection, firmware versions and battery");
    status->add_flag("--follow", request.follow,
                     "Print the status again at every change, one line each, until interrupted or the reader goes");
    std::string format;
    status->add_option("--format", format,
                       "With --follow: lines (the status on one line), json (as --json), waybar (waybar's "
                       "JSON), plain (the battery or the mouse's state alone)")
        ->check(CLI::IsMember({"lines", "json", "waybar", "plain"}));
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
    CLI::App* pair = app.add_subcommand("pair", "Put the dongle into pairing mode and wait for a mouse to pair");
    pair->add_option("--timeout", request.pairTimeout, "Seconds to wait for the mouse (default 30)")
        ->check(CLI::Range(1u, kLongestPairSeconds));

    CLI::App* profile = app.add_subcommand("profile", "Named configurations, kept for this user");
    profile->require_subcommand(1);
    CLI::App* profileList = profile->add_subcommand("list", "The names of the saved configurations");
    bool listKept = false;
    profileList->add_flag("--kept", listKept,
                          "The settings kept before the last ten changes that replaced them (reset, import, "
                          "profile load), newest first: profile load NAME undoes such a change");
    CLI::App* profileSave = profile->add_subcommand("save", "Save what the mouse holds under NAME");
    profileSave->add_option("NAME", request.profileName)->required();
    CLI::App* profileLoad = profile->add_subcommand("load", "Write the configuration saved as NAME to the mouse");
    profileLoad->add_option("NAME", request.profileName)->required();
    CLI::App* profileDelete = profile->add_subcommand("delete", "Forget the configuration saved as NAME");
    profileDelete->add_option("NAME", request.profileName)->required();

    CLI::App* rule = app.add_subcommand("rule", "Switch the configuration with the application in use");
    rule->require_subcommand(1);
    RuleRequest ruleAsked;
    CLI::App* ruleList = rule->add_subcommand("list", "The rules, the default configuration, and whether paused");
    CLI::App* ruleAdd = rule->add_subcommand(
        "add", "While APPLICATION (its id or WM_CLASS, * and ? allowed) has the focus, the mouse holds CONFIGURATION");
    ruleAdd->add_option("APPLICATION", ruleAsked.application)->required();
    ruleAdd->add_option("CONFIGURATION", ruleAsked.configuration)->required();
    CLI::App* ruleRemove = rule->add_subcommand("remove", "Remove the rule for APPLICATION");
    ruleRemove->add_option("APPLICATION", ruleAsked.application)->required();
    CLI::App* ruleDefault = rule->add_subcommand(
        "default", "What the mouse holds while no rule matches (no CONFIGURATION: it keeps what it holds)");
    ruleDefault->add_option("CONFIGURATION", ruleAsked.configuration);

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
    if (!format.empty() && !request.follow) {
        return Fail(kUsage, "--format is for status --follow");
    }
    request.format = format == "json" || (format.empty() && options.json) ? StatusFormat::Json
                     : format == "waybar"                                  ? StatusFormat::Waybar
                     : format == "plain"                                   ? StatusFormat::Plain
                                                                           : StatusFormat::Lines;
    if (listScenarios) {
        for (const std::string& scenario : scenarios) {
            std::cout << scenario << "\n";
        }
        return kDone;
    }
    if (app.get_subcommands().empty()) {
        return Fail(kUsage,
                    "a command is required: status, get, set, export, import, reset, pair, profile or rule (see --help)");
    }
    const ProfileStore profiles(ProfileStore::DefaultFolder());
    const FocusRuleStore focusRules(FocusRuleStore::DefaultPath());
    if (*ruleList) {
        return ListRules(focusRules, profiles, request.options.json);
    }
    if (*ruleAdd || *ruleRemove || *ruleDefault) {
        return ChangeRules(focusRules, profiles, ruleAsked, ruleAdd->parsed(), ruleDefault->parsed());
    }
    if (*profileList) {
        return ListProfiles(profiles, listKept);
    }
    if (*profileDelete) {
        const std::string wrong = profiles.Delete(request.profileName);
        if (!wrong.empty()) {
            return Fail(kUsage, wrong);
        }
        // A rule that named it now switches to nothing: that is worth a word.
        FocusRules rules;
        if (focusRules.Load(rules).empty()) {
            std::size_t naming = rules.fallback == request.profileName ? 1 : 0;
            for (const FocusRule& rule : rules.rules) {
                naming += rule.configuration == request.profileName ? 1 : 0;
            }
            if (naming > 0) {
                std::cerr << "kestrova-ctl: " << naming << (naming == 1 ? " rule names" : " rules name") << " \""
                          << request.profileName << "\", which is no longer saved: it switches to nothing "
                          << "(kestrova-ctl rule list)\n";
            }
        }
        return kDone;
    }
    if (*get && helpKeys) {
        PrintKeys();
        return kDone;
    }
    if (*get && !valuesOf.empty()) {
        return PrintValuesOf(valuesOf);
    }

    using Command = Request::Command;
    const std::pair<CLI::App*, Command> commands[] = {
        {status, Command::Status}, {get, Command::Get},         {set, Command::Set},
        {exportCommand, Command::Export}, {importCommand, Command::Import}, {reset, Command::Reset},
        {pair, Command::Pair},     {profileSave, Command::ProfileSave}, {profileLoad, Command::ProfileLoad}};
    for (const auto& [subcommand, command] : commands) {
        if (*subcommand) {
            request.command = command;
        }
    }
    request.path = request.command == Command::Export ? exportPath : importPath;
    // Everything that can be checked without the mouse is checked first.
    if (request.command == Command::ProfileSave || request.command == Command::ProfileLoad) {
        if (const std::string wrong = ProfileStore::NameProblem(request.profileName); !wrong.empty()) {
            return Fail(kUsage, wrong);
        }
    }
    if (request.command == Command::ProfileLoad) {
        // A configuration that cannot be loaded sends nothing.
        SettingsRecord trial;
        ResetSettingsToDefaults(trial);
        if (const std::string wrong = profiles.Load(request.profileName, trial, ConnectionKind::None); !wrong.empty()) {
            return Fail(kUsage, wrong + "; nothing was written");
        }
    }
    if (const int checked = CheckKeys(getKeys, request); checked != kDone) {
        return checked;
    }
    if (const int checked = CheckAssignments(assignments, request); checked != kDone) {
        return checked;
    }
    if (request.command == Command::Import) {
        if (const int read = ReadImport(request); read != kDone) {
            return read;
        }
    }
    if (const int checked = CheckSimulationOptions(request); checked != kDone) {
        return checked;
    }

    // The service (or the window, while it runs) owns the mouse: it answers, and nothing
    // waits for it; with none running, the service is started. A command for the
    // simulated devices, with a HID log or --direct runs the service's code here, on
    // devices of its own; so does one on a machine without a session bus.
    const bool ownDevices = !options.scenario.empty() || !options.logPath.empty() || options.direct;
    if (!ownDevices) {
        if (std::unique_ptr<BusClient> owner = BusClient::FindOrStartOwner(ServiceBesideThis())) {
            return RunThroughOwner(request, std::move(owner));
        }
    } else if (options.direct && BusClient::FindOwner()) {
        std::cerr << "kestrova-ctl: --direct: the mouse has an owner on the session bus (kestrova-service or "
                     "kestrova-config); talking to the mouse directly waits until it lets the mouse go (systemctl "
                     "--user stop kestrova-service, or kestrova-config --quit)\n";
    }

    TestClock virtualClock;
    // The simulated devices stand on a simulated machine: this one's rule is not theirs.
    request.installedRule = options.scenario.empty() ? InstalledUdevRule() : options.simulatedUdevRule;
    Link link;
    link.virtualClock = options.clock == "virtual" ? &virtualClock : nullptr;
    link.clock = link.virtualClock != nullptr ? static_cast<Clock*>(link.virtualClock) : &RealTime();
    DeviceLock deviceLock;
    if (const int opened = OpenDevices(request, link, deviceLock); opened != kDone) {
        return opened;
    }
    // Commands through the dongle take seconds: a terminal sees what is going on.
    Progress progress(::isatty(STDERR_FILENO) != 0 && !options.quiet, *link.clock);
    ShowProgressOn(&progress);
    struct Forget {
        ~Forget() { ShowProgressOn(nullptr); }
    } forget;
    return RunDirect(request, link, profiles, progress);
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
