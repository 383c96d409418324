#include "bus_owner.h"

#include <filesystem>

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "device/protocol/command_table.h"
#include "device/session/client_flows.h"
#include "device/session/device_actions.h"
#include "device/session/device_session.h"
#include "device/files/record_json.h"
#include "device/protocol/setting_table.h"
#include "clock_timer.h"
#include "main_window.h"

namespace kestrova {

BusOwner::BusOwner(MainWindow& window, const std::string& address, SimulationHandler simulation)
    : window_(window), address_(address), simulation_(std::move(simulation)) {
    Serve();
    window_.SetStateSink([this](const DeviceState& state) { PublishState(state); });
    // Another program holds the name (a window of an older start that is closing, say):
    // the bus is tried again as soon as it lets go, and every two seconds besides.
    if (!Serving()) {
        auto* retry = new QTimer(this);
        retry->setInterval(kServeRetryMs);
        const auto again = [this, retry] {
            if (Serving()) {
                return;
            }
            Serve();
            if (Serving()) {
                retry->deleteLater();
                nameFreed_.reset();
                Publish();
            }
        };
        connect(retry, &QTimer::timeout, this, again);
        nameFreed_ = std::make_unique<NameFreedWatch>(
            [this, again] { QMetaObject::invokeMethod(this, again, Qt::QueuedConnection); }, address_);
        retry->start();
        // The name may have been let go before the watch began.
        QMetaObject::invokeMethod(this, again, Qt::QueuedConnection);
    }
    connect(&window_, &MainWindow::flowsChanged, this, [this] {
        Publish();
        CheckPairing();
        if (window_.StartUpOver()) {
            for (const std::function<void()>& read : std::exchange(afterStartUp_, {})) {
                read();
            }
        }
    });
    connect(&window_, &MainWindow::configurationsChanged, this, &BusOwner::Publish);
    folderWatcher_ = new QFileSystemWatcher(this);
    connect(folderWatcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        WatchConfigurations();
        Publish();
    });
    WatchConfigurations();
    Publish();
}

BusOwner::~BusOwner() {
    window_.SetStateSink({});
    // A client still waiting for a mouse to pair hears why it will not, while the bus's
    // thread can still send it; then that thread ends, and nothing calls in any more.
    std::deque<PairWait> waits;
    waits.swap(pairWaits_);
    for (PairWait& wait : waits) {
        wait.answer(FailedAnswer(kClientNoDevice, "kestrova-config is closing"));
    }
    service_.reset();
}

void BusOwner::Serve() {
    const std::lock_guard lock(publishing_);
    // Calls come on the bus's thread; they are handled on the window's, in order.
    service_ = std::make_unique<BusService>(
        [this](ClientRequest request, std::function<void(ClientAnswer)> answer) {
            toWindow_.Post([this, request = std::move(request), answer = std::move(answer)] { Handle(request, answer); });
        },
        address_, NameHolder::Window, std::function<void(NameEvent)>(), simulation_);
}

void BusOwner::WatchConfigurations() {
    // The configurations' folder and the rules' (each, until it exists, the nearest folder
    // above it).
    QStringList folders;
    for (const std::string& path : {window_.Profiles().Folder(), std::filesystem::path(window_.RulesPath()).parent_path().string()}) {
        QString folder = QDir::cleanPath(QDir(QString::fromStdString(path)).absolutePath());
        while (!QFileInfo(folder).isDir() && folder.lastIndexOf(u'/') > 0) {
            folder.truncate(folder.lastIndexOf(u'/'));
        }
        if (!folders.contains(folder)) {
            folders << folder;
        }
    }
    QStringList watched = folderWatcher_->directories();
    watched.sort();
    folders.sort();
    if (watched == folders) {
        return;
    }
    if (!watched.isEmpty()) {
        folderWatcher_->removePaths(watched);
    }
    folderWatcher_->addPaths(folders);
}

void BusOwner::Publish() {
    std::vector<std::string> names = window_.Configurations().names;
    const std::lock_guard lock(publishing_);
    // The device's part comes from the worker as each flow ends (the window shows it later,
    // and not under a prompt); until the first, from what the window shows.
    if (!stateFromWorker_) {
        published_ = PropertiesOf(window_.State(), false, {});
    }
    published_.busy = window_.Working();
    published_.pairing = !pairWaits_.empty();
    published_.configurations = std::move(names);
    FocusRules rules;
    if (FocusRuleStore(window_.RulesPath()).Load(rules).empty()) {
        ShowRules(published_, rules);
    }
    service_->Publish(published_);
}

void BusOwner::PublishState(const DeviceState& state) {
    const std::lock_guard lock(publishing_);
    stateFromWorker_ = true;
    BusProperties now = PropertiesOf(state, published_.busy, std::move(published_.configurations));
    now.pairing = published_.pairing;
    now.rules = std::move(published_.rules);
    now.defaultConfiguration = std::move(published_.defaultConfiguration);
    now.switchingPaused = published_.switchingPaused;
    published_ = std::move(now);
    service_->Publish(published_);
}

void BusOwner::Handle(const ClientRequest& request, const Answer& answer) {
    using Kind = ClientRequest::Kind;
    const DeviceState& state = window_.State();
    const ProfileStore& profiles = window_.Profiles();
    switch (request.kind) {
        case Kind::Focus:
            window_.FollowFocus(request.text, request.executable);
            answer({});
            return;
        case Kind::HoldSwitching:
            answer({});
            return;
        case Kind::PauseSwitching:
            // As the tray's switch does; the window tells why when the rules stay as they were.
            window_.SetSwitchingPaused(request.hold);
            answer(window_.SwitchingPaused() == request.hold
                       ? ClientAnswer{}
                       : FailedAnswer(kClientUsage, request.hold ? "switching could not be paused"
                                                                 : "switching could not be resumed"));
            return;
        case Kind::WindowFlow:
            // Another window is no client of this one: it waits for the service.
            answer(FailedAnswer(kClientNoDevice, "kestrova-config has the mouse now"));
            return;
        case Kind::Status: {
            if (!window_.StartUpOver()) {
                afterStartUp_.push_back([this, request, answer] { Handle(request, answer); });
                return;
            }
            ClientAnswer status;
            int exit = kClientDone;
            status.lines = StatusLines(state, exit);
            answer(status);
            return;
        }
        case Kind::Get:
        case Kind::Export: {
            // Right after start-up nothing is known yet: the read waits for the first
            // exchange rather than answering "no mouse".
            if (!window_.StartUpOver()) {
                afterStartUp_.push_back([this, request, answer] { Handle(request, answer); });
                return;
            }
            // A key that does not exist is the caller's mistake, mouse or none.
            if (ClientAnswer wrong = CheckClientRequest(request); wrong.status != kClientDone) {
                answer(wrong);
                return;
            }
            // What the mouse holds is known without asking it again.
            if (const std::string problem = NoSettingsProblem(state); !problem.empty()) {
                answer(FailedAnswer(kClientNoDevice, problem));
                return;
            }
            ClientAnswer read;
            if (request.kind == Kind::Export) {
                read.text = RecordToJson(state.deviceSettings);
            } else {
                read.lines = SettingLines(state.deviceSettings, request.keys);
            }
            answer(read);
            return;
        }
        case Kind::Set:
        case Kind::Import:
        case Kind::LoadConfiguration:
            Write(request, answer);
            return;
        case Kind::Reset: {
            if (const std::string full = QueueFull(); !full.empty()) {
                answer(FailedAnswer(kClientNoDevice, full));
                return;
            }
            auto keeping = std::make_shared<MainWindow::Keeping>();
            auto done = std::make_shared<ClientAnswer>();
            keeping->change = kBeforeFactoryReset;
            window_.RunClientFlow(
                [done, keeping, profiles = window_.Profiles()](DeviceSession& session) {
                    KeepBeforeChange(session, profiles, *keeping);
                    const std::optional<CommandResult> reset = session.ResetToFactory();
                    keeping->done = reset == result::kDone;
                    AfterChange(session, profiles, *keeping);
                    if (!reset) {
                        *done = FailedAnswer(kClientNoDevice, "no mouse or dongle found");
                    } else if (*reset != result::kDone) {
                        *done = FailedReset(session, *reset);
                    } else {
                        done->kept = keeping->kept;
                    }
                },
                [this, keeping, done, answer] {
                    window_.OfferUndo(*keeping);
                    Finish(*done, done->status == kClientNoDevice, answer);
                },
                CallOf(request, answer));
            return;
        }
        case Kind::Pair:
            Pair(request, answer);
            return;
        case Kind::ListConfigurations: {
            ClientAnswer list;
            list.lines = ConfigurationLines(profiles);
            answer(list);
            return;
        }
        case Kind::SaveConfiguration: {
            if (ClientAnswer wrong = CheckClientRequest(request); wrong.status != kClientDone) {
                answer(wrong);
                return;
            }
            if (const std::string problem = NoMouseProblem(state); !problem.empty()) {
                answer(FailedAnswer(kClientNoDevice, problem));
                return;
            }
            ClientAnswer saved;
            if (const std::string wrong = profiles.Save(request.text, state.deviceSettings, &saved.replaced); !wrong.empty()) {
                answer(FailedAnswer(kClientUsage, "\"" + request.text + "\" could not be saved: " + wrong));
                return;
            }
            answer(saved);
            Publish();
            return;
        }
        case Kind::DeleteConfiguration: {
            const std::string wrong = profiles.Delete(request.text);
            answer(wrong.empty() ? ClientAnswer{} : FailedAnswer(kClientUsage, wrong));
            Publish();
            return;
        }
    }
}

void BusOwner::Write(const ClientRequest& request, const Answer& answer) {
    using Kind = ClientRequest::Kind;
    // What can be checked without the mouse is checked first: nothing is sent then.
    if (ClientAnswer wrong = CheckClientRequest(request); wrong.status != kClientDone) {
        answer(wrong);
        return;
    }
    Backup backup;
    if (request.kind == Kind::Import) {
        ParseBackup(request.text, backup);
    }
    if (const std::string full = QueueFull(); !full.empty()) {
        answer(FailedAnswer(kClientNoDevice, full));
        return;
    }
    auto keeping = std::make_shared<MainWindow::Keeping>();
    // Answered once the window shows what the flow did: a read that follows the answer
    // finds what was written.
    auto done = std::make_shared<ClientAnswer>();
    const auto answerLater = [done](ClientAnswer given) { *done = std::move(given); };
    window_.RunClientFlow([answer = answerLater, request, backup, keeping, profiles = window_.Profiles()](DeviceSession& session) {
        if (const std::string problem = NoSettingsProblem(session.State()); !problem.empty()) {
            answer(FailedAnswer(kClientNoDevice, problem));
            return;
        }
        // Under the rules of the connection in use, from what the mouse holds.
        SettingsRecord wanted = session.deviceSettings;
        if (request.kind == Kind::LoadConfiguration) {
            if (const std::string wrong = profiles.Load(request.text, wanted, session.connectionKind); !wrong.empty()) {
                answer(FailedAnswer(kClientUsage, wrong + "; nothing was written"));
                return;
            }
        }
        if (request.kind == Kind::Import) {
            if (const std::string wrong = ApplyBackup(backup, wanted, session.connectionKind); !wrong.empty()) {
                answer(FailedAnswer(kClientUsage, wrong + "; nothing was written"));
                return;
            }
        }
        KeyValues changes;
        for (const auto& [name, value] : request.changes) {
            changes.emplace_back(FindKey(name), value);
        }
        if (const SetProblem wrong = SetValues(wanted, changes, session.connectionKind, SetScope::Keys); wrong.key) {
            answer(FailedAnswer(kClientUsage, wrong.key->name + " " + wrong.text + " (" + wrong.key->allowed + ")"));
            return;
        }
        // An import or a loaded configuration replaces the settings: they are kept first.
        if (request.kind != Kind::Set && SettingsDiffer(wanted, session.deviceSettings)) {
            keeping->change = request.kind == Kind::Import ? kBeforeImport : BeforeLoading(request.text);
            KeepBeforeChange(session, profiles, *keeping);
        }
        ClientAnswer written;
        written.write = session.WriteForClient(wanted);
        AfterChange(session, profiles, *keeping);
        written.kept = keeping->kept;
        keeping->done = written.write.status == kClientDone;
        if (!keeping->problem.empty()) {
            written.write.note += (written.write.note.empty() ? "" : "; ") + keeping->problem;
        }
        answer(written);
    }, [this, keeping, done, answer] {
        window_.OfferUndo(*keeping);
        Finish(*done, done->status == kClientNoDevice || done->write.status == kClientNoDevice ||
                          done->write.settingsUnknown, answer);
    }, CallOf(request, answer));
}

std::string BusOwner::QueueFull() const {
    if (window_.QueuedClientFlows() < kMostQueuedCalls) {
        return {};
    }
    return std::to_string(kMostQueuedCalls) + " calls of other programs wait already; nothing was written";
}

MainWindow::ClientCall BusOwner::CallOf(const ClientRequest& request, const Answer& answer) {
    using Kind = ClientRequest::Kind;
    MainWindow::ClientCall call;
    call.callerGone = request.callerGone;
    call.end = [answer](const std::string& reason) { answer(FailedAnswer(kClientNoDevice, reason + "; nothing was written")); };
    if (request.kind == Kind::Set) {
        std::vector<std::string> keys;
        for (const auto& [name, value] : request.changes) {
            keys.push_back(name);
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        call.sameAs = "set";
        for (const std::string& key : keys) {
            call.sameAs += " " + key;
        }
    } else if (request.kind == Kind::Import || request.kind == Kind::LoadConfiguration) {
        call.sameAs = "whole configuration";  // each replaces every setting
    }
    return call;
}

void BusOwner::Finish(const ClientAnswer& done, bool exchangeFailed, const Answer& answer) {
    // The device did not take part: the calls queued behind would only fail one after
    // another, each after its waits. They end now, with the reason.
    if (exchangeFailed) {
        const std::string& reason = done.status != kClientDone ? done.error : done.write.error;
        window_.EndQueuedClientFlows(reason.substr(0, reason.find(';')));
    }
    answer(done);
}

void BusOwner::Pair(const ClientRequest& request, const Answer& answer) {
    const unsigned seconds = request.seconds;
    auto entered = std::make_shared<bool>(false);
    auto found = std::make_shared<bool>(false);
    window_.RunClientFlow(
        [entered, found](DeviceSession& session) {
            *entered = session.Pair();
            *found = session.link.OpenProductId() == kDongleProductId;
        },
        [this, entered, found, seconds, answer, started = request.pairingStarted] {
            if (!*found) {
                answer(FailedAnswer(kClientNoDevice, "no dongle found"));
                return;
            }
            if (!*entered) {
                answer(FailedAnswer(kClientNotTaken, "the dongle did not go into pairing mode"));
                return;
            }
            // On the window's clock: real time in the program, the test's in tests.
            auto deadline = std::make_shared<ClockTimer>(window_.Waits(), nullptr);
            ClockTimer* timer = deadline.get();
            connect(timer, &ClockTimer::timeout, this, [this, timer] {
                for (auto wait = pairWaits_.begin(); wait != pairWaits_.end(); ++wait) {
                    if (wait->deadline.get() == timer) {
                        ClientAnswer late = FailedAnswer(kClientNotPaired,
                                                   "no mouse paired within " + std::to_string(wait->seconds) +
                                                       " s (hold its left, right and middle buttons while the dongle is in "
                                                       "pairing mode)");
                        late.notPaired = true;
                        const Answer answer = wait->answer;
                        pairWaits_.erase(wait);
                        Publish();  // Pairing goes off before its end is told
                        answer(late);
                        return;
                    }
                }
            });
            pairWaits_.push_back({deadline, answer, seconds, false});
            deadline->Start(static_cast<std::uint64_t>(seconds) * 1000);
            Publish();
            if (started) {
                started();
            }
        });
}

void BusOwner::CheckPairing() {
    // A newly paired mouse reports itself; the flow that follows finds it answering.
    const DeviceState& state = window_.State();
    if (pairWaits_.empty() || window_.Busy()) {
        return;
    }
    if (!state.MouseAnswers() || state.mouseConnection != ConnectionKind::Wireless) {
        for (PairWait& wait : pairWaits_) {
            wait.armed = true;
        }
        return;
    }
    // Only a flow after the one that started pairing tells of a mouse that paired.
    std::deque<PairWait> done;
    for (auto wait = pairWaits_.begin(); wait != pairWaits_.end();) {
        if (wait->armed) {
            done.push_back(std::move(*wait));
            wait = pairWaits_.erase(wait);
        } else {
            wait->armed = true;
            ++wait;
        }
    }
    if (!done.empty()) {
        Publish();
    }
    for (PairWait& wait : done) {
        wait.answer({});
    }
}

}  // namespace kestrova

#include "moc_bus_owner.cpp"
