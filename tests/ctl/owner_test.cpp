// kestrova-ctl beside the owner of the mouse: on a bus of the test's own, the service
// (kestrova-service) or the window (kestrova-config) owns the simulated mouse, and every
// command goes through it and prints what it prints alone, with the same exit status; the
// bus shows the owner's state as it changes; the window takes the mouse over from the
// service and gives it back.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>
#include <functional>
#include <mutex>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>

#include <map>

#include "ctl_process.h"
#include "device/bus/bus_client.h"
#include "device/bus/bus_names.h"
#include "device/bus/bus_service.h"
#include "private_bus.h"
#include "set_get_rows.h"
#include "try_wait.h"

class OwnerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void EveryCommandAnswersAsAlone_data();
    void EveryCommandAnswersAsAlone();
    void GetReadsWhatSetWroteThroughTheWindow();
    void TheBusFollowsTheWindow();
    void AReadRightAfterTheStartWaitsForTheFirstExchange();
    void AnOwnerIsNotTrustedWithTheTerminal();
    void AFollowerLeavesAnOwnerThatNeverAnswers();
    void AFollowerOfTheOwnerEndsWhenItsReaderGoes();
    void ASleepingMouseIsToldAsAlone_data();
    void ASleepingMouseIsToldAsAlone();
    void AFollowerStartedFirstLetsTheWindowHaveTheMouse();
    void TheWindowTakesTheMouseOverFromTheServiceAndGivesItBack();
    void TheBusStartsTheServiceAgainAfterItEnded();
    void TheWindowIsAClientAndStartsTheServiceAgain();
    void AFollowerOutlivesTheServiceAndResumes();
    void PairingThroughTheServiceEndsInItsSignal();
    void SwitchingAndBatteryNoticesWorkWithoutAWindow();
    void ValuesGoInTheirNaturalTypes();
    void OnlyTheSimulatedDevicesTakeEventsFromTheBus();
    void TheMouseSeesTheSameBytesFromEitherOwner();

private:
    // The test's bus anew, starting the service on the simulated `scenario` from a service
    // file, as the package installs it (the bus passes no environment of the client's, so
    // the service is given the test's folders).
    bool BusStartsTheService(const QString& scenario);
    // Starts the window on the simulated devices, with `events`; true once it answers.
    bool StartOwner(const QByteArray& events = {}, const QString& scenario = QStringLiteral("both"));
    // Waits until a command goes through the owner and the mouse answers.
    bool OwnerAnswers();
    // Waits until some program owns the mouse's name on the test's bus.
    static bool NameTaken();
    // The owner StartOwner starts: the window, or the service.
    QString ownerProgram_ = QStringLiteral(KESTROVA_CONFIG_BINARY);
    // The owner's clock: "stepped" holds its own waits until the test moves them (Advance).
    QString ownerClock_ = QStringLiteral("virtual");
    QProcessEnvironment Environment(const QString& config) const;
    // Through the running window, or alone on simulated devices of its own.
    Ended ThroughOwner(const QStringList& arguments);
    // The process that owns the name, as the bus tells it; 0 for none.
    static int OwnerPid();
    // What a call on the test's bus answers, as dbus-send prints it.
    static QByteArray BusAnswers(const QStringList& call);
    // Plays `event` on the owner's simulated devices through the bus: empty once it is on
    // its way, else the error.
    static QByteArray Play(const QString& event);
    // Moves the clock of a stepped owner's own waits through the bus: empty once it is on
    // its way, else the error.
    static QByteArray Advance(unsigned milliseconds);
    // The same command alone, on simulated devices of its own, and through the owner, side by
    // side: the two share no folder and no device.
    // `meanwhile` runs once both have started.
    std::pair<Ended, Ended> AloneAndThroughOwner(const QStringList& arguments, const std::function<void()>& meanwhile = {});

    std::unique_ptr<QTemporaryDir> directory_;
    std::unique_ptr<kestrova::testing::PrivateBus> bus_;
    std::unique_ptr<QProcess> owner_;
};

void OwnerTest::init() {
    ownerClock_ = QStringLiteral("virtual");
    directory_ = std::make_unique<QTemporaryDir>();
    bus_ = std::make_unique<kestrova::testing::PrivateBus>();
    QVERIFY(bus_->Address() != nullptr);
    for (const char* folder : {"owner-runtime", "alone-runtime"}) {
        QVERIFY(QDir(directory_->path()).mkdir(QString::fromLatin1(folder)));
        QFile::setPermissions(directory_->filePath(QString::fromLatin1(folder)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void OwnerTest::cleanup() {
    if (owner_) {
        owner_->terminate();
        if (!owner_->waitForFinished(5000)) {
            owner_->kill();
            owner_->waitForFinished();
        }
        owner_.reset();
    }
    bus_.reset();
}

QProcessEnvironment OwnerTest::Environment(const QString& runtime) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), directory_->filePath(runtime));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), directory_->filePath(runtime + QStringLiteral("-config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

bool OwnerTest::StartOwner(const QByteArray& events, const QString& scenario) {
    // The waits of the simulated devices pass at once, as they do for kestrova-ctl alone.
    QStringList arguments{QStringLiteral("--simulate=") + scenario, QStringLiteral("--simulate-clock=") + ownerClock_};
    if (!events.isEmpty()) {
        QFile script(directory_->filePath(QStringLiteral("events")));
        if (!script.open(QIODevice::WriteOnly) || script.write(events) != events.size()) {
            return false;
        }
        arguments << QStringLiteral("--simulate-events=") + script.fileName();
    }
    owner_ = std::make_unique<QProcess>();
    owner_->setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    owner_->start(ownerProgram_, arguments);
    if (!owner_->waitForStarted()) {
        return false;
    }
    return OwnerAnswers();
}

int OwnerTest::OwnerPid() {
    const QByteArray pid = BusAnswers({"--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                       "string:io.kestrova.Config1"});
    const qsizetype at = pid.indexOf("uint32 ");
    return at < 0 ? 0 : pid.mid(at + 7).trimmed().toInt();
}

bool OwnerTest::BusStartsTheService(const QString& scenario) {
    const QString services = directory_->filePath(QStringLiteral("services"));
    QFile file(services + QStringLiteral("/io.kestrova.Config1.service"));
    if (!QDir().mkpath(services) || !file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write("[D-BUS Service]\nName=io.kestrova.Config1\nExec=/usr/bin/env XDG_RUNTIME_DIR=" +
               QFile::encodeName(directory_->filePath(QStringLiteral("owner-runtime"))) + " XDG_CONFIG_HOME=" +
               QFile::encodeName(directory_->filePath(QStringLiteral("owner-runtime-config"))) + " " +
               KESTROVA_SERVICE_BINARY " --simulate=" + scenario.toUtf8() + " --simulate-clock=virtual\n");
    file.close();
    bus_.reset();
    bus_ = std::make_unique<kestrova::testing::PrivateBus>(false, services);
    return bus_->Address() != nullptr;
}

bool OwnerTest::NameTaken() {
    for (int tries = 0; tries < 1000; ++tries) {
        if (BusAnswers({"--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner", "string:io.kestrova.Config1"})
                .contains("boolean true")) {
            return true;
        }
        QTest::qWait(10);
    }
    return false;
}

bool OwnerTest::OwnerAnswers() {
    // Once the owner has the name: a kestrova-ctl before would start a service of its own.
    NameTaken();
    for (int tries = 0; tries < 1000; ++tries) {
        if (ThroughOwner({QStringLiteral("status")}).status == 0) {
            return true;
        }
        QTest::qWait(10);
    }
    return false;
}

QByteArray OwnerTest::Play(const QString& event) {
    QProcess play;
    play.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", "io.kestrova.Config1", "--object-path",
                                         "/io/kestrova/Config1", "--method", "io.kestrova.Simulation1.Play", event});
    if (!play.waitForFinished()) {
        return "gdbus did not end";
    }
    return play.exitCode() == 0 ? QByteArray() : play.readAllStandardError();
}

QByteArray OwnerTest::Advance(unsigned milliseconds) {
    QProcess advance;
    advance.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", "io.kestrova.Config1", "--object-path",
                                            "/io/kestrova/Config1", "--method", "io.kestrova.Simulation1.Advance",
                                            QString::number(milliseconds)});
    if (!advance.waitForFinished()) {
        return "gdbus did not end";
    }
    return advance.exitCode() == 0 ? QByteArray() : advance.readAllStandardError();
}

QByteArray OwnerTest::BusAnswers(const QStringList& call) {
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"), QStringList{"--session", "--print-reply"} + call);
    return ask.waitForFinished() ? ask.readAllStandardOutput() : QByteArray();
}

Ended OwnerTest::ThroughOwner(const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    return RunCtl(process, arguments);
}

std::pair<Ended, Ended> OwnerTest::AloneAndThroughOwner(const QStringList& arguments,
                                                       const std::function<void()>& meanwhile) {
    QProcess alone;
    alone.setProcessEnvironment(Environment(QStringLiteral("alone-runtime")));
    alone.start(QStringLiteral(KESTROVA_CTL_BINARY),
                QStringList{QStringLiteral("--simulate=both"), QStringLiteral("--simulate-clock=virtual"),
                            QStringLiteral("--simulate-state=") + directory_->filePath(QStringLiteral("mouse"))} +
                    arguments);
    QProcess through;
    through.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    through.start(QStringLiteral(KESTROVA_CTL_BINARY), arguments);
    if (meanwhile) {
        meanwhile();
    }
    Ended first = EndOf(alone);
    return {std::move(first), EndOf(through)};
}

void OwnerTest::EveryCommandAnswersAsAlone_data() {
    QTest::addColumn<QString>("owner");
    QTest::newRow("service") << QStringLiteral(KESTROVA_SERVICE_BINARY);
    QTest::newRow("window") << QStringLiteral(KESTROVA_CONFIG_BINARY);
}

void OwnerTest::EveryCommandAnswersAsAlone() {
    QFETCH(QString, owner);
    ownerProgram_ = owner;
    ownerClock_ = QStringLiteral("stepped");
    QVERIFY(StartOwner());
    const QString backup = directory_->filePath(QStringLiteral("backup.json"));
    // In order: each one starts from what the ones before left on the mouse.
    const QList<QStringList> commands = {
        {"status"},
        {"--json", "status"},
        {"get", "cpi.1", "angle-snapping"},
        {"set", "cpi.1=1234", "angle-snapping=on", "button.forward=Shift+CTRL+F5"},
        {"set", "cpi.1=1250"},
        {"--json", "get", "cpi.1", "button.forward"},
        {"set", "bogus=1"},
        {"set", "deep-sleep=0"},
        {"export", "-"},
        {"profile", "save", "first"},
        {"profile", "save", "first"},
        {"set", "cpi.levels=2", "lift-off=2"},
        {"profile", "load", "first"},
        {"profile", "load", "none-such"},
        {"export", backup},
        {"set", "cpi.1=800"},
        {"import", backup},
        {"get"},
        {"reset"},
        {"get"},
        {"pair", "--timeout=1"},
    };
    // Kept settings are named for the change and the minute, and numbered apart where
    // both ways kept them in that minute: the change must match, not the time.
    const auto keptAt = [](Ended ended) {
        static const QRegularExpression time(QStringLiteral("(kept the settings before as \"Before [^\n]*), [^\n]*\"\n"));
        ended.out.replace(time, QStringLiteral("\\1, <time>\"\n"));
        return ended;
    };
    int kept = 0;
    const QStringList pairing{"--dest=io.kestrova.Config1", "/io/kestrova/Config1", "org.freedesktop.DBus.Properties.Get",
                              "string:io.kestrova.Config1", "string:Pairing"};
    bool advanced = false;
    // The mouse is on its cable and cannot pair: the owner's wait ends at its second, which
    // the test moves once the owner waits.
    const auto endThePairing = [&] {
        TRY_VERIFY_WITH_TIMEOUT(BusAnswers(pairing).contains("boolean true"), 10000);
        advanced = Advance(1000).isEmpty();
    };
    for (const QStringList& command : commands) {
        const auto [aloneEnded, throughEnded] =
            AloneAndThroughOwner(command, command.first() == QStringLiteral("pair") ? endThePairing : std::function<void()>());
        const Ended alone = keptAt(aloneEnded);
        const Ended through = keptAt(throughEnded);
        kept += alone.out.contains(QStringLiteral("kept the settings before")) ? 1 : 0;
        QVERIFY2(through == alone, qPrintable(command.join(u' ') + QStringLiteral("\nalone: ") + QString::number(alone.status) +
                                              u' ' + alone.out + alone.errors + QStringLiteral("\nthrough the window: ") +
                                              QString::number(through.status) + u' ' + through.out + through.errors));
    }
    // profile load, import and reset each kept what they replaced.
    QCOMPARE(kept, 3);
    QVERIFY(advanced);
}

void OwnerTest::GetReadsWhatSetWroteThroughTheWindow() {
    // kestrova-ctl's own table, one window for each scenario.
    for (const char* scenario : {"wired", "dongle"}) {
        cleanup();
        bus_ = std::make_unique<kestrova::testing::PrivateBus>();
        QVERIFY(StartOwner({}, QString::fromUtf8(scenario)));
        for (const SetThenGet& row : kSetThenGet) {
            if (QByteArray(row.scenario) != scenario) {
                continue;
            }
            const Ended set = ThroughOwner({QStringLiteral("set"), QString::fromUtf8(row.assignment)});
            QVERIFY2(set.status == 0 && !set.out.isEmpty(), row.name);
            const Ended get = ThroughOwner({QStringLiteral("get"), QString::fromUtf8(row.key)});
            QCOMPARE(get.status, 0);
            QCOMPARE(get.out, QString::fromUtf8(row.key) + QStringLiteral(" = ") + QString::fromUtf8(row.value) +
                                  QLatin1Char('\n'));
        }
    }
}

void OwnerTest::AReadRightAfterTheStartWaitsForTheFirstExchange() {
    // The mouse answers its first command busy twice: the start-up exchange takes more
    // than half a second of real time, while the window already owns its name.
    QFile script(directory_->filePath(QStringLiteral("events")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("0 busy 2\n");
    script.close();
    owner_ = std::make_unique<QProcess>();
    owner_->setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    owner_->start(QStringLiteral(KESTROVA_CONFIG_BINARY),
                  {QStringLiteral("--simulate=wired"), QStringLiteral("--simulate-events=") + script.fileName()});
    QVERIFY(owner_->waitForStarted());
    TRY_VERIFY_WITH_TIMEOUT(BusAnswers({"--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner",
                                         "string:io.kestrova.Config1"})
                                 .contains("boolean true"),
                             10000);
    const Ended status = ThroughOwner({QStringLiteral("status")});
    QCOMPARE(status.status, 0);
    QVERIFY2(status.out.contains(QStringLiteral("mouse = answering")), qPrintable(status.out));
}

// An owner of another's making: what it says goes to the terminal without its control
// characters, and one that never answers is waited for a stated time only.
void OwnerTest::AnOwnerIsNotTrustedWithTheTerminal() {
    std::mutex mutex;
    std::vector<std::function<void(kestrova::ClientAnswer)>> unanswered;
    kestrova::BusService service([&](kestrova::ClientRequest request, std::function<void(kestrova::ClientAnswer)> answer) {
        if (request.kind == kestrova::ClientRequest::Kind::Status) {
            kestrova::ClientAnswer status;
            status.lines = {{"connection", "wired\x1b]0;owned\x07"}, {"mouse", "answering\x1b[2J\xc2\x9b"}};
            answer(status);
            return;
        }
        if (request.kind == kestrova::ClientRequest::Kind::Reset) {
            answer(kestrova::FailedAnswer(3, "refused\x1b[31m"));
            return;
        }
        const std::lock_guard lock(mutex);
        unanswered.push_back(std::move(answer));  // as a stopped owner would
    });
    QVERIFY2(service.Serving(), service.Problem().c_str());
    const Ended status = ThroughOwner({QStringLiteral("status")});
    QCOMPARE(status.out, QStringLiteral("connection = wired?]0;owned?\nmouse = answering?[2J?\n"));
    const Ended reset = ThroughOwner({QStringLiteral("reset")});
    QCOMPARE(reset.status, 3);
    QVERIFY2(!reset.errors.contains(QChar(0x1b)) && reset.errors.contains(QStringLiteral("refused?[31m")),
             qPrintable(reset.errors));
    // A read the owner never answers: the client gives up after its longest wait for a
    // read (kestrova-ctl's is 10 s; shortened here) and says so.
    const std::unique_ptr<kestrova::BusClient> client = kestrova::BusClient::FindOwner(bus_->Address());
    QVERIFY(client != nullptr);
    client->SetLongestRead(std::chrono::milliseconds(300));
    QElapsedTimer waited;
    waited.start();
    kestrova::ClientRequest get;
    get.kind = kestrova::ClientRequest::Kind::Get;
    const kestrova::ClientAnswer late = client->Ask(get);
    const qint64 elapsed = waited.elapsed();
    {
        const std::lock_guard lock(mutex);
        QCOMPARE(unanswered.size(), std::size_t{1});
        std::exchange(unanswered, {}).front()(kestrova::FailedAnswer(2, "late"));
    }
    QCOMPARE(late.status, 2);
    QCOMPARE(late.error, std::string("the running kestrova-config did not answer within 300 ms"));
    QVERIFY2(elapsed >= 290 && elapsed < 5000, QByteArray::number(elapsed).constData());
}

// An owner that holds the name and never reads its messages, as a stopped process: a
// follower's first read gives up after the client's longest wait for a read (kestrova-ctl's
// 10 s; shortened here), and the follower ends as when the owner goes.
void OwnerTest::AFollowerLeavesAnOwnerThatNeverAnswers() {
    const std::unique_ptr<sdbus::IConnection> stopped = sdbus::createSessionBusConnectionWithAddress(bus_->Address());
    stopped->requestName(kestrova::bus::kServiceName);
    const std::unique_ptr<kestrova::BusClient> client = kestrova::BusClient::FindOwner(bus_->Address());
    QVERIFY(client != nullptr);
    client->SetLongestRead(std::chrono::milliseconds(300));
    int shown = 0;
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!client->Follow([&shown](const kestrova::BusProperties&) { return ++shown > 0; }));
    const qint64 elapsed = waited.elapsed();
    QCOMPARE(shown, 0);
    QVERIFY2(elapsed >= 300 && elapsed < 3000, qPrintable(QString::number(elapsed)));
}

void OwnerTest::AFollowerOfTheOwnerEndsWhenItsReaderGoes() {
    QVERIFY(StartOwner());
    QProcess bar;
    bar.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    bar.start(QStringLiteral("sh"), {"-c", "\"$0\" --json status --follow | head -n 1", QStringLiteral(KESTROVA_CTL_BINARY)});
    QVERIFY(bar.waitForFinished(10000));
    QVERIFY(bar.readAllStandardOutput().contains("\"mouse\":\"answering\""));
}

// Behind the dongle the mouse sleeps: a wireless connection whose mouse does not
// answer, on the bus and in status, as kestrova-ctl alone tells it.
void OwnerTest::ASleepingMouseIsToldAsAlone_data() {
    EveryCommandAnswersAsAlone_data();
}

void OwnerTest::ASleepingMouseIsToldAsAlone() {
    QFETCH(QString, owner);
    owner_ = std::make_unique<QProcess>();
    owner_->setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    owner_->start(owner,
                  {QStringLiteral("--simulate=dongle-asleep"), QStringLiteral("--simulate-clock=virtual")});
    QVERIFY(owner_->waitForStarted());
    const QStringList connection{"--dest=io.kestrova.Config1", "/io/kestrova/Config1",
                                 "org.freedesktop.DBus.Properties.Get", "string:io.kestrova.Config1",
                                 "string:Connection"};
    TRY_VERIFY_WITH_TIMEOUT(BusAnswers(connection).contains("\"wireless\""), 10000);
    for (const QStringList& command : {QStringList{"status"}, QStringList{"--json", "status"}}) {
        QProcess alone;
        alone.setProcessEnvironment(Environment(QStringLiteral("alone-runtime")));
        const Ended expected = RunCtl(alone, QStringList{"--simulate=dongle-asleep", "--simulate-clock=virtual"} + command);
        const Ended got = ThroughOwner(command);
        QCOMPARE(got.out, expected.out);
        QCOMPARE(got.status, expected.status);
    }
}

// A status bar's follower starts before the window: it holds the mouse only until the
// window comes, then follows the window.
void OwnerTest::AFollowerStartedFirstLetsTheWindowHaveTheMouse() {
    QProcess follow;
    follow.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    follow.start(QStringLiteral(KESTROVA_CTL_BINARY), {"--json", "status", "--follow"});
    QVERIFY(follow.waitForReadyRead(10000));
    QVERIFY(StartOwner(QByteArray(), QStringLiteral("wired")));
    QByteArray printed;
    TRY_VERIFY_WITH_TIMEOUT((printed += follow.readAllStandardOutput()).contains("\"mouse\":\"answering\""), 10000);
    follow.kill();
    follow.waitForFinished();
}

void OwnerTest::TheBusFollowsTheWindow() {
    QVERIFY(StartOwner());
    QProcess follow;
    follow.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    follow.start(QStringLiteral(KESTROVA_CTL_BINARY), {QStringLiteral("--json"), QStringLiteral("status"), QStringLiteral("--follow")});
    QVERIFY(follow.waitForStarted());
    QStringList seen;
    const auto sees = [&](const char* what) {
        while (follow.canReadLine()) {
            seen << QString::fromUtf8(follow.readLine()).trimmed();
        }
        return seen.join(u'\n').contains(QLatin1String(what));
    };
    // Once the follower has the window's first state the cable is pulled, then the mouse
    // reports its battery through the dongle: each played on the window's simulated
    // devices at that moment, through the bus.
    TRY_VERIFY_WITH_TIMEOUT(sees("\"connection\":\"wired\""), 10000);
    QCOMPARE(Play(QStringLiteral("unplug wired")), QByteArray());
    TRY_VERIFY_WITH_TIMEOUT(sees("\"connection\":\"wireless\""), 10000);
    QCOMPARE(Play(QStringLiteral("battery 42")), QByteArray());
    TRY_VERIFY_WITH_TIMEOUT(sees("\"battery\":42"), 10000);
    follow.terminate();
    QVERIFY(follow.waitForFinished());
    QCOMPARE(QJsonDocument::fromJson(seen.first().toUtf8()).object().value(QStringLiteral("connection")).toString(),
             QStringLiteral("wired"));
    const QJsonObject last = QJsonDocument::fromJson(seen.last().toUtf8()).object();
    QCOMPARE(last.value(QStringLiteral("connection")).toString(), QStringLiteral("wireless"));
    QCOMPARE(last.value(QStringLiteral("battery")).toInt(), 42);
    // What is not an event, or more than one, is refused and plays nothing.
    QVERIFY(Play(QStringLiteral("battery 420")).contains("io.kestrova.Config1.Error.Usage"));
    QVERIFY(Play(QStringLiteral("plug wired\n0 sleep")).contains("one event, on one line"));
    // A status answered from what the window knows.
    const Ended status = ThroughOwner({QStringLiteral("status")});
    QCOMPARE(status.status, 0);
    QVERIFY2(status.out.contains(QStringLiteral("battery = 42%")), qPrintable(status.out));

    // Switching paused over the bus, as the window's own switch pauses it: the rules say so.
    QVERIFY(!BusAnswers({"--dest=io.kestrova.Config1", "/io/kestrova/Config1", "io.kestrova.Config1.PauseSwitching",
                         "boolean:true"})
                 .isEmpty());
    QVERIFY2(ThroughOwner({"rule", "list"}).out.contains(QStringLiteral("(switching is paused)")),
             qPrintable(ThroughOwner({"rule", "list"}).out));
    TRY_VERIFY_WITH_TIMEOUT(BusAnswers({"--dest=io.kestrova.Config1", "/io/kestrova/Config1",
                                         "org.freedesktop.DBus.Properties.Get", "string:io.kestrova.Config1",
                                         "string:SwitchingPaused"})
                                 .contains("boolean true"),
                             5000);
}

// A status bar's follower beside the service: a window that starts has the mouse at once
// (the service lets it go), the follower follows the window, and when the window ends the
// service has the mouse again.
void OwnerTest::TheWindowTakesTheMouseOverFromTheServiceAndGivesItBack() {
    ownerProgram_ = QStringLiteral(KESTROVA_SERVICE_BINARY);
    QVERIFY(StartOwner({}, QStringLiteral("dongle")));
    QProcess follow;
    follow.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    follow.start(QStringLiteral(KESTROVA_CTL_BINARY), {"--json", "status", "--follow"});
    QVERIFY(follow.waitForStarted());
    QByteArray printed;
    TRY_VERIFY_WITH_TIMEOUT((printed += follow.readAllStandardOutput()).contains("\"connection\":\"wireless\""), 10000);

    // The window's own simulated mouse is on its cable, with no dongle.
    QProcess window;
    window.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    window.start(QStringLiteral(KESTROVA_CONFIG_BINARY), {"--simulate=wired", "--simulate-clock=virtual"});
    QVERIFY(window.waitForStarted());
    TRY_VERIFY_WITH_TIMEOUT((printed += follow.readAllStandardOutput()).contains("\"connection\":\"wired\""), 10000);
    const Ended mouse = ThroughOwner({QStringLiteral("status")});
    QCOMPARE(mouse.status, 0);
    QVERIFY2(mouse.out.contains(QStringLiteral("dongle-firmware = none")), qPrintable(mouse.out));

    QProcess quit;
    quit.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    quit.start(QStringLiteral(KESTROVA_CONFIG_BINARY), {QStringLiteral("--quit")});
    QVERIFY(quit.waitForFinished(30000));
    QVERIFY(window.waitForFinished(30000));
    printed.clear();
    TRY_VERIFY_WITH_TIMEOUT((printed += follow.readAllStandardOutput()).contains("\"connection\":\"wireless\""), 10000);
    const Ended back = ThroughOwner({QStringLiteral("status")});
    QCOMPARE(back.status, 0);
    QVERIFY2(back.out.contains(QStringLiteral("connection = wireless")), qPrintable(back.out));
    follow.kill();
    follow.waitForFinished();
}

// Installed, the bus starts the service for the first client; when it has ended (killed,
// say), the next command starts it again.
void OwnerTest::TheBusStartsTheServiceAgainAfterItEnded() {
    QVERIFY(BusStartsTheService(QStringLiteral("wired")));
    for (int round = 0; round < 2; ++round) {
        const Ended status = ThroughOwner({QStringLiteral("status")});
        QVERIFY2(status.status == 0 && status.out.contains(QStringLiteral("connection = wired")),
                 qPrintable(QString::number(status.status) + u' ' + status.out + status.errors));
        // The service started anew lists what was saved before it.
        if (round == 0) {
            QCOMPARE(ThroughOwner({"profile", "save", "Kept"}).status, 0);
        } else {
            QVERIFY(BusAnswers({"--dest=io.kestrova.Config1", "/io/kestrova/Config1", "org.freedesktop.DBus.Properties.Get",
                                "string:io.kestrova.Config1", "string:Configurations"})
                        .contains("\"Kept\""));
        }
        QVERIFY(OwnerPid() > 0);
        QVERIFY(::kill(OwnerPid(), SIGKILL) == 0);
        TRY_VERIFY_WITH_TIMEOUT(BusAnswers({"--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner",
                                             "string:io.kestrova.Config1"})
                                     .contains("boolean false"),
                                 10000);
    }
}

// The window on the mouse (no simulated devices of its own) is a client: the bus starts the
// service for it, the service keeps the name while the window runs, and the window runs its
// flows there; when the service is killed, the window has the bus start it again and asks
// it anew, with no other client calling.
void OwnerTest::TheWindowIsAClientAndStartsTheServiceAgain() {
    QVERIFY(BusStartsTheService(QStringLiteral("dongle")));
    // A monitor of the bus sees each signal of the interface from whoever sends it. (One
    // that follows the name, as gdbus's does, subscribes to each new owner only after it
    // has the name, and misses a signal sent at once.)
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {"--session", "type='signal',interface='io.kestrova.Config1',member='WindowFlowEnded'"});
    QVERIFY(monitor.waitForStarted());
    QByteArray heard;
    // Once it monitors, the bus takes its name back.
    TRY_VERIFY_WITH_TIMEOUT((heard += monitor.readAllStandardOutput()).contains("member=NameLost"), 10000);
    heard.clear();
    const QByteArray firstFlowEnded = "member=WindowFlowEnded\n   uint32 1\n";
    const auto ownerProgram = [] {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(OwnerPid()));
        return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
    };

    QProcess window;
    window.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    window.start(QStringLiteral(KESTROVA_CONFIG_BINARY), QStringList{});
    QVERIFY(window.waitForStarted());
    // The window's first flow (what the service knows) ends in its signal, numbered 1.
    TRY_VERIFY_WITH_TIMEOUT((heard += monitor.readAllStandardOutput()).contains(firstFlowEnded), 10000);
    QCOMPARE(ownerProgram(), QByteArray("kestrova-servic"));
    const Ended status = ThroughOwner({QStringLiteral("status")});
    QVERIFY2(status.out.contains(QStringLiteral("connection = wireless")), qPrintable(status.out + status.errors));

    QVERIFY(OwnerPid() > 0);
    QVERIFY(::kill(OwnerPid(), SIGKILL) == 0);
    heard.clear();
    // A new service, started for the window, answers the window's flow in turn.
    TRY_VERIFY_WITH_TIMEOUT((heard += monitor.readAllStandardOutput()).contains(firstFlowEnded), 10000);
    QCOMPARE(ownerProgram(), QByteArray("kestrova-servic"));
    QCOMPARE(window.state(), QProcess::Running);
    window.terminate();
    QVERIFY(window.waitForFinished(10000));
    monitor.kill();
    monitor.waitForFinished();
}

// A status bar's follower goes on when the service ends: one "absent" line, then the
// mouse again from the service the bus starts anew; the follower never exits for it.
void OwnerTest::AFollowerOutlivesTheServiceAndResumes() {
    QVERIFY(BusStartsTheService(QStringLiteral("dongle")));

    QProcess follow;
    follow.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    follow.start(QStringLiteral(KESTROVA_CTL_BINARY), {"status", "--follow", "--format=plain"});
    QVERIFY(follow.waitForStarted());
    QStringList seen;
    // Each service reads the battery a moment after it answers: until then the bar says
    // "answering", which a slow machine may show; the states around it are what is tested.
    const auto readLines = [&] {
        follow.waitForReadyRead(100);
        while (follow.canReadLine()) {
            const QString line = QString::fromUtf8(follow.readLine()).trimmed();
            if (line != QStringLiteral("answering")) {
                seen << line;
            }
        }
        return seen;
    };
    TRY_VERIFY2_WITH_TIMEOUT(readLines() == QStringList{QStringLiteral("85%")}, qPrintable(seen.join(u'|')), 10000);
    QVERIFY(OwnerPid() > 0);
    QVERIFY(::kill(OwnerPid(), SIGKILL) == 0);
    TRY_VERIFY2_WITH_TIMEOUT(readLines() == (QStringList{"85%", "absent", "85%"}), qPrintable(seen.join(u'|')), 10000);
    QCOMPARE(follow.state(), QProcess::Running);
    follow.terminate();
    QVERIFY(follow.waitForFinished(5000));
}

// A pairing through the service: the call returns at once, and kestrova-ctl waits for the
// signal that ends it.
void OwnerTest::PairingThroughTheServiceEndsInItsSignal() {
    QFile script(directory_->filePath(QStringLiteral("events")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Held again and again: a hold before the dongle is in pairing mode pairs nothing.
    for (int at = 500; at <= 10000; at += 500) {
        script.write(QByteArray::number(at) + " hold-buttons\n");
    }
    script.close();
    owner_ = std::make_unique<QProcess>();
    owner_->setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    // The simulated devices' waits pass at once; the held buttons come in real time.
    owner_->start(QStringLiteral(KESTROVA_SERVICE_BINARY), {QStringLiteral("--simulate=dongle-unpaired"),
                                                            QStringLiteral("--simulate-clock=virtual"),
                                                            QStringLiteral("--simulate-events=") + script.fileName()});
    QVERIFY(owner_->waitForStarted());
    // No mouse answers until it pairs: the dongle's is the status to wait for, once the
    // service has its name (a kestrova-ctl before would start a service of its own).
    QVERIFY(NameTaken());
    TRY_VERIFY_WITH_TIMEOUT(ThroughOwner({QStringLiteral("status")}).out.contains(QStringLiteral("dongle-firmware = 1.")),
                             10000);
    // What any client hears of the pairings' ends.
    QProcess monitor;
    monitor.start(QStringLiteral("gdbus"), {"monitor", "--session", "--dest", "io.kestrova.Config1"});
    QVERIFY(monitor.waitForStarted());
    QProcess call;
    call.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", "io.kestrova.Config1", "--object-path",
                                         "/io/kestrova/Config1", "--method", "io.kestrova.Config1.Pair", "600"});
    QVERIFY(call.waitForFinished(10000));
    QCOMPARE(call.exitCode(), 0);
    QCOMPARE(call.readAllStandardOutput().trimmed(), QByteArray("(uint32 1,)"));
    const QStringList pairing{"--dest=io.kestrova.Config1", "/io/kestrova/Config1", "org.freedesktop.DBus.Properties.Get",
                              "string:io.kestrova.Config1", "string:Pairing"};
    QVERIFY(BusAnswers(pairing).contains("boolean true"));
    // A second client waits for a mouse too; the held buttons pair it, and both waits end.
    const Ended paired = ThroughOwner({QStringLiteral("pair"), QStringLiteral("--timeout=20")});
    QCOMPARE(paired.status, 0);
    QCOMPARE(paired.out, QStringLiteral("Hold LMB, RMB and MMB for 3 seconds\npaired\n"));
    TRY_VERIFY_WITH_TIMEOUT(BusAnswers(pairing).contains("boolean false"), 5000);
    // The first call's client left the bus as soon as Pair returned: its pairing ended in
    // the mouse pairing all the same.
    QByteArray heard;
    TRY_VERIFY_WITH_TIMEOUT((heard += monitor.readAllStandardOutput()).contains("PairingEnded (uint32 1, '', '')"),
                             5000);
    QVERIFY2(!heard.contains("NotPaired"), heard.constData());
    monitor.kill();
    monitor.waitForFinished();
}

// With no window and no tray, the service switches the configuration by the application
// in use and says a low battery through the desktop's notifications.
void OwnerTest::SwitchingAndBatteryNoticesWorkWithoutAWindow() {
    std::mutex mutex;
    std::vector<std::string> notices;
    auto desktop = sdbus::createSessionBusConnectionWithAddress(bus_->Address());
    desktop->requestName("org.freedesktop.Notifications");
    auto notifications = sdbus::createObject(*desktop, "/org/freedesktop/Notifications");
    notifications->registerMethod("Notify")
        .onInterface("org.freedesktop.Notifications")
        .implementedAs([&](const std::string&, std::uint32_t, const std::string&, const std::string& title,
                           const std::string& text, const std::vector<std::string>&,
                           const std::map<std::string, sdbus::Variant>&, std::int32_t) {
            const std::lock_guard lock(mutex);
            notices.push_back(title + ": " + text);
            return std::uint32_t{7};
        });
    notifications->finishRegistration();
    desktop->enterEventLoopAsync();

    ownerProgram_ = QStringLiteral(KESTROVA_SERVICE_BINARY);
    ownerClock_ = QStringLiteral("stepped");
    QVERIFY(StartOwner("300 battery 12\n", QStringLiteral("dongle")));
    QCOMPARE(ThroughOwner({"set", "cpi.1=1600"}).status, 0);
    QCOMPARE(ThroughOwner({"profile", "save", "Game"}).status, 0);
    QCOMPARE(ThroughOwner({"set", "cpi.1=400"}).status, 0);
    QCOMPARE(ThroughOwner({"rule", "add", "game-app", "Game"}).status, 0);
    // The rules as kestrova-ctl wrote them are the service's property.
    TRY_VERIFY_WITH_TIMEOUT(BusAnswers({"--dest=io.kestrova.Config1", "/io/kestrova/Config1",
                                         "org.freedesktop.DBus.Properties.Get", "string:io.kestrova.Config1",
                                         "string:Rules"})
                                 .contains("string \"game-app\"\n            string \"Game\""),
                             10000);
    QProcess call;
    call.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", "io.kestrova.Config1", "--object-path",
                                         "/io/kestrova/Config1", "--method", "io.kestrova.Config1.FocusChanged",
                                         "game-app", "0"});
    QVERIFY(call.waitForFinished(10000));
    QCOMPARE(call.exitCode(), 0);
    // The application holds the focus for a second of the service's clock before its
    // configuration is written; the battery event plays on the way.
    QCOMPARE(Advance(999), QByteArray());
    QCOMPARE(ThroughOwner({"get", "cpi.1"}).out, QStringLiteral("cpi.1 = 400\n"));
    QCOMPARE(Advance(1), QByteArray());
    TRY_COMPARE_WITH_TIMEOUT(ThroughOwner({"get", "cpi.1"}).out, QStringLiteral("cpi.1 = 1600\n"), 10000);
    TRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const std::lock_guard lock(mutex);
            return notices.size() == 1 &&
                   notices[0] == "Kestrova battery low: The mouse has 12 % of its battery left: charge it soon.";
        }(),
        10000);
    // A configuration copied into the folder by any program is announced.
    QVERIFY(QFile::copy(directory_->filePath(QStringLiteral("owner-runtime-config/kestrova-config/profiles/Game.json")),
                        directory_->filePath(QStringLiteral("owner-runtime-config/kestrova-config/profiles/Copy.json"))));
    TRY_VERIFY_WITH_TIMEOUT(BusAnswers({"--dest=io.kestrova.Config1", "/io/kestrova/Config1",
                                         "org.freedesktop.DBus.Properties.Get", "string:io.kestrova.Config1",
                                         "string:Configurations"})
                                 .contains("\"Copy\""),
                             10000);
    desktop->leaveEventLoop();
}

// A client of the bus reads and writes the settings in their own types, as gdbus shows
// them, and a value of a type the setting does not take is refused with nothing written.
void OwnerTest::ValuesGoInTheirNaturalTypes() {
    ownerProgram_ = QStringLiteral(KESTROVA_SERVICE_BINARY);
    QVERIFY(StartOwner({}, QStringLiteral("wired")));
    const auto call = [](const QString& method, const QString& argument) {
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", "io.kestrova.Config1", "--object-path",
                                              "/io/kestrova/Config1", "--method", "io.kestrova.Config1." + method,
                                              argument});
        gdbus.waitForFinished(10000);
        return QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed();
    };
    QCOMPARE(call("GetValues", "['cpi.1', 'angle-snapping', 'deep-sleep', 'lift-off']"),
             QStringLiteral("({'angle-snapping': <false>, 'cpi.1': <uint32 400>, 'deep-sleep': <uint32 3>, "
                            "'lift-off': <'1mm'>},)"));
    QCOMPARE(call("SetValues", "{'cpi.1': <uint32 1600>, 'angle-snapping': <true>, 'deep-sleep': <uint32 0>}"),
             QStringLiteral("({'angle-snapping': <true>, 'cpi.1': <uint32 1600>, 'cpi.1.x': <uint32 1600>, "
                            "'cpi.1.y': <uint32 1600>, 'deep-sleep': <uint32 0>}, {'angle-snapping': <false>, "
                            "'cpi.1': <uint32 400>, 'cpi.1.x': <uint32 400>, 'cpi.1.y': <uint32 400>, "
                            "'deep-sleep': <uint32 3>}, '')"));
    QVERIFY(call("SetValues", "{'cpi.1': <true>, 'angle-snapping': <false>}")
                .contains(QStringLiteral("Error.Usage: cpi.1 takes a uint32, not the type \"b\"")));
    // What the mouse holds, as kestrova-ctl reads it: the refused call wrote nothing.
    QCOMPARE(ThroughOwner({"get", "cpi.1", "angle-snapping", "deep-sleep"}).out,
             QStringLiteral("cpi.1 = 1600\nangle-snapping = on\ndeep-sleep = off\n"));
}

// Events are played through the bus only on the simulated devices: the service on the
// machine's own devices serves no such interface.
void OwnerTest::OnlyTheSimulatedDevicesTakeEventsFromTheBus() {
    owner_ = std::make_unique<QProcess>();
    owner_->setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    owner_->start(QStringLiteral(KESTROVA_SERVICE_BINARY), QStringList());
    QVERIFY(owner_->waitForStarted());
    QVERIFY(NameTaken());
    const QByteArray refused = Play(QStringLiteral("unplug wired"));
    QVERIFY2(refused.contains("UnknownInterface") || refused.contains("UnknownMethod"), refused.constData());
    QVERIFY(!BusAnswers({"--dest=io.kestrova.Config1", "/io/kestrova/Config1", "org.freedesktop.DBus.Introspectable.Introspect"})
                 .contains("io.kestrova.Simulation1"));
    const QByteArray noClock = Advance(1000);
    QVERIFY2(noClock.contains("UnknownInterface") || noClock.contains("UnknownMethod"), noClock.constData());
    // On the simulated devices, the owner's own waits move by a client only when stepped.
    cleanup();
    bus_ = std::make_unique<kestrova::testing::PrivateBus>();
    ownerProgram_ = QStringLiteral(KESTROVA_SERVICE_BINARY);
    QVERIFY(StartOwner({}, QStringLiteral("wired")));
    const QByteArray realTime = Advance(1000);
    QVERIFY2(realTime.contains("io.kestrova.Config1.Error.Usage") && realTime.contains("real time"), realTime.constData());
}

// The same commands through the window and through the service: the mouse is sent the
// same bytes in the same order, with the same waits between them, and answers them alike.
void OwnerTest::TheMouseSeesTheSameBytesFromEitherOwner() {
    const QString backup = directory_->filePath(QStringLiteral("backup.json"));
    QStringList exchanges[2];
    const QString owners[2] = {QStringLiteral(KESTROVA_CONFIG_BINARY), QStringLiteral(KESTROVA_SERVICE_BINARY)};
    for (int which = 0; which < 2; ++which) {
        const QString log = directory_->filePath(QStringLiteral("hid-%1.log").arg(which));
        owner_ = std::make_unique<QProcess>();
        owner_->setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
        owner_->start(owners[which], {"--simulate=dongle", "--simulate-clock=virtual", "--hid-log=" + log});
        QVERIFY(owner_->waitForStarted());
        QVERIFY(OwnerAnswers());
        for (const QStringList& command : QList<QStringList>{{"set", "cpi.1=1600", "angle-snapping=on"},
                                                             {"export", backup},
                                                             {"reset"},
                                                             {"import", backup}}) {
            ThroughOwner(command);
        }
        // A pairing: once the dongle waits, the mouse's buttons are held and it pairs.
        QProcess pair;
        pair.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
        pair.start(QStringLiteral(KESTROVA_CTL_BINARY), {QStringLiteral("pair"), QStringLiteral("--timeout=10")});
        TRY_VERIFY_WITH_TIMEOUT(BusAnswers({"--dest=io.kestrova.Config1", "/io/kestrova/Config1",
                                             "org.freedesktop.DBus.Properties.Get", "string:io.kestrova.Config1",
                                             "string:Pairing"})
                                     .contains("boolean true"),
                                 10000);
        QCOMPARE(Play(QStringLiteral("hold-buttons")), QByteArray());
        const Ended paired = EndOf(pair);
        QVERIFY2(paired.status == 0 && paired.out.endsWith(QStringLiteral("paired\n")), qPrintable(paired.out + paired.errors));
        owner_->terminate();
        QVERIFY(owner_->waitForFinished(10000));
        owner_.reset();
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The exchanges with their times: on the virtual clock, the waits between them.
            if (line.contains("_feature ")) {
                exchanges[which] << QString::fromLatin1(line);
            }
        }
    }
    QVERIFY(exchanges[0].size() > 30);
    QCOMPARE(exchanges[1], exchanges[0]);
}

QTEST_GUILESS_MAIN(OwnerTest)
#include "owner_test.moc"
