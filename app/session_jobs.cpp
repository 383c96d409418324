// The window's side of the device session: every exchange runs as a flow on the
// session's worker, one at a time in the order posted; the window holds what would
// start a second one, says in the band what is going on, and shows the flow's changes
// when it ends.
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>

#include "device/session/client_commands.h"
#include "device/link/commands.h"

#include "clock_timer.h"
#include "main_window.h"
#include "dialog/translate.h"
#include "pages/pairing_page.h"
#include "pages/settings_page.h"

namespace kestrova {

namespace {

// A flow that ends sooner is never announced: the band does not flicker.
constexpr int kActivityDelayMs = 150;

}  // namespace

void MainWindow::RunJob(Job job) {
    if (job.userAction) {
        ++userActionsPending_;
    }
    // A newer write of the same keys replaces one that has not started.
    if (!job.client.sameAs.empty()) {
        for (auto queued = jobs_.begin(); queued != jobs_.end(); ++queued) {
            if (queued->client.sameAs == job.client.sameAs) {
                Job replaced = std::move(*queued);
                jobs_.erase(queued);
                DropJob(replaced, "a newer write of the same keys replaced it before it was sent");
                break;
            }
        }
    }
    jobs_.push_back(std::move(job));
    if (!jobRunning_) {
        StartNextJob();
        emit flowsChanged();
    }
}

void MainWindow::DropJob(const Job& job, const std::string& reason) {
    if (job.userAction) {
        --userActionsPending_;
    }
    if (job.client.end) {
        job.client.end(reason);
    }
}

void MainWindow::EndQueuedClientFlows(const std::string& reason) {
    std::deque<Job> kept;
    std::deque<Job> ended;
    for (Job& job : jobs_) {
        (job.client.end ? ended : kept).push_back(std::move(job));
    }
    jobs_ = std::move(kept);
    for (const Job& job : ended) {
        DropJob(job, reason);
    }
    if (!ended.empty()) {
        emit flowsChanged();
    }
}

std::size_t MainWindow::QueuedClientFlows() const {
    return static_cast<std::size_t>(
        std::count_if(jobs_.begin(), jobs_.end(), [](const Job& job) {
            return job.client.end && !(job.client.callerGone && job.client.callerGone->load());
        }));
}

void MainWindow::StartNextJob() {
    // A call whose caller has left the bus is nobody's any more.
    while (!jobs_.empty() && jobs_.front().client.callerGone && jobs_.front().client.callerGone->load()) {
        const Job gone = std::move(jobs_.front());
        jobs_.pop_front();
        DropJob(gone, "its caller has left");
    }
    if (jobRunning_ || jobs_.empty()) {
        return;
    }
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // A client of the service runs only flows of its own: the service watches the devices.
    if (IsClient() && !job.flow && !job.touchesNoDevice) {
        DropJob(job, "the service has the mouse");
        StartNextJob();
        return;
    }
    jobRunning_ = true;
    if (job.before) {
        job.before();
    }
    if (job.activity != nullptr) {
        Hold(job.activity, job.holdsPages);
    }
    if (IsClient() && job.touchesNoDevice) {
        Outcome outcome;
        outcome.state = state_;
        outcome.state.workingSettings = records_.wanted;
        outcome.startedWith = records_.wanted;
        FinishJob(job, outcome);
        return;
    }
    if (job.flow) {
        // Show asks what the owner knows: the window's record is its own unless it still
        // is what the window last had from the mouse.
        WindowFlow flow{*job.flow, *job.flow == WindowFlow::Kind::Show ? records_.saved : records_.wanted,
                        job.keepAs ? *job.keepAs : std::string()};
        if (IsClient()) {
            environment_.runFlow(flow, [this, job, flow](std::optional<WindowOutcome> outcome) {
                if (!outcome) {
                    // The owner could not be asked: nothing changed that the window knows of.
                    outcome.emplace();
                    outcome->state = state_;
                    outcome->startedWith = flow.wanted;
                }
                FinishWhenShown(job, std::move(*outcome));
            });
            return;
        }
        session_.Post([this, job, flow, profiles = profiles_](DeviceSession& session) {
            Outcome outcome = RunWindowFlow(session, profiles, flow);
            TellState(outcome.state);
            if (session_.Inline()) {
                FinishJob(job, outcome);
            } else {
                fromWorker_.Post([this, job, outcome = std::move(outcome)] { FinishWhenShown(job, outcome); });
            }
        });
        return;
    }
    // The flow gets the user's record by value and hands back what it changed and all
    // the session knows, by value: the window's thread never touches the session.
    session_.Post([this, job, wanted = records_.wanted](DeviceSession& session) {
        session.workingSettings = wanted;
        job.run(session);
        Outcome outcome = OutcomeOf(session, wanted);
        TellState(outcome.state);
        if (session_.Inline()) {
            FinishJob(job, outcome);
        } else {
            fromWorker_.Post([this, job, outcome = std::move(outcome)] { FinishWhenShown(job, outcome); });
        }
    });
}

void MainWindow::FinishWhenShown(const Job& job, Outcome outcome) {
    // After the reports' flows that ran before it and wait to be shown.
    if (heldWork_.empty()) {
        FinishJob(job, outcome);
    } else {
        WhenNoModal([this, job, outcome = std::move(outcome)] { FinishJob(job, outcome); });
    }
}

MainWindow::Job MainWindow::FlowJob(const char* activity, WindowFlow::Kind kind) {
    Job job{activity};
    job.flow = kind;
    job.keepAs = std::make_shared<std::string>();
    return job;
}

void MainWindow::OnOwnerOutcome(const WindowOutcome& outcome) {
    ++reportsUnshown_;
    WhenNoModal([this, shown = outcome]() mutable {
        --reportsUnshown_;
        // What another program changed shows in the pages unless the user has changes
        // of their own there.
        if (!UserHasChanges()) {
            shown.startedWith = records_.wanted;
        }
        ShowOutcome(shown);
        emit flowsChanged();
    });
}

void MainWindow::OnOwnerGone() {
    WhenNoModal([this] {
        WindowOutcome gone;
        gone.state.deviceSettings = records_.saved;
        gone.state.workingSettings = records_.wanted;
        gone.startedWith = records_.wanted;
        gone.changes = {{ViewChange::Kind::EnableDeviceControls, 0, false}};
        ShowOutcome(gone);
        SetNotice(Notice::DeviceLock, dialog::Tr(kServiceGoneNotice));
    });
}

void MainWindow::OnOwnerRefused(const QString& why) {
    SetNotice(Notice::DeviceLock, dialog::Tr(kServiceRefusedNotice).arg(why));
}

void MainWindow::OnOwnerReplaced() {
    SetNotice(Notice::DeviceLock, QString());
    TellEditsHeld();
    RunJob(FlowJob(kReadingNotice, WindowFlow::Kind::Show));
}

void MainWindow::TellEditsHeld() {
    if (environment_.holdEdits) {
        editsHeldTold_ = UserHasChanges();
        environment_.holdEdits(editsHeldTold_);
    }
}

void MainWindow::FinishJob(const Job& job, const Outcome& outcome) {
    // Released first: what the flow shows may move the focus onto a held control.
    if (job.activity != nullptr) {
        Release();
    }
    ShowOutcome(outcome);
    GiveBackFocus();
    jobRunning_ = false;
    if (job.userAction) {
        --userActionsPending_;
    }
    if (job.afterFlow) {
        job.afterFlow(outcome);
    }
    if (job.after) {
        job.after();
    }
    if (environment_.holdEdits && UserHasChanges() != editsHeldTold_) {
        TellEditsHeld();
    }
    StartNextJob();
    // A switch by the application in use that waited for this flow may go now.
    CheckFocus();
    emit flowsChanged();
}

void MainWindow::ShowOutcome(const Outcome& outcome) {
    const DeviceState before = std::exchange(state_, outcome.state);
    linkState_ = state_.linkState;
    connection_ = state_.openDevice;
    records_.saved = state_.deviceSettings;
    // The record the flow ends with is the user's unless the user changed it since the
    // flow began (a report's flow does not hold the pages).
    if (!SettingsDiffer(records_.wanted, outcome.startedWith)) {
        records_.wanted = state_.workingSettings;
    }
    for (int tab = 0; tab < kTabCount; ++tab) {
        Page(tab)->SetConnection(connection_);
    }
    ShowState(before, state_);
    ShowChanges(outcome.changes);
    emit bandChanged();
}

void MainWindow::Hold(const char* activity, bool pages) {
    held_ = true;
    activity_ = dialog::Tr(activity);
    // Disabling the focused control moves the focus on, and Qt never brings it back.
    focusBeforeHold_ = focusWidget();
    for (int tab = 0; tab < kTabCount && pages; ++tab) {
        Page(tab)->setEnabled(false);
    }
    Control(kApplyId)->setEnabled(false);
    Control(kFactoryResetId)->setEnabled(false);
    focusAfterHold_ = focusWidget();
    activityTimer_->start(kActivityDelayMs);
}

void MainWindow::Release() {
    held_ = false;
    activityTimer_->stop();
    SetNotice(Notice::Activity, QString());
    for (int tab = 0; tab < kTabCount; ++tab) {
        Page(tab)->setEnabled(true);
    }
    Control(kApplyId)->setEnabled(applyWanted_);
    Control(kFactoryResetId)->setEnabled(resetWanted_);
}

void MainWindow::GiveBackFocus() {
    QWidget* before = focusBeforeHold_;
    QWidget* moved = focusAfterHold_;
    focusBeforeHold_.clear();
    focusAfterHold_.clear();
    // Only where holding moved it, and the user has not moved it since (what the flow
    // showed, such as the Pairing page, may have taken it on purpose).
    if (before == nullptr || before == moved || focusWidget() != moved) {
        return;
    }
    if (before->isEnabled() && before->isVisible() && (before->focusPolicy() & Qt::TabFocus) != 0) {
        before->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::StartWithDevice() {
    deviceLocked_ = true;
    // A client asks the service what it knows: the service started up with the mouse.
    Job start = FlowJob(kReadingNotice, IsClient() ? WindowFlow::Kind::Show : WindowFlow::Kind::StartUp);
    start.after = [this] { startUpOver_ = true; };
    RunJob(std::move(start));
}

void MainWindow::OnDeviceChange(const HotplugEvent& event) {
    if (!deviceLocked_) {
        return;  // the start-up exchange will find what is plugged in
    }
    RunJob({kReadingNotice, [event](DeviceSession& session) { session.OnDeviceChange(event); }});
}

// Reports never hold the controls: most change only the band, and the one that reads
// the mouse again comes while no mouse is in use, when they are off anyway.
void MainWindow::OnRawMouseInput(const QString& deviceName) {
    RunJob({nullptr, [name = deviceName.toStdString()](DeviceSession& session) { session.OnRawMouseInput(name); }});
}

void MainWindow::OnListenerReport(const std::vector<std::uint8_t>& report) {
    RunJob({nullptr, [report](DeviceSession& session) { session.OnListenerReport(report); }});
}

void MainWindow::OnInputReport(const std::array<std::uint8_t, 7>& report) {
    RunJob({nullptr, [report](DeviceSession& session) { session.OnInputReport(report); }});
}

// APPLY and Factory Reset are never started twice: while one of them, or pairing, is
// waiting or under way, another click does nothing.
void MainWindow::CollectPages() {
    for (int tab : kSettingsOrder) {
        Page(tab)->StoreToSettings();
    }
}

MainWindow::Job MainWindow::ApplyJob() {
    Job apply = FlowJob(kWritingNotice, WindowFlow::Kind::Apply);
    // What is typed but not yet committed goes into the record as the flow starts; a
    // loaded configuration replaces the mouse's settings, which are kept first.
    apply.before = [this, keepAs = apply.keepAs] {
        CollectPages();
        if (!pendingLoad_.isEmpty()) {
            *keepAs = BeforeLoading(pendingLoad_.toStdString());
        }
    };
    apply.afterFlow = [this](const WindowOutcome& outcome) {
        Keeping keeping;
        keeping.kept = outcome.kept;
        keeping.problem = outcome.keptProblem;
        // Written: the mouse holds what the pages show.
        keeping.done = !SettingsDiffer(records_.wanted, records_.saved);
        if (keeping.done) {
            lastWritten_ = std::exchange(pendingLoad_, QString());
            SetNotice(Notice::Change, dialog::Tr(kWrittenNotice));
        }
        OfferUndo(keeping);
    };
    apply.userAction = true;
    return apply;
}

void MainWindow::OfferUndo(const Keeping& keeping) {
    if (!keeping.done) {
        return;
    }
    if (!keeping.problem.empty()) {
        SetNotice(Notice::Change, QString::fromStdString(keeping.problem));
    }
    if (keeping.kept.empty()) {
        return;
    }
    undoName_ = QString::fromStdString(keeping.kept);
    controls_.Widget(kUndoId)->setVisible(true);
    SetNotice(Notice::Change, dialog::Tr(kKeptNotice).arg(undoName_));
}

void MainWindow::OnUndo() {
    if (undoName_.isEmpty() || userActionsPending_ > 0) {
        return;
    }
    const QString name = std::exchange(undoName_, QString());
    controls_.Widget(kUndoId)->setVisible(false);
    if (const std::string wrong = LoadWritten(name.toStdString(), records_.wanted); !wrong.empty()) {
        SetNotice(Notice::Change, QString::fromStdString(wrong));
        return;
    }
    pendingLoad_.clear();
    LoadSettingsPages();
    Job apply = ApplyJob();
    apply.afterFlow = {};
    apply.after = [this, name] {
        if (!SettingsDiffer(records_.wanted, records_.saved)) {
            SetNotice(Notice::Change, dialog::Tr(kUndoneNotice).arg(name));
        }
    };
    RunJob(std::move(apply));
}

void MainWindow::OnApply() {
    if (userActionsPending_ == 0) {
        RunJob(ApplyJob());
    }
}

void MainWindow::OnFactoryReset() {
    if (userActionsPending_ > 0) {
        return;
    }
    Job reset = FlowJob(kWritingNotice, WindowFlow::Kind::Reset);
    reset.afterFlow = [this](const WindowOutcome& outcome) {
        Keeping keeping;
        keeping.kept = outcome.kept;
        keeping.problem = outcome.keptProblem;
        keeping.done = outcome.done;
        if (keeping.done) {
            pendingLoad_.clear();
        }
        OfferUndo(keeping);
    };
    reset.userAction = true;
    RunJob(std::move(reset));
}

void MainWindow::StartPairingWait() {
    pairingAnsweredAtStart_ = state_.MouseAnswers();
    pairingReportsAtStart_ = state_.batteryReports;
    SetNotice(Notice::Pairing, dialog::Tr(kWaitingForMouseNotice));
    pairingTimer_->Start(static_cast<std::uint64_t>(std::max(0, environment_.pairingWaitMs)));
    CountPairingDown();
}

void MainWindow::CountPairingDown() {
    if (!pairingTimer_->IsActive()) {
        return;
    }
    const std::uint64_t left = pairingTimer_->RemainingMs();
    if (left == 0) {
        return;  // the wait ends now: its own timer says so
    }
    pairPage_->ShowWaiting(static_cast<int>((left + 999) / 1000));
    // The next second begins when what is left drops to a whole number of seconds.
    const std::uint64_t intoSecond = left % 1000;
    pairingCountdown_->Start(intoSecond == 0 ? 1000 : intoSecond);
}

void MainWindow::EndPairingWait(const QString& said) {
    pairingTimer_->Stop();
    pairingCountdown_->Stop();
    SetNotice(Notice::Pairing, said);
    pairPage_->ShowWaitEnded(said);
}

void MainWindow::FollowPairing(const DeviceState& state) {
    // A mouse that paired answers where none did, or reports its battery anew.
    const bool paired = state.MouseAnswers() &&
                        (!pairingAnsweredAtStart_ || state.batteryReports != pairingReportsAtStart_);
    if (!pairingTimer_->IsActive() || !paired) {
        return;
    }
    EndPairingWait(state.charging       ? dialog::Tr(kPairedChargingNotice)
                   : state.batteryLevel ? dialog::Tr(kPairedNotice).arg(*state.batteryLevel)
                                        : dialog::Tr(kPairedNotice).arg(QStringLiteral("?")));
}

// The page asks once until it has been answered.
void MainWindow::SetStateSink(std::function<void(const DeviceState&)> sink) {
    const std::lock_guard lock(stateSinkMutex_);
    stateSink_ = std::move(sink);
}

void MainWindow::TellState(const DeviceState& state) {
    const std::lock_guard lock(stateSinkMutex_);
    if (stateSink_) {
        stateSink_(state);
    }
}

void MainWindow::RunClientFlow(std::function<void(DeviceSession&)> run, std::function<void()> after, ClientCall call) {
    Job job{kWritingNotice, std::move(run)};
    job.after = std::move(after);
    job.client = std::move(call);
    RunJob(std::move(job));
}

void MainWindow::OnPairRequested() {
    Job pair = FlowJob(kWritingNotice, WindowFlow::Kind::Pair);
    pair.afterFlow = [this](const WindowOutcome& outcome) {
        pairPage_->OnPairingStarted();
        if (outcome.done) {
            StartPairingWait();
        }
    };
    pair.userAction = true;
    RunJob(std::move(pair));
}

}  // namespace kestrova
