/*
 * Carries a client request from its check to its answer. RunClientCommand refuses what
 * CheckClientRequest finds wrong, answers the kinds that need no settings, and has Prepare make
 * the mouse ready before a reset, a read, a save or a write. `run.followed` splits the path: a
 * followed session relies on its own state and flows, while a direct run connects and reads first,
 * so that session.deviceSettings is current when it is used. Where settings are replaced, a
 * KeptCopy passes from the keeping through the change to ForgetIfUnchanged, and ends in the
 * answer's `kept` and `keptProblem`.
 */
#include "device/session/client_flows.h"

#include "device/files/profiles.h"
#include "device/files/record_json.h"
#include "device/protocol/setting_table.h"
#include "device/session/device_session.h"

namespace kestrova {

namespace {

using Kind = ClientRequest::Kind;

void Step(const ClientRun& run, int step, int of, const std::string& what) {
    // `progress` is empty unless the caller sets it, and calling an empty std::function throws.
    if (run.progress) {
        run.progress(step, of, what);
    }
}

// The kinds that end in Write(): Prepare counts three steps for them instead of two, and Write
// shows the third.
bool Writes(Kind kind) {
    return kind == Kind::Set || kind == Kind::Import || kind == Kind::LoadConfiguration;
}

// Settings read from the mouse, and nothing else, are worth keeping.
void KeepHeld(DeviceSession& session, const ProfileStore& profiles, KeptCopy& copy, bool followed) {
    // A direct run comes here with its settings just read, so only a followed session has to be
    // asked whether it knows them. If it does not, `copy` stays as it came and nothing is kept.
    if (!followed || NoSettingsProblem(session.State()).empty()) {
        KeepBefore(session.deviceSettings, profiles, copy);
    }
}

ClientAnswer Reset(DeviceSession& session, const ProfileStore& profiles, const ClientRun& run) {
    KeptCopy copy;
    copy.change = kBeforeFactoryReset;
    ClientAnswer answer;
    if (run.followed) {
        // Kept before the reset, because deviceSettings may hold the factory values afterwards.
        KeepHeld(session, profiles, copy, true);
        const std::optional<CommandResult> reset = session.ResetToFactory();
        // The copy can be compared with deviceSettings only while these are known to match the
        // mouse. When they are unknown the copy stays, since the reset may have gone through. This
        // comes before the failure returns below, so that a reset that changed nothing leaves no
        // needless copy.
        if (!session.State().settingsUnknown) {
            ForgetIfUnchanged(profiles, copy, session.deviceSettings);
        }
        // No result at all means there was no device to ask; a result other than kDone is a reset
        // that was tried and failed.
        if (!reset) {
            return FailedAnswer(kClientNoDevice, "no mouse or dongle found");
        }
        if (*reset != result::kDone) {
            return FailedReset(session, *reset);
        }
    } else {
        // The settings are read first and kept, so that the reset can be undone.
        Step(run, 2, 3, "reading the configuration");
        if (const ClientAnswer read = ReadSettingsForClient(session); read.status == kClientDone) {
            KeepBefore(session.deviceSettings, profiles, copy);
        } else {
            // A failed read does not stop the reset. The reason travels in `keptProblem`, so the
            // answer can be a success and still say that there is no way back.
            copy.problem = "the settings before could not be read (" + read.error + "), so none were kept";
        }
        Step(run, 3, 3, "resetting the mouse");
        const ClientAnswer reset = ResetForClient(session);
        if (reset.status != kClientDone) {
            if (!reset.write.settingsUnknown) {
                ForgetIfUnchanged(profiles, copy, session.deviceSettings);
            }
            return reset;
        }
    }
    answer.kept = copy.kept;
    answer.keptProblem = copy.problem;
    return answer;
}

// set, import and load: what the mouse should hold, under the rules of the connection in
// use, from what it holds; then written. What they replace is kept first, and goes again
// when the write changed nothing.
ClientAnswer Write(DeviceSession& session, const ProfileStore& profiles, const ClientRequest& request,
                   const ClientRun& run) {
    // Starts from what the mouse holds, so that fields the request does not name stay equal and
    // cause no write. Each refusal below returns before anything is sent.
    SettingsRecord wanted = session.deviceSettings;
    if (request.kind == Kind::LoadConfiguration) {
        if (const std::string wrong = profiles.Load(request.text, wanted, session.connectionKind); !wrong.empty()) {
            return FailedAnswer(kClientUsage, wrong + "; nothing was written");
        }
    }
    if (request.kind == Kind::Import) {
        Backup backup;
        // Parsed a second time: CheckClientRequest parses the backup too, but hands back only an
        // answer and drops the result.
        std::string wrong = ParseBackup(request.text, backup);
        if (wrong.empty()) {
            wrong = ApplyBackup(backup, wanted, session.connectionKind);
        }
        if (!wrong.empty()) {
            return FailedAnswer(kClientUsage, wrong + "; nothing was written");
        }
    }
    KeyValues changes;
    for (const auto& [name, value] : request.changes) {
        // FindKey gives null for an unknown name; CheckClientRequest has already refused those, so
        // each pointer here is a real key.
        changes.emplace_back(FindKey(name), value);
    }
    if (const SetProblem wrong = SetValues(wanted, changes, session.connectionKind, SetScope::Keys); wrong.key) {
        return FailedAnswer(kClientUsage, KeyProblem(*wrong.key, wrong.text));
    }
    // Worked out before the write, which may bring deviceSettings up to date and so hide the
    // difference. If sensor and button fields differ this is "sensor, button", and the step reads
    // "writing the sensor, button settings"; if it is empty the step reads "writing the changes".
    const std::string writes = DifferingWrites(wanted, session.deviceSettings);
    KeptCopy copy;
    // A Set keeps no copy. An import or a load keeps one only if it would change something, so
    // that loading what the mouse already holds adds no configuration.
    if (request.kind != Kind::Set && SettingsDiffer(wanted, session.deviceSettings)) {
        copy.change = request.kind == Kind::Import ? std::string(kBeforeImport) : BeforeLoading(request.text);
        KeepHeld(session, profiles, copy, run.followed);
    }
    Step(run, 3, 3, "writing the " + (writes.empty() ? std::string("changes") : writes + " settings"));
    ClientAnswer written;
    // The status stays kClientDone whatever comes of this; how the write went is told by
    // `written.write`.
    written.write = run.followed ? session.WriteForClient(wanted) : WriteWanted(session, wanted);
    if (!written.write.settingsUnknown) {
        ForgetIfUnchanged(profiles, copy, session.deviceSettings);
    }
    written.kept = copy.kept;
    written.keptProblem = copy.problem;
    return written;
}

// What a command that reads or changes the settings needs first: a mouse that answers
// with its configuration.
ClientAnswer Prepare(DeviceSession& session, const ClientRequest& request, const ClientRun& run) {
    // A followed session is judged by its state alone, with no exchange with the mouse.
    if (run.followed) {
        const std::string problem = NoSettingsProblem(session.State());
        return problem.empty() ? ClientAnswer{} : FailedAnswer(kClientNoDevice, problem);
    }
    // A Get shows 1 of 2 and 2 of 2; a Set shows 1 of 3 and 2 of 3 here, then 3 of 3 from Write.
    const int steps = Writes(request.kind) ? 3 : 2;
    Step(run, 1, steps, "connecting to the mouse");
    if (ClientAnswer connected = ConnectForClient(session, run.installedRule); connected.status != kClientDone) {
        return connected;
    }
    // Reset reads the configuration itself, because there a failed read must not end the command
    // as it would here.
    if (request.kind == Kind::Reset) {
        return {};
    }
    Step(run, 2, steps, "reading the configuration");
    return ReadSettingsForClient(session);
}

}  // namespace

TextLines SettingLines(const SettingsRecord& record, const std::vector<std::string>& keys) {
    TextLines lines;
    if (keys.empty()) {
        for (const SettingKey& key : SettingKeys()) {
            lines.emplace_back(key.name, key.get(record));
        }
    }
    // In the order asked.
    for (const std::string& name : keys) {
        // The result of FindKey is used untested, so the names must have passed CheckClientRequest
        // or be known keys otherwise.
        lines.emplace_back(name, FindKey(name)->get(record));
    }
    return lines;
}

TextLines ConfigurationLines(const ProfileStore& profiles) {
    TextLines lines;
    const ProfileStore::Listing listing = profiles.List();
    // Readable configurations come first with an empty second part, then the damaged ones with the
    // reason. An empty second part is what marks a name as readable.
    for (const std::string& name : listing.names) {
        lines.emplace_back(name, std::string());
    }
    for (const auto& [name, wrong] : listing.damaged) {
        lines.emplace_back(name, wrong);
    }
    return lines;
}

// Stops at the first problem and returns a default answer, whose status is kClientDone, when there
// is none. The code behind it relies on this check: Write and SettingLines look keys up without
// testing for null.
ClientAnswer CheckClientRequest(const ClientRequest& request) {
    for (const std::string& name : request.keys) {
        if (FindKey(name) == nullptr) {
            return FailedAnswer(kClientUsage, "no key \"" + name + "\"");
        }
    }
    for (const auto& [name, value] : request.changes) {
        if (FindKey(name) == nullptr) {
            return FailedAnswer(kClientUsage, "no key \"" + name + "\" in \"" + name + "=" + value + "\"");
        }
    }
    if (request.kind == Kind::Import) {
        // The size is tested before parsing, so that an oversized text is refused without being
        // parsed.
        if (request.text.size() > kLargestBackup) {
            return FailedAnswer(kClientUsage, "the backup is too large; nothing was written");
        }
        Backup backup;
        if (const std::string wrong = ParseBackup(request.text, backup); !wrong.empty()) {
            return FailedAnswer(kClientUsage, wrong + "; nothing was written");
        }
    }
    if (request.kind == Kind::SaveConfiguration || request.kind == Kind::LoadConfiguration) {
        // Judges the name alone, without a store: whether a configuration of that name exists
        // comes out later, when it is loaded.
        if (const std::string wrong = ProfileStore::NameProblem(request.text); !wrong.empty()) {
            return FailedAnswer(kClientUsage, wrong);
        }
    }
    // Both ends are allowed: 1 and kLongestPairSeconds pass, 0 is refused.
    if (request.kind == Kind::Pair && (request.seconds < 1 || request.seconds > kLongestPairSeconds)) {
        return FailedAnswer(kClientUsage, "a pairing waits 1 to " + std::to_string(kLongestPairSeconds) + " seconds");
    }
    return {};
}

ClientAnswer RunClientCommand(DeviceSession& session, const ProfileStore& profiles, const ClientRequest& request,
                              const ClientRun& run) {
    // Run here as well, so that a caller who skipped the check cannot bring an unknown key to the
    // lookups further on.
    if (ClientAnswer wrong = CheckClientRequest(request); wrong.status != kClientDone) {
        return wrong;
    }
    switch (request.kind) {
        case Kind::Focus:
        case Kind::HoldSwitching:
        case Kind::PauseSwitching:
        case Kind::WindowFlow:
            return {};  // the owner's own, never a command
        case Kind::Status: {
            if (!run.followed) {
                Step(run, 1, 1, "reading the status");
                return ReadStatusForClient(session, run.installedRule);
            }
            // What the session knows, with no exchange with the mouse.
            ClientAnswer status;
            int exit = kClientDone;
            status.lines = StatusLines(session.State(), exit);
            return status;
        }
        case Kind::Pair:
            if (run.followed) {
                return FailedAnswer(kClientUsage, "a followed session pairs through its owner");
            }
            Step(run, 1, 2, "putting the dongle into pairing mode");
            // Callbacks that were not set are replaced by ones that do nothing, so PairForClient
            // gets something it can call in either case.
            return PairForClient(session, request.seconds, run.inPairingMode ? run.inPairingMode : [] {},
                                 run.duringPairing ? run.duringPairing : [](unsigned) {});
        case Kind::ListConfigurations: {
            ClientAnswer list;
            list.lines = ConfigurationLines(profiles);
            return list;
        }
        case Kind::DeleteConfiguration: {
            const std::string wrong = profiles.Delete(request.text);
            return wrong.empty() ? ClientAnswer{} : FailedAnswer(kClientUsage, wrong);
        }
        default:
            break;
    }
    // From here on the command needs the mouse. Once this succeeds, deviceSettings can be used for
    // every kind left except a direct Reset, which does its own reading.
    if (ClientAnswer ready = Prepare(session, request, run); ready.status != kClientDone) {
        return ready;
    }
    switch (request.kind) {
        case Kind::Reset:
            return Reset(session, profiles, run);
        case Kind::Get: {
            ClientAnswer read;
            read.lines = SettingLines(session.deviceSettings, request.keys);
            return read;
        }
        case Kind::Export: {
            ClientAnswer read;
            read.text = RecordToJson(session.deviceSettings);
            return read;
        }
        case Kind::SaveConfiguration: {
            ClientAnswer saved;
            // Save reports through `saved.replaced` whether the name was already taken, so the
            // answer can tell a new configuration from an overwritten one.
            if (const std::string wrong = profiles.Save(request.text, session.deviceSettings, &saved.replaced);
                !wrong.empty()) {
                return FailedAnswer(kClientUsage, "\"" + request.text + "\" could not be saved: " + wrong);
            }
            return saved;
        }
        // Set, Import and LoadConfiguration; the other kinds have returned by now. A kind added to
        // the enum without a case of its own would end up here and be written.
        default:
            return Write(session, profiles, request, run);
    }
}

}  // namespace kestrova
