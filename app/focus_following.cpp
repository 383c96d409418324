// The window follows the application in use with the mouse's configuration, by the
// user's rules: the focus comes from the desktop (over the bus, or from the X server),
// the follower decides, and the switch is a flow like APPLY that writes what differs.
#include <optional>

#include "device/files/focus_rules.h"
#include "dialog/translate.h"
#include "clock_timer.h"
#include "main_window.h"
#include "switching_dialog.h"

namespace kestrova {

namespace {

const char* const kSwitchedNotice = "Configuration \"%1\" for %2";
const char* const kSwitchedByDefaultNotice = "Configuration \"%1\": no rule names this application";
const char* const kSwitchWaitsNotice = "Switching to \"%1\" waits until your changes are applied";
const char* const kSwitchingPausedNotice = "Switching by application is paused";
const char* const kRulesUnreadNotice = "The rules of switching by application cannot be read: %1";
const char* const kRulesUnsavedNotice = "The rules of switching by application were not saved: %1";
constexpr qsizetype kSeenApplicationsKept = 50;

}  // namespace

std::string MainWindow::RulesPath() const {
    return environment_.focusRulesPath.empty() ? FocusRuleStore::DefaultPath() : environment_.focusRulesPath;
}

void MainWindow::OpenSwitchingDialog() {
    QStringList names;
    for (const std::string& name : Configurations().names) {
        names << QString::fromStdString(name);
    }
    SwitchingDialog switching(RulesPath(), seenApplications_, names, focusAvailability_, this);
    // The window follows the new rules at once for the application in use.
    connect(&switching, &SwitchingDialog::rulesChanged, this, &MainWindow::FollowRulesAnew);
    switching.exec();
}

bool MainWindow::SwitchingPaused() const {
    return FocusRuleStore(RulesPath()).Paused();
}

void MainWindow::SetSwitchingPaused(bool paused) {
    if (const std::string wrong = FocusRuleStore(RulesPath()).SetPaused(paused); !wrong.empty()) {
        SetNotice(Notice::Switching, dialog::Tr(kRulesUnsavedNotice).arg(QString::fromStdString(wrong)));
        return;
    }
    FollowRulesAnew();
}

void MainWindow::FollowRulesAnew() {
    // Only once a desktop has told the focus: before, there is nothing to follow.
    if (focusTimer_ != nullptr) {
        FollowFocus(focusedId_, focusedExecutable_);
    }
}

QString MainWindow::FocusAvailability(FocusSource source) {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (source == FocusSource::X11) {
        return dialog::Tr("The window follows the active window of this X11 desktop itself.");
    }
    if (source == FocusSource::Wlroots) {
        return dialog::Tr("The window follows the active window of this desktop itself, from the compositor's "
                          "list of windows.");
    }
    if (desktop.contains(QLatin1String("KDE"), Qt::CaseInsensitive)) {
        return dialog::Tr("On Plasma the KWin script \u201ckestrova-config: switch by application\u201d tells the "
                          "window which application is in use: enable it in System Settings, Window Management, "
                          "KWin Scripts.");
    }
    if (desktop.contains(QLatin1String("GNOME"), Qt::CaseInsensitive)) {
        return dialog::Tr("On GNOME the extension \u201ckestrova-config: switch by application\u201d tells the "
                          "window which application is in use: enable it in Extensions.");
    }
    return dialog::Tr("Switching by application is not available on this desktop: it tells other programs "
                      "neither which application is in use nor how to ask it. It works on X11 desktops, on "
                      "KDE Plasma, on GNOME and on wlroots compositors (sway, Hyprland, labwc, Wayfire); a "
                      "desktop's own script can tell the window over the bus (FocusChanged).");
}

void MainWindow::FollowFocus(const std::string& applicationId, const std::string& executable) {
    // The tool's own window is where the user looks at the mouse's settings, and the
    // moment of no active window that desktops report between two windows is no
    // application: both keep what the mouse holds, and an application that had the focus
    // for less than the settle time before them gets nothing written.
    const std::string self = QCoreApplication::applicationName().toStdString();
    if ((!self.empty() && (applicationId == self || executable == self)) ||
        (applicationId.empty() && executable.empty())) {
        if (focusTimer_ != nullptr) {
            follower_.FocusLeft(focusTimer_->Time().NowMs());
            CheckFocus();
        }
        return;
    }
    focusedId_ = applicationId;
    focusedExecutable_ = executable;
    switchProblem_.clear();  // said of the application before
    const QString seen = QString::fromStdString(applicationId.empty() ? executable : applicationId);
    if (!seen.isEmpty()) {
        seenApplications_.removeAll(seen);
        seenApplications_.prepend(seen);
        // The dialog offers the latest; ids told by any program never pile up.
        while (seenApplications_.size() > kSeenApplicationsKept) {
            seenApplications_.removeLast();
        }
    }
    if (focusTimer_ == nullptr) {
        follower_ = FocusFollower(static_cast<std::uint64_t>(std::max(0, environment_.focusSettleMs)));
        focusTimer_ = new ClockTimer(environment_.waits != nullptr ? *environment_.waits : RealTime(), this);
        connect(focusTimer_, &ClockTimer::timeout, this, &MainWindow::CheckFocus);
    }
    // The rules are read at every change of the focus: kestrova-ctl rule changes them.
    const FocusRuleStore store(RulesPath());
    FocusRules rules;
    if (const std::string wrong = store.Load(rules); !wrong.empty()) {
        SetNotice(Notice::Switching, dialog::Tr(kRulesUnreadNotice).arg(QString::fromStdString(wrong)));
        return;
    }
    if (!(rules == follower_.Rules())) {
        follower_.SetRules(std::move(rules));
    }
    follower_.Focus(applicationId, executable, focusTimer_->Time().NowMs());
    CheckFocus();
}

bool MainWindow::UserHasChanges() const {
    return SettingsDiffer(records_.wanted, records_.saved) || !pendingLoad_.isEmpty();
}

void MainWindow::ShowSwitching() {
    const QString before = SwitchingText();
    const FocusFollower::Status status = follower_.Now();
    const QString active = QString::fromStdString(status.active);
    if (!switchProblem_.isEmpty()) {
        SetNotice(Notice::Switching, switchProblem_);
    } else if (status.paused) {
        SetNotice(Notice::Switching, dialog::Tr(kSwitchingPausedNotice));
    } else if (status.waitingForEdits) {
        SetNotice(Notice::Switching, dialog::Tr(kSwitchWaitsNotice).arg(QString::fromStdString(follower_.Wished())));
    } else if (active.isEmpty()) {
        SetNotice(Notice::Switching, QString());
    } else {
        SetNotice(Notice::Switching,
                  status.application.empty()
                      ? dialog::Tr(kSwitchedByDefaultNotice).arg(active)
                      : dialog::Tr(kSwitchedNotice).arg(active, QString::fromStdString(status.application)));
    }
    if (SwitchingText() != before) {
        emit bandChanged();  // the tray says it too
    }
}

void MainWindow::CheckFocus() {
    if (focusTimer_ == nullptr) {
        return;  // no focus was ever told
    }
    focusTimer_->Stop();
    // Changes the user has not applied, or a write of the user's under way, come first.
    follower_.SetUserEditing(UserHasChanges() || userActionsPending_ > 0);
    const std::uint64_t now = focusTimer_->Time().NowMs();
    // Without a mouse that answers nothing can be written: the wish waits for one.
    const std::optional<std::string> due = resetWanted_ ? follower_.Due(now) : std::nullopt;
    if (!due) {
        if (const std::optional<std::uint64_t> next = follower_.NextCheck(); next && *next > now) {
            focusTimer_->Start(*next - now);
        }
        ShowSwitching();
        return;
    }
    const QString name = QString::fromStdString(*due);
    // The configuration as loaded, when it was: the flow writes it, and then the mouse
    // holds it or not, whatever the user has typed since.
    auto loaded = std::make_shared<std::optional<SettingsRecord>>();
    auto deferred = std::make_shared<bool>(false);
    Job switchTo{kWritingNotice, [loaded](DeviceSession& session) {
        if (*loaded) {
            session.Apply();
        }
    }};
    switchTo.before = [this, name, loaded, deferred] {
        // The user began changes while the switch waited for a flow before it: they are
        // never overwritten, and the switch waits for them.
        if (UserHasChanges()) {
            *deferred = true;
            return;
        }
        SettingsRecord record = records_.wanted;
        if (const std::string wrong = LoadWritten(name.toStdString(), record); !wrong.empty()) {
            switchProblem_ = dialog::Tr("The configuration \u201c%1\u201d was not loaded: %2.")
                                 .arg(name, QString::fromStdString(wrong));
            return;
        }
        records_.wanted = record;
        *loaded = record;
        LoadSettingsPages();
        RefreshApplyButton();
    };
    switchTo.after = [this, loaded, deferred] {
        if (*deferred) {
            follower_.Deferred();
        } else {
            follower_.Written(loaded->has_value() && !SettingsDiffer(**loaded, records_.saved));
        }
        CheckFocus();
    };
    switchTo.userAction = true;
    switchTo.holdsPages = false;
    switchProblem_.clear();
    RunJob(std::move(switchTo));
}

}  // namespace kestrova
