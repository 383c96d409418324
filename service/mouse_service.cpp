#include "service/mouse_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <map>
#include <optional>
#include <set>

#include "device/bus/bus_service.h"
#include "device/files/device_lock.h"
#include "device/files/focus_rules.h"
#include "device/files/profiles.h"
#include "device/link/clock.h"
#include "device/protocol/command_table.h"
#include "device/session/battery_alerts.h"
#include "device/session/client_flows.h"
#include "device/session/device_context.h"
#include "device/session/device_session.h"
#include "device/session/focus_follower.h"
#include "device/session/session_worker.h"
#include "device/session/window_flows.h"
#include "device/sim/event_script.h"
#include "service/focus_reader.h"

namespace kestrova {

namespace {

using Answer = std::function<void(ClientAnswer)>;
using Kind = ClientRequest::Kind;

// How often the device lock is tried again while another program holds it.
constexpr std::int64_t kLockRetryMs = 200;
// More calls than any script makes at once; beyond, a call is refused at once.
constexpr int kMostQueuedCalls = 64;
// The window's own application id: its focus keeps what the mouse holds.
constexpr const char* kWindowApplication = "kestrova-config";

std::string WithLevel(const char* text, int level) {
    std::string said = text;
    if (const std::size_t at = said.find("%1"); at != std::string::npos) {
        said.replace(at, 2, std::to_string(level));
    }
    return said;
}

// Calls that are no job of their own: they are answered whatever waits.
bool Unqueued(Kind kind) {
    return kind == Kind::Focus || kind == Kind::HoldSwitching || kind == Kind::PauseSwitching;
}

// What the windows are told of the state alone, to tell a change of it.
std::vector<std::uint8_t> StateBytes(const DeviceState& state) {
    WindowOutcome only;
    only.state = state;
    return EncodeWindowOutcome(only);
}

bool Exchanges(Kind kind) {
    return kind == Kind::Set || kind == Kind::Import || kind == Kind::LoadConfiguration || kind == Kind::Reset ||
           kind == Kind::Pair;
}

}  // namespace

class MouseService::Core {
public:
    explicit Core(Setup setup)
        : setup_(std::move(setup)),
          profiles_(ProfileStore::DefaultFolder()),
          rules_(FocusRuleStore::DefaultPath()),
          follower_(setup_.focusSettleMs),
          worker_(SessionWorker::Mode::Thread),
          wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          waits_(setup_.waits != nullptr ? *setup_.waits : RealTime()),
          started_(Now()),
          // Virtual time moves only when a test moves it: the main loop then wakes to look.
          advanced_(waits_.WhenAdvanced([this] { Wake(); })) {
        session_.Use(setup_.devices->Backend(), *setup_.clock);
        session_.SetReportSink([this](DeviceSession::ReaderReport report) {
            Post([this, report = std::move(report)] {
                if (holding_) {
                    session_.OnReaderReport(report);
                }
            });
        });
        if (HotplugSource* hotplug = setup_.devices->Hotplug()) {
            hotplug->SetHandler([this](const HotplugEvent& event) {
                Post([this, event] {
                    if (holding_) {
                        session_.OnDeviceChange(event);
                        lock_.LockNewNodes(setup_.devices->Backend());
                    }
                });
            });
        }
        if (setup_.focus != nullptr) {
            setup_.focus->SetHandler([this](const std::string& applicationId, const std::string& executable) {
                Post([this, applicationId, executable] { FollowFocus(applicationId, executable); });
            });
        }
        // On the simulated devices a client may play their events too, on the worker as
        // the script's are.
        SimulationHandler simulation;
        if (sim::SimulatedHid* simulated = setup_.devices->Simulated()) {
            simulation.play = sim::EventPlayer(*simulated, [this](std::function<void()> play) { Post(std::move(play)); });
            if (setup_.moveWaits) {
                // After what was asked before it, as a client would expect.
                simulation.advance = [this](std::uint32_t milliseconds) {
                    Post([this, milliseconds] { setup_.moveWaits(milliseconds); });
                    return std::string();
                };
            }
        }
        bus_ = std::make_unique<BusService>(
            [this](ClientRequest request, Answer answer) { Take(std::move(request), std::move(answer)); },
            setup_.busAddress, NameHolder::Service, [this](NameEvent event) { OnNameEvent(event); },
            std::move(simulation));
        if (!bus_->Serving()) {
            problem_ = bus_->Problem();
        }
    }

    ~Core() {
        if (HotplugSource* hotplug = setup_.devices->Hotplug()) {
            hotplug->SetHandler({});
        }
        if (setup_.focus != nullptr) {
            setup_.focus->SetHandler({});
        }
        // Calls still waiting hear why they will not be answered, while the bus can send it;
        // the readers end before the worker they post to.
        std::promise<void> readersStopped;
        worker_.Post([this, &readersStopped] {
            EndWaiting("the service is ending");
            session_.StopReaders();
            readersStopped.set_value();
        });
        readersStopped.get_future().wait();
        worker_.Stop();
        session_.SetReportSink({});
        bus_.reset();
        advanced_.reset();
        ::close(wake_);
    }

    const std::string& Problem() const { return problem_; }

    void Stop() {
        stopping_.store(true);
        Wake();
    }

    int Run() {
        if (!bus_->Serving()) {
            return 1;
        }
        // From here on the bus's news may reach the worker: the bus is all there.
        serving_.store(true);
        // Events at 0 play before the start.
        PlayDueEvents();
        Post([this] { TryToHold(); });
        WatchConfigurations();
        FocusReader* focus = setup_.focus;
        if (focus != nullptr) {
            focus->TellFocus();
        }
        HotplugSource* hotplug = setup_.devices->Hotplug();
        while (!stopping_.load()) {
            std::int64_t timeout = -1;
            const auto sooner = [&timeout](std::int64_t wait) {
                wait = std::max<std::int64_t>(0, wait);
                timeout = timeout < 0 ? wait : std::min(timeout, wait);
            };
            const std::int64_t now = Now();
            if (const std::int64_t due = dueAt_.load(); due >= 0) {
                sooner(due - now);
            }
            for (const sim::ScriptEvent& event : setup_.events) {
                sooner(started_ + event.atMs - now);
            }
            pollfd fds[4] = {{wake_, POLLIN, 0},
                             {hotplug != nullptr ? hotplug->PollDescriptor() : -1, POLLIN, 0},
                             {watch_, POLLIN, 0},
                             {focus != nullptr ? focus->PollDescriptor() : -1, POLLIN, 0}};
            // On virtual time nothing falls due until the clock moves, which wakes the loop.
            const bool later = timeout < 0 || (advanced_ != nullptr && timeout > 0);
            ::poll(fds, 4, later ? -1 : static_cast<int>(std::min<std::int64_t>(timeout, 60'000)));
            if ((fds[0].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
            }
            if ((fds[1].revents & POLLIN) != 0) {
                hotplug->Dispatch();
            }
            if ((fds[2].revents & POLLIN) != 0) {
                DrainWatch();
                WatchConfigurations();
                Post([this] {
                    ListConfigurations();
                    ReadRules();
                });
            }
            if ((fds[3].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !focus->Dispatch()) {
                focus = nullptr;  // the desktop went away: the scripts' calls remain
            }
            PlayDueEvents();
            if (const std::int64_t due = dueAt_.load(); due >= 0 && due <= Now()) {
                dueAt_.store(-1);
                Post([this] { Tick(); });
            }
        }
        if (watch_ >= 0) {
            ::close(watch_);
        }
        return 0;
    }

private:
    struct PairWait {
        std::int64_t deadline;
        unsigned seconds;
        Answer answer;
        // A job has ended since pairing started. A caller that leaves the bus meanwhile
        // (Pair returns at once) ends nothing: the dongle waits on, and the end is told.
        bool armed;
    };

    // Runs `job` on the worker, then tells what it changed.
    void Post(std::function<void()> job) {
        worker_.Post([this, job = std::move(job)] {
            const SettingsRecord before = session_.workingSettings;
            job();
            AfterJob(before);
        });
    }

    // Milliseconds on the clock of the service's waits.
    std::int64_t Now() const {
        return static_cast<std::int64_t>(waits_.NowMs());
    }

    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

    // The simulated devices' events, at their times from the start.
    void PlayDueEvents() {
        sim::SimulatedHid* simulated = setup_.devices->Simulated();
        const std::int64_t elapsed = Now() - started_;
        std::vector<sim::ScriptEvent> due;
        std::erase_if(setup_.events, [&](const sim::ScriptEvent& event) {
            const bool now = static_cast<std::int64_t>(event.atMs) <= elapsed;
            if (now && simulated != nullptr) {
                due.push_back(event);
            }
            return now;
        });
        if (!due.empty()) {
            Post([simulated, due] {
                for (const sim::ScriptEvent& event : due) {
                    sim::PlayEvent(*simulated, event);
                }
            });
        }
    }

    // The configurations' folder and the rules' (each, until it exists, the nearest
    // folder above it): whoever changes them, the properties follow.
    void WatchConfigurations() {
        if (watch_ < 0) {
            watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        }
        if (watch_ < 0) {
            return;
        }
        std::map<std::filesystem::path, int> wanted;
        for (std::filesystem::path folder :
             {std::filesystem::path(profiles_.Folder()), std::filesystem::path(rules_.Path()).parent_path()}) {
            std::error_code error;
            while (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
                folder = folder.parent_path();
            }
            wanted.emplace(folder, -1);
        }
        // Watched already: a watch taken off and put on again would itself be an event.
        for (auto watched = watched_.begin(); watched != watched_.end();) {
            if (const auto kept = wanted.find(watched->first); kept != wanted.end()) {
                kept->second = watched->second;
                ++watched;
            } else {
                ::inotify_rm_watch(watch_, watched->second);
                watched = watched_.erase(watched);
            }
        }
        for (auto& [folder, descriptor] : wanted) {
            if (descriptor < 0) {
                descriptor = ::inotify_add_watch(watch_, folder.c_str(),
                                                 IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                                     IN_DELETE_SELF | IN_MOVE_SELF);
            }
        }
        std::erase_if(wanted, [](const auto& entry) { return entry.second < 0; });
        watched_ = std::move(wanted);
    }

    void DrainWatch() {
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(watch_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                inotify_event event{};
                std::memcpy(&event, buffer + at, sizeof event);
                // A folder itself went (or was moved): the nearest folder is watched anew.
                if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                    const int gone = event.wd;
                    std::erase_if(watched_, [gone](const auto& entry) { return entry.second == gone; });
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            }
        }
    }

    // On the worker, as every function below.

    // Takes the device lock and starts following the mouse; tried again while another
    // program holds it.
    void TryToHold() {
        if (holding_ || !named_) {
            return;
        }
        if (!lock_.TryAcquire(setup_.devices->Backend())) {
            retryLock_ = true;
            return;
        }
        retryLock_ = false;
        holding_ = true;
        busy_ = true;
        ListConfigurations();
        ReadRules();
        Publish();
        session_.StartUp();
        busy_ = false;
        for (auto& [request, answer] : std::exchange(waitingForStart_, {})) {
            Serve(std::move(request), std::move(answer));
        }
    }

    // The window has taken the name: the mouse is its own until it ends.
    void LetGo() {
        named_ = false;
        retryLock_ = false;
        EndWaiting("kestrova-config has the mouse now");
        if (!holding_) {
            return;
        }
        holding_ = false;
        session_.StopReaders();
        session_.link.Close();
        lock_.Release();
    }

    void EndWaiting(const std::string& why) {
        for (PairWait& wait : std::exchange(pairWaits_, {})) {
            wait.answer(FailedAnswer(kClientNoDevice, why));
        }
        for (auto& waiting : std::exchange(waitingForStart_, {})) {
            waiting.second(FailedAnswer(kClientNoDevice, why));
            --queued_;
        }
    }

    void OnNameEvent(NameEvent event) {
        // Taking the name as the service starts is no news.
        if (!serving_.load() && event != NameEvent::Disconnected) {
            return;
        }
        switch (event) {
            case NameEvent::Lost:
                Post([this] { LetGo(); });
                return;
            case NameEvent::Regained:
                Post([this] {
                    named_ = true;
                    TryToHold();
                });
                return;
            case NameEvent::Disconnected:
                Stop();
                return;
        }
    }

    // From the bus's thread: the call joins the queue, unless too many wait already.
    void Take(ClientRequest request, Answer answer) {
        if (!Unqueued(request.kind) && queued_.load() >= kMostQueuedCalls) {
            answer(FailedAnswer(kClientNoDevice, std::to_string(kMostQueuedCalls) +
                                                     " calls of other programs wait already; nothing was written"));
            return;
        }
        if (!Unqueued(request.kind)) {
            ++queued_;
        }
        Post([this, request = std::move(request), answer = std::move(answer)]() mutable {
            Serve(std::move(request), std::move(answer));
        });
    }

    void Serve(ClientRequest request, Answer answer) {
        if (request.kind == Kind::Focus) {
            FollowFocus(request.text, request.executable);
            return;
        }
        if (request.kind == Kind::PauseSwitching) {
            PauseSwitching(request.hold, answer);
            return;
        }
        if (request.kind == Kind::HoldSwitching) {
            if (request.hold) {
                editHolders_.insert(request.text);
            } else {
                editHolders_.erase(request.text);
            }
            return;
        }
        // A caller that has left the bus has its calls that have not started dropped.
        if (request.callerGone && request.callerGone->load()) {
            --queued_;
            answer(FailedAnswer(kClientNoDevice, "the caller has gone"));
            return;
        }
        if (!holding_) {
            if (!named_) {
                --queued_;
                answer(FailedAnswer(kClientNoDevice, "kestrova-config has the mouse now"));
                return;
            }
            // Reads right after the start wait for the first exchange rather than
            // answering "no mouse".
            waitingForStart_.emplace_back(std::move(request), std::move(answer));
            return;
        }
        --queued_;
        if (request.kind == Kind::Pair) {
            StartPairing(request, answer);
            return;
        }
        if (request.kind == Kind::WindowFlow) {
            RunWindowFlowFor(request, answer);
            return;
        }
        ClientRun run;
        run.followed = true;
        run.installedRule = setup_.installedRule;
        busy_ = Exchanges(request.kind);
        if (busy_) {
            Publish();
        }
        ClientAnswer done = RunClientCommand(session_, profiles_, request, run);
        busy_ = false;
        // What could not be kept is told beside the write.
        if (!done.keptProblem.empty()) {
            done.write.note += (done.write.note.empty() ? "" : "; ") + done.keptProblem;
        }
        if (request.kind != Kind::Status && request.kind != Kind::Get && request.kind != Kind::Export) {
            ListConfigurations();
        }
        answer(std::move(done));
    }

    // A flow of the window's, as the window runs it on its own devices.
    void RunWindowFlowFor(const ClientRequest& request, const Answer& answer) {
        const std::optional<WindowFlow> flow = DecodeWindowFlow(request.bytes);
        if (!flow) {
            answer(FailedAnswer(kClientUsage, "the window's flow could not be read"));
            return;
        }
        busy_ = flow->kind != WindowFlow::Kind::Show;
        if (busy_) {
            Publish();
        }
        const WindowOutcome outcome = RunWindowFlow(session_, profiles_, *flow);
        busy_ = false;
        if (flow->kind == WindowFlow::Kind::Apply || flow->kind == WindowFlow::Kind::Reset) {
            ListConfigurations();  // a copy may have been kept
        }
        // Its window shows this outcome: the same state is no news to announce after it.
        announced_ = StateBytes(outcome.state);
        ClientAnswer done;
        done.bytes = EncodeWindowOutcome(outcome);
        answer(std::move(done));
    }

    void StartPairing(const ClientRequest& request, const Answer& answer) {
        // The dongle waits for one mouse at a time: a second client's pairing joins the
        // one under way and ends with it (one PairingEnded tells both).
        if (!pairWaits_.empty()) {
            const std::int64_t deadline =
                std::max(pairWaits_.front().deadline, Now() + static_cast<std::int64_t>(request.seconds) * 1000);
            for (PairWait& wait : pairWaits_) {
                wait.deadline = deadline;
            }
            pairWaits_.push_back({deadline, request.seconds, answer, pairWaits_.front().armed});
            if (request.pairingStarted) {
                request.pairingStarted();
            }
            return;
        }
        busy_ = true;
        Publish();
        const bool entered = session_.Pair();
        busy_ = false;
        if (session_.link.OpenProductId() != kDongleProductId) {
            answer(FailedAnswer(kClientNoDevice, "no dongle found"));
            return;
        }
        if (!entered) {
            answer(FailedAnswer(kClientNotTaken, "the dongle did not go into pairing mode"));
            return;
        }
        pairWaits_.push_back({Now() + static_cast<std::int64_t>(request.seconds) * 1000, request.seconds, answer, false});
        Publish();
        if (request.pairingStarted) {
            request.pairingStarted();
        }
    }

    // A newly paired mouse reports itself; the job that follows finds it answering.
    void CheckPairing() {
        if (pairWaits_.empty()) {
            return;
        }
        const DeviceState state = session_.State();
        const std::int64_t now = Now();
        const bool paired = state.MouseAnswers() && state.mouseConnection == ConnectionKind::Wireless;
        std::deque<std::pair<PairWait, bool>> ended;
        for (auto wait = pairWaits_.begin(); wait != pairWaits_.end();) {
            if (paired && wait->armed) {
                ended.emplace_back(std::move(*wait), true);
                wait = pairWaits_.erase(wait);
            } else if (wait->deadline <= now) {
                ended.emplace_back(std::move(*wait), false);
                wait = pairWaits_.erase(wait);
            } else {
                wait->armed = true;
                ++wait;
            }
        }
        if (ended.empty()) {
            return;
        }
        Publish();  // Pairing goes off before its end is told
        for (auto& [wait, done] : ended) {
            if (done) {
                wait.answer({});
                continue;
            }
            ClientAnswer late = FailedAnswer(kClientNotPaired,
                                             "no mouse paired within " + std::to_string(wait.seconds) +
                                                 " s (hold its left, right and middle buttons while the dongle is in "
                                                 "pairing mode)");
            late.notPaired = true;
            wait.answer(late);
        }
    }

    void FollowFocus(const std::string& applicationId, const std::string& executable) {
        const std::uint64_t now = static_cast<std::uint64_t>(Now() - started_);
        if ((applicationId.empty() && executable.empty()) || applicationId == kWindowApplication ||
            executable == kWindowApplication) {
            follower_.FocusLeft(now);
            return;
        }
        // The rules are read at every change of the focus: kestrova-ctl rule changes them.
        FocusRules rules;
        if (!rules_.Load(rules).empty()) {
            return;
        }
        if (!(rules == follower_.Rules())) {
            follower_.SetRules(std::move(rules));
        }
        follower_.Focus(applicationId, executable, now);
    }

    // Pauses or resumes switching in the rules' file, for every program of the user's; the
    // follower takes it at once (resumed, the focused application's wish counts again).
    void PauseSwitching(bool paused, const Answer& answer) {
        if (const std::string wrong = rules_.SetPaused(paused); !wrong.empty()) {
            answer(FailedAnswer(kClientUsage, std::string("switching could not be ") + (paused ? "paused" : "resumed") +
                                                  ": " + wrong));
            return;
        }
        ReadRules();
        follower_.SetRules(shownRules_);
        Publish();
        CheckFocus();
        answer({});
    }

    void CheckFocus() {
        const std::uint64_t now = static_cast<std::uint64_t>(Now() - started_);
        // A window with changes not yet applied comes first: the wish waits for them.
        follower_.SetUserEditing(!editHolders_.empty());
        // Without a mouse that answers nothing can be written: the wish waits for one.
        if (!holding_ || !NoSettingsProblem(session_.State()).empty()) {
            return;
        }
        const std::optional<std::string> due = follower_.Due(now);
        if (!due) {
            return;
        }
        SettingsRecord wanted = session_.deviceSettings;
        if (!profiles_.Load(*due, wanted, session_.connectionKind).empty()) {
            follower_.Written(false);
            return;
        }
        busy_ = true;
        Publish();
        session_.WriteForClient(wanted);
        busy_ = false;
        follower_.Written(!SettingsDiffer(wanted, session_.deviceSettings));
    }

    // A low battery is said once at each mark.
    void CheckBattery() {
        const DeviceState state = session_.State();
        if (!state.batteryLevel || state.batteryLevel == toldLevel_) {
            return;
        }
        toldLevel_ = state.batteryLevel;
        const int level = *state.batteryLevel;
        const int mark = alerts_.OnLevel(level, state.Connection() == ConnectionKind::Wired);
        if (mark != 0 && setup_.notify) {
            const bool last = mark == LowBatteryAlerts::kLastMark;
            setup_.notify(kLowBatteryTitle, WithLevel(last ? kLastBatteryText : kLowBatteryText, level), last);
        }
    }

    void Tick() {
        if (retryLock_) {
            TryToHold();
        }
    }

    void AfterJob(const SettingsRecord& before) {
        CheckPairing();
        CheckFocus();
        CheckBattery();
        Announce(before);
        Publish();
        // When something is next due: a lock to try again, a pairing's end, a focus to settle.
        std::int64_t due = -1;
        const auto sooner = [&due](std::int64_t at) { due = due < 0 ? at : std::min(due, at); };
        if (retryLock_) {
            sooner(Now() + kLockRetryMs);
        }
        for (const PairWait& wait : pairWaits_) {
            sooner(wait.deadline);
        }
        if (const std::optional<std::uint64_t> next = follower_.NextCheck()) {
            sooner(started_ + static_cast<std::int64_t>(*next));
        }
        if (dueAt_.exchange(due) != due) {
            Wake();
        }
    }

    // What the job changed, for the windows that show the mouse: told when it asks
    // anything of them or the state differs from the one told last.
    void Announce(const SettingsRecord& before) {
        WindowOutcome outcome = OutcomeOf(session_, before);
        if (!named_) {
            return;
        }
        std::vector<std::uint8_t> state = StateBytes(outcome.state);
        if (outcome.changes.empty() && state == announced_) {
            return;
        }
        announced_ = std::move(state);
        bus_->Announce(EncodeWindowOutcome(outcome));
    }

    void ListConfigurations() {
        configurations_ = profiles_.List().names;
    }

    // The rules as the file holds them now; a file that cannot be read leaves them as they were.
    void ReadRules() {
        FocusRules rules;
        if (rules_.Load(rules).empty()) {
            shownRules_ = std::move(rules);
        }
    }

    void Publish() {
        if (!named_) {
            return;
        }
        BusProperties properties = PropertiesOf(session_.State(), busy_, configurations_);
        properties.pairing = !pairWaits_.empty();
        ShowRules(properties, shownRules_);
        bus_->Publish(properties);
    }

    Setup setup_;
    const ProfileStore profiles_;
    const FocusRuleStore rules_;
    std::string problem_;

    // The worker's own.
    DeviceSession session_;
    DeviceLock lock_;
    FocusFollower follower_;
    LowBatteryAlerts alerts_;
    std::optional<std::uint8_t> toldLevel_;
    bool named_ = true;
    bool holding_ = false;
    bool retryLock_ = false;
    bool busy_ = false;
    std::vector<std::string> configurations_;
    FocusRules shownRules_;
    std::deque<PairWait> pairWaits_;
    std::deque<std::pair<ClientRequest, Answer>> waitingForStart_;
    // The windows (by unique name) that hold changes not yet applied.
    std::set<std::string> editHolders_;
    std::vector<std::uint8_t> announced_;

    // Shared between the threads.
    std::atomic<int> queued_{0};
    std::atomic<std::int64_t> dueAt_{-1};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> serving_{false};

    // The main loop's own.
    int watch_ = -1;
    std::map<std::filesystem::path, int> watched_;

    SessionWorker worker_;
    std::unique_ptr<BusService> bus_;
    int wake_;
    Clock& waits_;
    std::int64_t started_;
    std::shared_ptr<void> advanced_;
};

MouseService::MouseService(Setup setup) : core_(std::make_unique<Core>(std::move(setup))) {}

MouseService::~MouseService() = default;

const std::string& MouseService::Problem() const {
    return core_->Problem();
}

int MouseService::Run() {
    return core_->Run();
}

void MouseService::Stop() {
    core_->Stop();
}

}  // namespace kestrova
