/*
 * Puts the main window's state and commands into a tray icon, and manages the desktop entry that
 * starts the service with the session. TrayIcon holds no device state: Refresh() reads the
 * window's texts and battery values whenever bandChanged fires, and menu choices go to the window.
 * ToggleAutostart() looks for the service beside the program and calls SetAutostart(), which
 * builds the entry with AutostartExec() and writes or removes it. TrayToolTip() and
 * ToggleAutostart() are free functions, so the tray without a window uses them too.
 */
#include "tray_icon.h"
#include "device/bus/bus_client.h"
#include "dialog/translate.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device/files/bounded_file.h"
#include "dialog/message_box.h"

#include "main_window.h"

namespace kestrova {

namespace {

const char* const kToolTipTitle = "Quillmark Kestrova";
// The band's own captions.
const char* const kConnectionCaption = "Connection:";
const char* const kBatteryCaption = "Battery Level:";
const char* const kNotAnswering = "N/A";

}  // namespace

// An unset or relative XDG_CONFIG_HOME is ignored and ".config" in the home folder used, so a home
// of /home/user gives /home/user/.config/autostart/kestrova-config.desktop.
QString AutostartEntryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/autostart/kestrova-config.desktop");
}

// Turns a program's path into the value of an Exec line, or an empty text when the path holds a
// control character, such as a line break that would end the line early. The path /opt/a$b becomes
// "/opt/a\\$b" with its quotes: one backslash escapes the dollar, and the last step doubles it. A
// percent sign in /opt/50% becomes "/opt/50%%".
QString AutostartExec(const QString& program) {
    for (const QChar c : program) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return {};
        }
    }
    // Inside the quotes a backslash escapes ", `, $ and itself; a field code's % is
    // doubled; then the value as a whole doubles each backslash once more.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    QString exec = QStringLiteral("\"%1\"").arg(quoted);
    // Doubled after the path is in place, since doing it earlier on the template would spoil its
    // own %1.
    exec.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Comes after the quoting, so that the backslashes added there are doubled too: one backslash
    // in the path ends as four.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return exec;
}

// Returns an empty text on success and the reason otherwise. Turning off an entry that does not
// exist counts as success, so the call can be repeated.
QString SetAutostart(const QString& path, const QString& program, bool on) {
    const QByteArray file = QFile::encodeName(path);
    if (!on) {
        // A link at the name goes itself; what it points to stays.
        if (::unlink(file.constData()) != 0 && errno != ENOENT) {
            return QString::fromLocal8Bit(std::strerror(errno));
        }
        return {};
    }
    const QString exec = AutostartExec(program);
    if (exec.isEmpty()) {
        return dialog::Tr("the program's path \"%1\" holds a line break, which no autostart entry can name")
            .arg(program);
    }
    // The autostart folder may not exist yet for a new user; mkpath() makes the missing parents
    // and also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return dialog::Tr("the folder %1 cannot be made").arg(QFileInfo(path).path());
    }
    // The path goes in with a single arg() call, which does not scan inserted text again, so the
    // doubled percent signs in `exec` reach the file as they are.
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Quillmark Kestrova 4k Configuration Tool\n"
                              "Comment=Switching by application and low-battery notices for the mouse\n"
                              "Exec=%1\n"
                              "Icon=kestrova-config\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(exec);
    return QString::fromStdString(ReplaceFileAtomically(file.toStdString(), entry.toUtf8().toStdString(), 0644));
}

TrayIcon::TrayIcon(MainWindow& window, QString autostartPath, QObject* parent)
    : QObject(parent),
      window_(window),
      autostartPath_(std::move(autostartPath)),
      icon_(new QSystemTrayIcon(this)),
      menu_(new QMenu()) {
    QAction* open = menu_->addAction(dialog::Tr(kOpenCaption));
    connect(open, &QAction::triggered, &window_, &MainWindow::ShowFromTray);
    // The configurations, the one the mouse holds checked: one chosen is written to the
    // mouse at once, and can be undone from the window.
    QMenu* configurations = menu_->addMenu(dialog::Tr(kConfigurationsCaption));
    // Rebuilt at each opening, so configurations saved or deleted since are reflected. An empty
    // submenu gets one disabled line instead of opening with nothing in it.
    connect(configurations, &QMenu::aboutToShow, this, [this, configurations] {
        configurations->clear();
        window_.AddConfigurationChoices(configurations, [this](const QString& name) { window_.WriteConfiguration(name); });
        if (configurations->isEmpty()) {
            configurations->addAction(dialog::Tr(MainWindow::kNoneSavedCaption))->setEnabled(false);
        }
    });
    // Switching by application, paused and resumed from here as in the rules' dialog.
    QAction* pause = menu_->addAction(dialog::Tr("Pause Switching by Application"));
    pause->setCheckable(true);
    // Asked of the window just before the menu shows, as the rules' dialog can change it too. The
    // write below hangs on triggered, which setChecked() does not emit.
    connect(menu_, &QMenu::aboutToShow, pause, [this, pause] { pause->setChecked(window_.SwitchingPaused()); });
    connect(pause, &QAction::triggered, this, [this](bool paused) { window_.SetSwitchingPaused(paused); });
    menu_->addSeparator();
    autostart_ = menu_->addAction(dialog::Tr(kAutostartCaption));
    autostart_->setCheckable(true);
    // Set before toggled is connected, so showing whether the entry exists does not write or
    // remove it.
    autostart_->setChecked(QFileInfo::exists(autostartPath_));
    connect(autostart_, &QAction::toggled, this, &TrayIcon::OnAutostartToggled);
    menu_->addSeparator();
    QAction* quit = menu_->addAction(dialog::Tr(kQuitCaption));
    connect(quit, &QAction::triggered, &window_, &MainWindow::QuitFromTray);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            window_.ShowFromTray();
        }
    });
    connect(&window_, &MainWindow::bandChanged, this, &TrayIcon::Refresh);
    Refresh();
}

// The menu has no parent and the tray icon does not own it, so it has to be deleted by hand.
TrayIcon::~TrayIcon() {
    delete menu_;
}

void TrayIcon::Show() {
    icon_->show();
}

void TrayIcon::ShowMessage(const QString& title, const QString& text) {
    icon_->showMessage(title, text, QSystemTrayIcon::Warning);
}

// Takes the texts as the band already shows them, translated, so the tool tip and the window
// agree. The constructor calls this once, as bandChanged may not fire until something changes.
void TrayIcon::Refresh() {
    const QString connection = window_.Text(MainWindow::kConnectionTextId);
    const QString battery = window_.Text(MainWindow::kBatteryTextId);
    const bool answering = window_.MouseInUse();
    const int level = window_.ShownBatteryLevel();
    const bool wired = window_.ShownBatteryWired();
    toolTip_ = TrayToolTip(connection, battery, answering, window_.SwitchingText());

    look_ = TrayLook{answering, level, wired};
    icon_->setIcon(TrayIconFor(look_));
    icon_->setToolTip(toolTip_);
}

void TrayIcon::OnAutostartToggled(bool on) {
    ToggleAutostart(autostart_, autostartPath_, on);
}

// The title and connection lines are always there; the battery and switching lines join when they
// have something to say. A mouse that does not answer, with no connection text, gives two lines,
// the second "Connection: N/A". A battery text left from before is dropped while the mouse does
// not answer.
QString TrayToolTip(const QString& connection, const QString& battery, bool answering, const QString& switching) {
    QStringList lines{dialog::Tr(kToolTipTitle),
                      QStringLiteral("%1 %2").arg(dialog::Tr(kConnectionCaption),
                                                  connection.isEmpty() ? dialog::Tr(kNotAnswering) : connection)};
    if (answering && !battery.isEmpty()) {
        lines << QStringLiteral("%1 %2").arg(dialog::Tr(kBatteryCaption), battery);
    }
    // Which configuration switching by application chose, and why.
    if (!switching.isEmpty()) {
        lines << switching;
    }
    return lines.join(QLatin1Char('\n'));
}

void ToggleAutostart(QAction* action, const QString& path, bool on) {
    // The session starts the service, which owns the mouse without a window: switching
    // by application and the low-battery notices work from the start.
    const QString service =
        QString::fromStdString(BusClient::ServiceBeside(QCoreApplication::applicationFilePath().toStdString()));
    // `wrong` carries the first problem met: without the service the entry is not touched, and an
    // empty text at the end means the change was made.
    QString wrong = service.isEmpty() ? dialog::Tr("kestrova-service is not installed beside %1")
                                            .arg(QCoreApplication::applicationFilePath())
                                      : QString();
    if (wrong.isEmpty()) {
        wrong = SetAutostart(path, service, on);
    }
    if (!wrong.isEmpty()) {
        // By now the action already shows the state the user asked for. It is put back to whether
        // the entry exists, with signals blocked, because toggled would otherwise call this
        // function again from within itself.
        const QSignalBlocker blocker(action);
        action->setChecked(QFileInfo::exists(path));
        // There is no parent window to give, since the tray can run without one. Path and reason
        // go into one arg() call, so a percent sign in the path is not read as a placeholder.
        dialog::ShowMessageBox(nullptr, (on ? dialog::Tr("The autostart entry %1 was not written: %2.")
                                            : dialog::Tr("The autostart entry %1 was not removed: %2."))
                                            .arg(path, wrong));
    }
}

}  // namespace kestrova

#include "moc_tray_icon.cpp"
