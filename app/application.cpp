#include "application.h"
#include "dialog/translate.h"

#include <QApplication>
#include <QDBusConnection>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QMetaObject>
#include <QLocale>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <memory>
#include <optional>

#include "app/battery_notices.h"
#include "app/bus_owner.h"
#include "app/focus_wayland.h"
#include "app/focus_x11.h"
#include "app/main_window.h"
#include "app/service_link.h"
#include "app/single_instance.h"
#include "app/tray_client.h"
#include "app/tray_icon.h"
#include "app/window_finder.h"
#include "device/files/bounded_file.h"
#include "device/link/clock.h"
#include "device/session/device_context.h"
#include "device/files/device_lock.h"
#include "device/link/hid_log.h"
#include "device/sim/event_script.h"
#include "device/sim/simulated_hid.h"
#include "device/link/transport.h"

namespace kestrova {

namespace {

constexpr int kUsageError = 2;
// An events script is far smaller than this; a larger file is refused unread.

void PrintError(const QString& text) {
    QTextStream(stderr) << text << Qt::endl;
}

// Options the toolkit itself takes from the command line when it starts the window
// (-platform xcb, -display :1, ...): accepted here and left to it.
const char* const kToolkitOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                                "display", "geometry", "qwindowgeometry", "qwindowicon",
                                                "qwindowtitle", "session", "style", "stylesheet", "title", "name"};
const char* const kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

QString ScenarioList() {
    QStringList names;
    for (const std::string& name : sim::ScenarioNames()) {
        names << QString::fromStdString(name);
    }
    return names.join(QStringLiteral(", "));
}

struct Options {
    std::optional<std::string> scenario;
    std::optional<std::string> hidLogPath;
    sim::EventScript events;
    bool quit = false;
    bool tray = false;
    bool platformGiven = false;
    // For tests: the simulated devices' waits pass at once; stepped, the window's own
    // waits too pass only as a client moves their clock over the bus.
    bool virtualClock = false;
    bool steppedWaits = false;
};

// Where the window can be shown; an error text when there is plainly nowhere.
QString NoDisplayProblem(const Options& options) {
    if (options.platformGiven || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return {};
    }
    return QStringLiteral("No display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set. "
                          "kestrova-ctl works without one.");
}

const char* const kEventsHelp =
    "Play a timed script of events on the simulated devices (with --simulate). One event a line, the "
    "time in milliseconds since the start first: '<ms> plug|unplug wired|dongle', '<ms> sleep', "
    "'<ms> wake', '<ms> move', '<ms> hold-buttons', '<ms> battery <0-100>', "
    "'<ms> report <8 hex bytes>'; faults on the next transfers of the device in use: '<ms> fail <n> <errno "
    "name>', '<ms> busy <n>', '<ms> short <bytes>', '<ms> reject <status>', '<ms> unplug-during'; '#' starts a "
    "comment.";

// The script of --simulate-events; an error text when it cannot be used.
std::string ReadEventScript(const QString& path, sim::EventScript& script) {
    std::string text;
    const std::string wrong = ReadBoundedFile(path.toStdString(), sim::kLargestEventsScript, text);
    if (!wrong.empty()) {
        return QStringLiteral("The events script \"%1\" %2.").arg(path, QString::fromStdString(wrong)).toStdString();
    }
    script = sim::ParseEventScript(text);
    if (!script.error.empty()) {
        return QStringLiteral("The events script \"%1\", %2.").arg(path, QString::fromStdString(script.error))
            .toStdString();
    }
    return {};
}

// Reads the command line. Help and version print and end the process; any error is
// reported and gives the usage status, before anything else happens.
std::optional<Options> ParseOptions(const QCoreApplication& application) {
    QCommandLineParser parser;
    // "-platform offscreen" is one option, as the toolkit reads it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("Configures the Kestrova wireless mouse and its 4K dongle."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Run on a simulated device instead of real hardware. SCENARIO is one of: %1.").arg(ScenarioList()),
        QStringLiteral("SCENARIO"));
    const QCommandLineOption hidLog(QStringLiteral("hid-log"), QStringLiteral("Write every HID exchange to FILE."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption quit(QStringLiteral("quit"), QStringLiteral("Ask the running tool to end."));
    const QCommandLineOption tray(QStringLiteral("tray"),
                                  QStringLiteral("Start with only the tray icon, a client of the service; the window opens from its menu."));
    const QCommandLineOption events(QStringLiteral("simulate-events"), QString::fromLatin1(kEventsHelp),
                                    QStringLiteral("FILE"));
    QCommandLineOption clock(QStringLiteral("simulate-clock"), QString(), QStringLiteral("real|virtual|stepped"));
    clock.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({simulate, hidLog, quit, tray, events, clock});
    for (const char* name : kToolkitOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("VALUE"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kToolkitFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    if (!parser.parse(application.arguments())) {
        PrintError(parser.errorText());
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        parser.showHelp(0);
    }
    if (parser.isSet(version)) {
        parser.showVersion();
    }
    if (!parser.positionalArguments().isEmpty()) {
        PrintError(QStringLiteral("Unexpected argument \"%1\".").arg(parser.positionalArguments().first()));
        return std::nullopt;
    }
    Options options;
    options.quit = parser.isSet(quit);
    options.tray = parser.isSet(tray);
    if (parser.isSet(simulate)) {
        const std::string scenario = parser.value(simulate).toStdString();
        sim::SimulatedHid probe;
        if (!sim::ApplyScenario(probe, scenario)) {
            PrintError(QStringLiteral("Unknown scenario \"%1\"; use one of: %2.")
                           .arg(parser.value(simulate), ScenarioList()));
            return std::nullopt;
        }
        options.scenario = scenario;
    }
    options.platformGiven = parser.isSet(QStringLiteral("platform"));
    if (parser.isSet(hidLog)) {
        options.hidLogPath = parser.value(hidLog).toStdString();
    }
    if (parser.isSet(clock)) {
        const QString name = parser.value(clock);
        if (!options.scenario || (name != QLatin1String("virtual") && name != QLatin1String("real") &&
                                  name != QLatin1String("stepped"))) {
            PrintError(QStringLiteral("--simulate-clock takes real, virtual or stepped, with --simulate."));
            return std::nullopt;
        }
        options.virtualClock = name != QLatin1String("real");
        options.steppedWaits = name == QLatin1String("stepped");
    }
    if (parser.isSet(events)) {
        if (!options.scenario) {
            PrintError(QStringLiteral("--simulate-events plays on the simulated devices: give --simulate as well."));
            return std::nullopt;
        }
        if (const std::string wrong = ReadEventScript(parser.value(events), options.events); !wrong.empty()) {
            PrintError(QString::fromStdString(wrong));
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

void ReportHidLogFailures(HidLog& log, MainWindow& window) {
    QPointer<MainWindow> target(&window);
    log.SetFailureHandler([target](const std::string& message) {
        const QString text = QString::fromStdString(message);
        PrintError(text);
        // The failing write may happen on a reader thread: the window hears of it on its own.
        QMetaObject::invokeMethod(
            target, [target, text] {
                if (target) {
                    target->SetNotice(MainWindow::Notice::HidLog, text);
                }
            },
            Qt::QueuedConnection);
    });
}

// The window and what runs beside it, from the devices up, until it is closed: the
// owner of the mouse while it is open. `fromTray`: opened from the tray icon alone,
// which stays. `shown` points at the window while it is open.
void RunWindow(const Options& options, HidLog* log, Clock& clock, TestClock* steppedWaits, SingleInstanceGuard& guard,
               const QElapsedTimer& started, bool fromTray, MainWindow*& shown) {
    // On simulated devices, or with a HID log of its own, the window owns the mouse while
    // it is open; otherwise the service does and the window is its client. Without a
    // session bus there is no service to ask: the window owns the mouse then too.
    const bool client = !options.scenario && log == nullptr && QDBusConnection::sessionBus().isConnected();
    const std::unique_ptr<DeviceContext> devices =
        client ? nullptr : DeviceContext::Build({options.scenario.value_or(std::string()), log, true});
    sim::SimulatedHid noDevices;
    std::unique_ptr<ServiceLink> link = client ? std::make_unique<ServiceLink>() : nullptr;
    {
        // Held for the window's life, so that kestrova-ctl never talks to the mouse beside it.
        DeviceLock deviceLock;
        HidBackend* backend = client ? static_cast<HidBackend*>(&noDevices) : &devices->Backend();
        MainWindowEnvironment environment(client ? nullptr : devices->Hotplug());
        environment.topLevelWindowExists = TopLevelWindowExists;
        environment.waits = steppedWaits;
        environment.installedUdevRule = InstalledUdevRule;
        if (client) {
            environment.runFlow = [&link](const WindowFlow& flow, ServiceLink::Done done) {
                link->Run(flow, std::move(done));
            };
            environment.holdEdits = [&link](bool holding) { link->HoldEdits(holding); };
        } else {
            environment.tryLockDevice = [&deviceLock, backend] { return deviceLock.TryAcquire(*backend); };
            environment.lockPluggedDevices = [&deviceLock, backend] { deviceLock.LockNewNodes(*backend); };
            environment.deviceLockProblem = [&deviceLock] { return deviceLock.Problem(); };
        }
        MainWindow window(environment, *backend, clock);
        if (link) {
            link->SetOwnerOutcome([&window](const WindowOutcome& outcome) { window.OnOwnerOutcome(outcome); });
            link->SetOwnerGone([&window] { window.OnOwnerGone(); });
            link->SetProblem([&window](const QString& why) { window.OnOwnerRefused(why); });
            link->SetOwnerReplaced([&window] { window.OnOwnerReplaced(); });
        }
        if (log != nullptr) {
            ReportHidLogFailures(*log, window);
        }
        // A quit request and the end of the session close the window without asking,
        // whatever is open over it.
        QObject::connect(&guard, &SingleInstanceGuard::quitRequested, &window, [&window] { window.EndForQuit(); });
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, [&window] { window.OnSessionEnding(); });
        // The script's times count from the start of the process.
        for (const sim::ScriptEvent& event : options.events.events) {
            const qint64 due = std::max<qint64>(0, static_cast<qint64>(event.atMs) - started.elapsed());
            QTimer::singleShot(std::chrono::milliseconds(due), &window,
                               [&devices, event] {
                                   if (devices && devices->Simulated() != nullptr) {
                                       sim::PlayEvent(*devices->Simulated(), event);
                                   }
                               });
        }
        // The battery and the connection in the tray, where the desktop has one; low
        // battery said through the desktop's notifications, else the tray's message.
        std::unique_ptr<TrayIcon> tray;
        if (!fromTray && QSystemTrayIcon::isSystemTrayAvailable()) {
            tray = std::make_unique<TrayIcon>(window, AutostartEntryPath());
            tray->Show();
        }
        // A client leaves the notices to the service, which says them with no window too.
        std::unique_ptr<BatteryNotices> notices;
        if (!client) {
            notices = std::make_unique<BatteryNotices>(window, [&tray](const QString& title, const QString& text) {
                if (!tray || !QSystemTrayIcon::supportsMessages()) {
                    return false;
                }
                tray->ShowMessage(title, text);
                return true;
            });
        }
        // The mouse for every program of this user's session, over the bus, while the
        // window owns it.
        // On the simulated devices a client may play their events as the script does.
        SimulationHandler simulation;
        if (!client && devices->Simulated() != nullptr) {
            simulation.play = sim::EventPlayer(*devices->Simulated(), [&window](std::function<void()> play) {
                QMetaObject::invokeMethod(&window, std::move(play), Qt::QueuedConnection);
            });
            if (steppedWaits != nullptr) {
                // On the window's thread, where its timers look at the clock.
                simulation.advance = [&window, steppedWaits](std::uint32_t milliseconds) {
                    QMetaObject::invokeMethod(&window, [steppedWaits, milliseconds] { steppedWaits->Advance(milliseconds); },
                                              Qt::QueuedConnection);
                    return std::string();
                };
            }
        }
        std::unique_ptr<BusOwner> busOwner =
            client ? nullptr : std::make_unique<BusOwner>(window, std::string(), std::move(simulation));
        if (busOwner && !busOwner->Serving()) {
            PrintError(QStringLiteral("Not on the session bus (%1): kestrova-ctl works beside the window only "
                                      "once it is closed.")
                           .arg(QString::fromStdString(busOwner->Problem())));
        }
        // On an X11 desktop and on a wlroots compositor the window follows the application
        // in use itself; on Plasma and GNOME the desktop's script or extension tells it over
        // the bus.
        const auto follow = [&window](const QString& application, const QString& executable) {
            window.FollowFocus(application.toStdString(), executable.toStdString());
        };
        std::unique_ptr<X11FocusSource> x11Focus;
        std::unique_ptr<WaylandFocusSource> waylandFocus;
        MainWindow::FocusSource focusSource = MainWindow::FocusSource::None;
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            waylandFocus = std::make_unique<WaylandFocusSource>();
            if (waylandFocus->Available()) {
                QObject::connect(waylandFocus.get(), &WaylandFocusSource::focusChanged, &window, follow);
                focusSource = MainWindow::FocusSource::Wlroots;
            }
        } else if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            x11Focus = std::make_unique<X11FocusSource>();
            if (x11Focus->Available()) {
                QObject::connect(x11Focus.get(), &X11FocusSource::focusChanged, &window, follow);
                focusSource = MainWindow::FocusSource::X11;
            }
        }
        window.SetFocusAvailability(MainWindow::FocusAvailability(focusSource));
        // The service follows the focus for a client, on the same desktop.
        if (client) {
            x11Focus.reset();
            waylandFocus.reset();
            focusSource = MainWindow::FocusSource::None;
        }
        // A quit that came while start-up showed a message ends the tool here.
        if (window.OnInitDialog() && !window.Ending()) {
            if (focusSource == MainWindow::FocusSource::X11) {
                x11Focus->ReadActiveWindow();
            } else if (focusSource == MainWindow::FocusSource::Wlroots) {
                waylandFocus->SayFocus();
            }
            shown = &window;
            window.exec();
            shown = nullptr;
        }
        window.FinishDeviceWork();
        if (log != nullptr) {
            log->SetFailureHandler({});
        }
    }
}

int Application::Run(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-config"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.03"));
    // The command line is read before the toolkit connects to a display, so that a
    // wrong option, help and --quit work without one.
    auto commandLine = std::make_unique<QCoreApplication>(argc, argv);
    const std::optional<Options> options = ParseOptions(*commandLine);
    if (!options) {
        return kUsageError;
    }
    if (options->quit) {
        QString problem;
        if (!SingleInstanceGuard::SendQuitCommand(30000, &problem)) {
            PrintError(problem);
            return 1;
        }
        return 0;
    }
    if (const QString problem = NoDisplayProblem(*options); !problem.isEmpty()) {
        PrintError(problem);
        return 1;
    }
    commandLine.reset();
    QApplication application(argc, argv);
    // The user's language, where the tool has a translation for it.
    dialog::InstallTranslation(QLocale::system());
    QApplication::setApplicationDisplayName(dialog::Tr("Quillmark Kestrova 4k Configuration Tool"));

    // The log is opened before the instance is taken, so that a log that cannot be
    // opened never leaves a copy holding the instance without a window.
    // With the simulated devices' virtual clock the log's times are those of the waits, as
    // kestrova-ctl's and the service's are.
    TestClock virtualClock;
    Clock& clock = options->virtualClock ? static_cast<Clock&>(virtualClock) : RealTime();
    TestClock steppedClock;
    TestClock* steppedWaits = options->steppedWaits ? &steppedClock : nullptr;
    std::unique_ptr<HidLog> log;
    if (options->hidLogPath) {
        log = std::make_unique<HidLog>(*options->hidLogPath, clock);
        if (!log->Valid()) {
            PrintError(QStringLiteral("Cannot write the HID log \"%1\": %2.")
                           .arg(QString::fromStdString(*options->hidLogPath),
                                QString::fromStdString(log->OpenError())));
            return kUsageError;
        }
    }

    SingleInstanceGuard guard;
    switch (guard.Acquire()) {
        case SingleInstanceGuard::Outcome::AnotherInstanceRuns:
            return 0;  // end at once, silently
        case SingleInstanceGuard::Outcome::Unavailable:
            PrintError(guard.Problem() + QStringLiteral("; starting without the one-instance guard."));
            break;
        case SingleInstanceGuard::Outcome::Acquired:
            break;
    }
    if (log) {
        log->Truncate();
    }

    if (options->tray && QSystemTrayIcon::isSystemTrayAvailable()) {
        // Only the tray icon: a client of the owner of the mouse (the service), with no
        // window built until it is opened; closing the window ends it, and the mouse goes
        // back to the service. A quit ends the tool.
        QApplication::setQuitOnLastWindowClosed(false);
        MainWindow* shown = nullptr;
        bool quitAfterWindow = false;
        const auto openWindow = [&] {
            if (shown != nullptr) {
                shown->raise();
                shown->activateWindow();
                return;
            }
            RunWindow(*options, log.get(), clock, steppedWaits, guard, started, true, shown);
            if (quitAfterWindow) {
                QCoreApplication::quit();
            }
        };
        // With the window open, its changes not yet applied are asked about first.
        const auto quit = [&] {
            if (shown == nullptr) {
                QCoreApplication::quit();
                return;
            }
            quitAfterWindow = true;
            shown->QuitFromTray();
        };
        TrayClient tray(AutostartEntryPath(), openWindow, quit);
        QObject::connect(&guard, &SingleInstanceGuard::quitRequested, &application, &QCoreApplication::quit);
        tray.Show();
        application.exec();
        return 0;
    }
    if (options->tray) {
        PrintError(dialog::Tr("The desktop has no tray: the window opens instead."));
    }
    MainWindow* shown = nullptr;
    RunWindow(*options, log.get(), clock, steppedWaits, guard, started, false, shown);
    return 0;
}

}  // namespace kestrova
