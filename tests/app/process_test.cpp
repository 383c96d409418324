// The tool as a process: one instance per user, the quit command, the checks made
// before the instance is taken, and the HID log of a start-up on the simulated mouse.
// Every copy started here has its own runtime directory, so a tool the user has open
// never meets these.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "app/single_instance.h"
#include "device/files/device_lock.h"
#include "device/link/clock.h"
#include "device/sim/simulated_hid.h"
#include "instance_wait.h"
#include "try_wait.h"

using kestrova::SingleInstanceGuard;
using kestrova::testing::WaitForInstance;

namespace {

QProcess* StartTool(const QStringList& arguments, QObject* parent, bool display = true) {
    auto* process = new QProcess(parent);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (display) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment.remove(QString::fromLatin1(name));
        }
    }
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(KESTROVA_CONFIG_BINARY), arguments);
    return process;
}

// A plain connection to the instance's socket, as any program makes it; -1 when none.
int Knock() {
    const QByteArray path = SingleInstanceGuard::SocketPath().toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor >= 0 && ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Whether the instance has closed its end of a connection (what it closed stays closed).
bool ClosedByTheInstance(int descriptor) {
    char next = 0;
    return ::recv(descriptor, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

struct Ended {
    int status = -1;
    QByteArray errors;
};

Ended RunToEnd(const QStringList& arguments, QObject* parent, int timeoutMs = 10000, bool display = true) {
    QProcess* process = StartTool(arguments, parent, display);
    if (!process->waitForFinished(timeoutMs)) {
        process->kill();
        process->waitForFinished();
        return {};
    }
    return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
            process->readAllStandardError()};
}

// True once the process has ended, also when it was reaped while an event loop ran
// (then waitForFinished alone would say false).
bool Finished(QProcess* process, int timeoutMs) {
    return process->state() == QProcess::NotRunning || process->waitForFinished(timeoutMs);
}

// The process is gone, or a zombie that only waits to be reaped.
bool HasEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName >= 0 && line.mid(afterName + 2, 1) == "Z";
}

}  // namespace

class ProcessTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void OneInstancePerUserAndTheQuitCommand();
    void QuitReturnsOnlyOnceTheToolHasEnded();
    void ArgumentsAreCheckedBeforeTheInstance();
    void AFifoLogIsRefusedAtOnce();
    void ALogThatCannotBeWrittenIsReportedAndTheToolGoesOn();
    void ASocketUnderTheOldSharedNameDoesNotStopTheTool();
    void APeerThatFloodsTheInstanceIsDropped();
    void QuitFromAnotherUserIsRefused();
    void AQuitWaitsForAPlaceInAFullInstance();
    void APeerThatLeftDoesNotKeepItsPlace();
    void AnEventsScriptPlaysOnTheSimulatedDevices();
    void AWrongEventsScriptEndsTheToolBeforeStartUp();
    void WithoutADisplayTheCommandLineStillAnswers();
    void AWindowStartedBesideKestrovaCtlWaitsForIt();

private:
    std::unique_ptr<QTemporaryDir> runtime_;
};

void ProcessTest::init() {
    runtime_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid());
    ::chmod(QFile::encodeName(runtime_->path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
}

void ProcessTest::cleanup() {
    // Whatever a failed test left running ends here.
    for (QProcess* process : findChildren<QProcess*>()) {
        process->kill();
        process->waitForFinished();
        delete process;
    }
}

void ProcessTest::OneInstancePerUserAndTheQuitCommand() {
    const QString logPath = runtime_->filePath(QStringLiteral("hid.log"));
    {
        QFile stale(logPath);  // a log left from before is replaced, not appended to
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left over\n");
    }
    // On the simulated devices' virtual clock: the log's times are the waits themselves.
    QProcess* first = StartTool({QStringLiteral("--simulate=wired"), QStringLiteral("--simulate-clock=virtual"),
                                 QStringLiteral("--hid-log=") + logPath},
                                this);
    QVERIFY(WaitForInstance());

    // A second start ends at once and silently, and leaves the first one's log alone.
    QCOMPARE(RunToEnd({QStringLiteral("--simulate=none"), QStringLiteral("--hid-log=") + logPath}, this).status, 0);
    QCOMPARE(first->state(), QProcess::Running);

    QCOMPARE(RunToEnd({QStringLiteral("--quit")}, this).status, 0);
    QVERIFY(Finished(first, 10000));
    QCOMPARE(first->exitCode(), 0);

    // The start-up exchange, in order, one line per event.
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QStringList events;
    QList<qint64> times;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3) {
            continue;
        }
        QCOMPARE(fields[1], QByteArray("4c32"));
        times << fields[0].toLongLong();
        // A request by its command byte, an answer by its length.
        QString event = QString::fromLatin1(fields[2]);
        if (fields[2] == "set_feature") {
            event += QLatin1Char(' ') + QString::fromLatin1(fields[4]);
        } else if (fields[2] == "get_feature") {
            event += QLatin1Char(' ') + QString::number(fields.size() - 3);
        }
        events << event;
    }
    // The command handle, then the listener's own handle on the input collection; at
    // the end the command handle closes, then the listener stops.
    QCOMPARE(events, (QStringList{"open", "open", "reader_start", "set_feature 0e", "get_feature 64",
                                  "set_feature b4", "get_feature 64", "set_feature 12", "get_feature 1041", "close",
                                  "open", "close", "close", "reader_end"}));
    QVERIFY(std::is_sorted(times.begin(), times.end()));
    QVERIFY(times[4] - times[3] >= 150);  // the wait after ReadDeviceInfo

    // With the first gone, a new instance starts normally.
    QProcess* again = StartTool({QStringLiteral("--simulate=none")}, this);
    QVERIFY(WaitForInstance());
    QCOMPARE(RunToEnd({QStringLiteral("--quit")}, this).status, 0);
    QVERIFY(Finished(again, 10000));
    QCOMPARE(again->exitCode(), 0);
    // And with nobody running, --quit says so.
    QCOMPARE(RunToEnd({QStringLiteral("--quit")}, this).status, 1);
}

void ProcessTest::QuitReturnsOnlyOnceTheToolHasEnded() {
    // The mouse answers the first command busy: start-up spends most of a second in real
    // device waits, and the tool reads its commands only after that.
    const QString script = runtime_->filePath(QStringLiteral("events.txt"));
    const QString logPath = runtime_->filePath(QStringLiteral("hid.log"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0 busy 1\n");
    }
    const auto logged = [&logPath] {
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    QProcess* busy = StartTool({QStringLiteral("--simulate=wired"), QStringLiteral("--simulate-events=") + script,
                                QStringLiteral("--hid-log=") + logPath},
                               this);
    QVERIFY(WaitForInstance());
    // The quit goes out while start-up has not yet asked for the configuration.
    QVERIFY2(!logged().contains("set_feature a1 12"), logged().constData());
    QCOMPARE(RunToEnd({QStringLiteral("--quit")}, this, 30000).status, 0);
    // The kernel closes a process's descriptors just before it turns into a zombie: a
    // moment's grace, far shorter than the start-up the tool was still busy with.
    TRY_VERIFY_WITH_TIMEOUT(HasEnded(busy->processId()), 1000);
    // By then it had read the configuration and closed the mouse.
    const QByteArray log = logged();
    QVERIFY2(log.indexOf("get_feature a0 01", log.indexOf("set_feature a1 12")) > 0, log.constData());
    QVERIFY2(log.endsWith("reader_end\n"), log.constData());
    QVERIFY(Finished(busy, 5000));
    QCOMPARE(busy->exitCode(), 0);
}

void ProcessTest::ArgumentsAreCheckedBeforeTheInstance() {
    QProcess* running = StartTool({QStringLiteral("--simulate=none")}, this);
    QVERIFY(WaitForInstance());
    const QList<QStringList> wrong = {{QStringLiteral("--simulate=garbage")},
                                      {QStringLiteral("stray")},
                                      {QStringLiteral("--no-such-option")},
                                      {QStringLiteral("--quit"), QStringLiteral("stray")}};
    for (const QStringList& arguments : wrong) {
        const Ended ended = RunToEnd(arguments, this);
        QCOMPARE(ended.status, 2);
        QVERIFY2(!ended.errors.isEmpty(), qPrintable(arguments.join(' ')));
    }
    QCOMPARE(running->state(), QProcess::Running);  // the wrong --quit reached nobody
    QCOMPARE(RunToEnd({QStringLiteral("--quit")}, this).status, 0);
}

void ProcessTest::AFifoLogIsRefusedAtOnce() {
    const QByteArray fifo = QFile::encodeName(runtime_->filePath(QStringLiteral("log.fifo")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const Ended ended = RunToEnd({QStringLiteral("--simulate=none"), QStringLiteral("--hid-log=") + fifo}, this, 5000);
    QCOMPARE(ended.status, 2);
    QVERIFY(ended.errors.contains("FIFO"));
    // It never took the instance: the next start does.
    QProcess* next = StartTool({QStringLiteral("--simulate=none")}, this);
    QVERIFY(WaitForInstance());
    QCOMPARE(RunToEnd({QStringLiteral("--quit")}, this).status, 0);
    QVERIFY(Finished(next, 10000));
}

void ProcessTest::ALogThatCannotBeWrittenIsReportedAndTheToolGoesOn() {
    QProcess* tool = StartTool({QStringLiteral("--simulate=wired"), QStringLiteral("--simulate-clock=virtual"),
                                QStringLiteral("--hid-log=/dev/full")},
                               this);
    QVERIFY(WaitForInstance());
    QByteArray errors;
    TRY_VERIFY_WITH_TIMEOUT((errors += tool->readAllStandardError()).contains("/dev/full"), 10000);
    QCOMPARE(tool->state(), QProcess::Running);
    QCOMPARE(RunToEnd({QStringLiteral("--quit")}, this).status, 0);
    QVERIFY(Finished(tool, 10000));
    QCOMPARE(tool->exitCode(), 0);
}

void ProcessTest::ASocketUnderTheOldSharedNameDoesNotStopTheTool() {
    // Anyone could bind a name in the abstract namespace before the user's tool.
    QLocalServer squatter;
    squatter.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    QVERIFY(squatter.listen(QStringLiteral("QLK Kestrova 4k Configuration Tool uid%1").arg(::getuid())));
    QProcess* tool = StartTool({QStringLiteral("--simulate=none")}, this);
    QVERIFY(WaitForInstance());
    QCOMPARE(tool->state(), QProcess::Running);
    QCOMPARE(RunToEnd({QStringLiteral("--quit")}, this).status, 0);
    QVERIFY(Finished(tool, 10000));
    QVERIFY(!squatter.hasPendingConnections());
}

void ProcessTest::APeerThatFloodsTheInstanceIsDropped() {
    QProcess* tool = StartTool({QStringLiteral("--simulate=none")}, this);
    QVERIFY(WaitForInstance());
    QLocalSocket flood;
    flood.connectToServer(SingleInstanceGuard::SocketPath());
    QVERIFY(flood.waitForConnected(2000));
    flood.write(QByteArray(4 * 1024 * 1024, 'q'));
    TRY_COMPARE_WITH_TIMEOUT(flood.state(), QLocalSocket::UnconnectedState, 10000);
    QCOMPARE(tool->state(), QProcess::Running);
    QCOMPARE(RunToEnd({QStringLiteral("--quit")}, this).status, 0);
    QVERIFY(Finished(tool, 10000));
}

void ProcessTest::QuitFromAnotherUserIsRefused() {
    // This process plays the other user: the guard accepts commands only from uid + 1.
    {
        SingleInstanceGuard guard(::getuid() + 1, kestrova::RealTime());
        QCOMPARE(guard.Acquire(), SingleInstanceGuard::Outcome::Acquired);
        QSignalSpy quits(&guard, &SingleInstanceGuard::quitRequested);
        QVERIFY(!SingleInstanceGuard::SendQuitCommand(200));
        // The guard takes connections in the order they came: once a later one is turned
        // away, the quit before it has been turned away too, unheard.
        const int later = Knock();
        QVERIFY(later >= 0);
        TRY_VERIFY_WITH_TIMEOUT(ClosedByTheInstance(later), 5000);
        ::close(later);
        QCoreApplication::processEvents();  // what a kept peer had sent would be read now
        QCOMPARE(quits.count(), 0);
    }
    SingleInstanceGuard guard;
    QCOMPARE(guard.Acquire(), SingleInstanceGuard::Outcome::Acquired);
    SingleInstanceGuard second;
    QCOMPARE(second.Acquire(), SingleInstanceGuard::Outcome::AnotherInstanceRuns);
    QSignalSpy quits(&guard, &SingleInstanceGuard::quitRequested);
    // The asker waits for this process to end, which it does not: it gives up. The
    // command it left is then heard.
    QVERIFY(!SingleInstanceGuard::SendQuitCommand(200));
    QVERIFY(quits.wait(3000));
}

void ProcessTest::AQuitWaitsForAPlaceInAFullInstance() {
    {
        // The instance in this process, its peers' patience on a test clock.
        kestrova::TestClock clock;
        SingleInstanceGuard guard(::getuid(), clock);
        QCOMPARE(guard.Acquire(), SingleInstanceGuard::Outcome::Acquired);
        QSignalSpy quits(&guard, &SingleInstanceGuard::quitRequested);
        // Eight idle connections fill the instance.
        std::vector<int> idle;
        for (int i = 0; i < 8; ++i) {
            idle.push_back(Knock());
            QVERIFY(idle.back() >= 0);
            QCoreApplication::processEvents();
        }
        // A quit while they wait is turned away unheard: closed, with no answer.
        const auto askToQuit = [] {
            const int asker = Knock();
            return asker >= 0 && ::send(asker, "quit\n", 5, MSG_NOSIGNAL) == 5 ? asker : -1;
        };
        const auto answer = [](int asker) {
            char bytes[16] = {};
            const ssize_t got = ::recv(asker, bytes, sizeof bytes - 1, MSG_DONTWAIT);
            return got > 0 ? QByteArray(bytes, static_cast<qsizetype>(got)) : QByteArray();
        };
        const int early = askToQuit();
        QVERIFY(early >= 0);
        TRY_VERIFY_WITH_TIMEOUT(ClosedByTheInstance(early), 5000);
        clock.Advance(1999);
        const int almost = askToQuit();
        QVERIFY(almost >= 0);
        TRY_VERIFY_WITH_TIMEOUT(ClosedByTheInstance(almost), 5000);
        QCOMPARE(quits.count(), 0);

        // kestrova-config --quit, turned away in turn, asks again; at two seconds the idle
        // peers are let go, and its request is heard.
        QProcess* quit = StartTool({QStringLiteral("--quit")}, this);
        clock.Advance(1);
        TRY_COMPARE_WITH_TIMEOUT(quits.count(), 1, 10000);
        // It waits for this process to end, which the test does not: it is stopped here.
        QCOMPARE(quit->state(), QProcess::Running);
        quit->kill();
        QVERIFY(Finished(quit, 5000));
        // A quit heard is answered.
        const int heard = askToQuit();
        QVERIFY(heard >= 0);
        TRY_COMPARE_WITH_TIMEOUT(answer(heard), QByteArray("ending\n"), 5000);
        QCOMPARE(quits.count(), 2);
        for (int descriptor : idle) {
            QVERIFY(ClosedByTheInstance(descriptor));
            ::close(descriptor);
        }
        ::close(early);
        ::close(almost);
        ::close(heard);
    }

    // With nobody running, --quit says so and returns at once.
    const Ended none = RunToEnd({QStringLiteral("--quit")}, this);
    QCOMPARE(none.status, 1);
    QVERIFY2(none.errors.contains("No kestrova-config is running"), none.errors.constData());
}

void ProcessTest::APeerThatLeftDoesNotKeepItsPlace() {
    // A window busy starting up has not yet seen that a peer left when the next ones
    // knock: the one that left must not keep a live one out.
    SingleInstanceGuard guard;
    QCOMPARE(guard.Acquire(), SingleInstanceGuard::Outcome::Acquired);
    std::vector<int> idle;
    const int left = Knock();
    QVERIFY(left >= 0);
    QCoreApplication::processEvents();
    for (int i = 0; i < 7; ++i) {
        idle.push_back(Knock());
        QVERIFY(idle.back() >= 0);
        QCoreApplication::processEvents();
    }
    // The eight places are taken. One leaves, and before the instance looks again an
    // eighth idle peer and a ninth knock.
    ::close(left);
    idle.push_back(Knock());
    const int ninth = Knock();
    QVERIFY(idle.back() >= 0 && ninth >= 0);
    TRY_VERIFY_WITH_TIMEOUT(ClosedByTheInstance(ninth), 1000);
    for (int descriptor : idle) {
        QVERIFY(!ClosedByTheInstance(descriptor));
        ::close(descriptor);
    }
    ::close(ninth);
}

void ProcessTest::AnEventsScriptPlaysOnTheSimulatedDevices() {
    const QString script = runtime_->filePath(QStringLiteral("events.txt"));
    const QString logPath = runtime_->filePath(QStringLiteral("hid.log"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# the mouse is plugged in after a while\n300 plug wired\n");
    }
    // The script's times are real; the simulated devices' own waits pass at once.
    QProcess* tool = StartTool({QStringLiteral("--simulate=none"), QStringLiteral("--simulate-clock=virtual"),
                                QStringLiteral("--simulate-events=") + script, QStringLiteral("--hid-log=") + logPath},
                               this);
    QVERIFY(WaitForInstance());
    // It arrives, and after the settling wait its configuration is read.
    TRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile log(logPath);
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("4c32 set_feature a1 12");
        }(),
        10000);
    QCOMPARE(RunToEnd({QStringLiteral("--quit")}, this).status, 0);
    QVERIFY(Finished(tool, 10000));
}

void ProcessTest::AWrongEventsScriptEndsTheToolBeforeStartUp() {
    const QString script = runtime_->filePath(QStringLiteral("events.txt"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0 plug wired\n100 battery high\n");
    }
    Ended ended = RunToEnd({QStringLiteral("--simulate=none"), QStringLiteral("--simulate-events=") + script}, this);
    QCOMPARE(ended.status, 2);
    QVERIFY2(ended.errors.contains("line 2: the battery level \"high\""), ended.errors.constData());
    ended = RunToEnd({QStringLiteral("--simulate-events=") + script}, this);  // without --simulate
    QCOMPARE(ended.status, 2);
    QVERIFY(ended.errors.contains("--simulate"));
    // A script that never ends is refused before it fills the memory.
    ended = RunToEnd({QStringLiteral("--simulate=none"), QStringLiteral("--simulate-events=/dev/zero")}, this);
    QCOMPARE(ended.status, 2);
    QVERIFY2(ended.errors.contains("is larger than"), ended.errors.constData());
}

void ProcessTest::WithoutADisplayTheCommandLineStillAnswers() {
    Ended ended = RunToEnd({QStringLiteral("--bogus")}, this, 10000, false);
    QCOMPARE(ended.status, 2);
    QVERIFY2(ended.errors.contains("bogus"), ended.errors.constData());
    ended = RunToEnd({QStringLiteral("--simulate=garbage")}, this, 10000, false);
    QCOMPARE(ended.status, 2);
    QCOMPARE(RunToEnd({QStringLiteral("--version")}, this, 10000, false).status, 0);
    // The window itself needs one, and says so instead of aborting.
    ended = RunToEnd({QStringLiteral("--simulate=wired")}, this, 10000, false);
    QCOMPARE(ended.status, 1);
    QVERIFY2(ended.errors.contains("No display"), ended.errors.constData());
    // The toolkit's own options still reach it.
    ended = RunToEnd({QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--bogus")}, this);
    QCOMPARE(ended.status, 2);
    QVERIFY2(ended.errors.contains("bogus") && !ended.errors.contains("platform"), ended.errors.constData());
}

void ProcessTest::AWindowStartedBesideKestrovaCtlWaitsForIt() {
    // This test holds the device as a running kestrova-ctl does.
    kestrova::sim::SimulatedHid sim;
    auto ctl = std::make_unique<kestrova::DeviceLock>();
    QVERIFY(ctl->TryAcquire(sim));
    const QString logPath = runtime_->filePath(QStringLiteral("hid.log"));
    QProcess* tool = StartTool({QStringLiteral("--simulate=wired"), QStringLiteral("--simulate-clock=virtual"),
                                QStringLiteral("--hid-log=") + logPath},
                               this);
    QVERIFY(WaitForInstance());
    const auto logged = [&logPath] {
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    // It says on stderr that it waits, and has not had a single exchange meanwhile.
    QByteArray said;
    TRY_VERIFY_WITH_TIMEOUT((said += tool->readAllStandardError())
                                .contains("kestrova-config: Another program is using the mouse (kestrova-ctl): waiting "
                                          "for it to finish."),
                            10000);
    QCOMPARE(logged(), QByteArray());
    ctl.reset();
    TRY_VERIFY_WITH_TIMEOUT(logged().contains("4c32 set_feature a1 12"), 10000);
    // Now the window holds it, and a kestrova-ctl would wait.
    kestrova::DeviceLock after;
    QVERIFY(!after.TryAcquire(sim));
    QCOMPARE(RunToEnd({QStringLiteral("--quit")}, this).status, 0);
    QVERIFY(Finished(tool, 10000));
    QVERIFY(after.TryAcquire(sim));
}

QTEST_MAIN(ProcessTest)
#include "process_test.moc"
