// kestrova-ctl beside a running window: on a bus of the test's own, kestrova-config owns
// the simulated mouse, and every command goes through it and prints what it prints
// alone, with the same exit status; the bus shows the window's state as it changes.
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

#include "ctl_process.h"
#include "device/bus/bus_service.h"
#include "private_bus.h"
#include "set_get_rows.h"

class OwnerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void EveryCommandAnswersAsAlone();
    void GetReadsWhatSetWroteThroughTheWindow();
    void TheBusFollowsTheWindow();
    void AReadRightAfterTheStartWaitsForTheFirstExchange();
    void AnOwnerIsNotTrustedWithTheTerminal();
    void AFollowerOfTheOwnerEndsWhenItsReaderGoes();
    void ASleepingMouseIsToldAsAlone();
    void AFollowerStartedFirstLetsTheWindowHaveTheMouse();

private:
    // Starts the window on the simulated devices, with `events`; true once it answers.
    bool StartOwner(const QByteArray& events = {}, const QString& scenario = QStringLiteral("both"));
    QProcessEnvironment Environment(const QString& config) const;
    // Through the running window, or alone on simulated devices of its own.
    Ended ThroughOwner(const QStringList& arguments);
    // What a call on the test's bus answers, as dbus-send prints it.
    static QByteArray BusAnswers(const QStringList& call);
    Ended Alone(const QStringList& arguments);

    std::unique_ptr<QTemporaryDir> directory_;
    std::unique_ptr<kestrova::testing::PrivateBus> bus_;
    std::unique_ptr<QProcess> owner_;
};

void OwnerTest::init() {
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
    QStringList arguments{QStringLiteral("--simulate=") + scenario, QStringLiteral("--simulate-clock=virtual")};
    if (!events.isEmpty()) {
        QFile script(directory_->filePath(QStringLiteral("events")));
        if (!script.open(QIODevice::WriteOnly) || script.write(events) != events.size()) {
            return false;
        }
        arguments << QStringLiteral("--simulate-events=") + script.fileName();
    }
    owner_ = std::make_unique<QProcess>();
    owner_->setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    owner_->start(QStringLiteral(KESTROVA_CONFIG_BINARY), arguments);
    if (!owner_->waitForStarted()) {
        return false;
    }
    for (int tries = 0; tries < 200; ++tries) {
        if (ThroughOwner({QStringLiteral("status")}).status == 0) {
            return true;
        }
        QTest::qWait(50);
    }
    return false;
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

Ended OwnerTest::Alone(const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(Environment(QStringLiteral("alone-runtime")));
    return RunCtl(process, QStringList{QStringLiteral("--simulate=both"), QStringLiteral("--simulate-clock=virtual"),
                                    QStringLiteral("--simulate-state=") + directory_->filePath(QStringLiteral("mouse"))} +
                            arguments);
}

void OwnerTest::EveryCommandAnswersAsAlone() {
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
    for (const QStringList& command : commands) {
        const Ended alone = keptAt(Alone(command));
        const Ended through = keptAt(ThroughOwner(command));
        kept += alone.out.contains(QStringLiteral("kept the settings before")) ? 1 : 0;
        QVERIFY2(through == alone, qPrintable(command.join(u' ') + QStringLiteral("\nalone: ") + QString::number(alone.status) +
                                              u' ' + alone.out + alone.errors + QStringLiteral("\nthrough the window: ") +
                                              QString::number(through.status) + u' ' + through.out + through.errors));
    }
    // profile load, import and reset each kept what they replaced.
    QCOMPARE(kept, 3);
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
    QTRY_VERIFY_WITH_TIMEOUT(BusAnswers({"--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner",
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
    QElapsedTimer waited;
    waited.start();
    const Ended get = ThroughOwner({QStringLiteral("get")});
    QCOMPARE(get.status, 2);
    const auto answerAll = [&] {
        const std::lock_guard lock(mutex);
        for (const auto& answer : std::exchange(unanswered, {})) {
            answer(kestrova::FailedAnswer(2, "late"));
        }
    };
    answerAll();
    QVERIFY2(get.errors.contains(QStringLiteral("did not answer within 10 s")), qPrintable(get.errors));
    QVERIFY(waited.elapsed() < 30000);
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
void OwnerTest::ASleepingMouseIsToldAsAlone() {
    owner_ = std::make_unique<QProcess>();
    owner_->setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    owner_->start(QStringLiteral(KESTROVA_CONFIG_BINARY),
                  {QStringLiteral("--simulate=dongle-asleep"), QStringLiteral("--simulate-clock=virtual")});
    QVERIFY(owner_->waitForStarted());
    const QStringList connection{"--dest=io.kestrova.Config1", "/io/kestrova/Config1",
                                 "org.freedesktop.DBus.Properties.Get", "string:io.kestrova.Config1",
                                 "string:Connection"};
    QTRY_VERIFY_WITH_TIMEOUT(BusAnswers(connection).contains("\"wireless\""), 10000);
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
    QTRY_VERIFY_WITH_TIMEOUT((printed += follow.readAllStandardOutput()).contains("\"mouse\":\"answering\""), 10000);
    follow.kill();
    follow.waitForFinished();
}

void OwnerTest::TheBusFollowsTheWindow() {
    // Two seconds after the window starts its cable is pulled, then the mouse reports its
    // battery through the dongle.
    QVERIFY(StartOwner("2000 unplug wired\n3500 battery 42\n"));
    QProcess follow;
    follow.setProcessEnvironment(Environment(QStringLiteral("owner-runtime")));
    follow.start(QStringLiteral(KESTROVA_CTL_BINARY), {QStringLiteral("--json"), QStringLiteral("status"), QStringLiteral("--follow")});
    QVERIFY(follow.waitForStarted());
    const QStringList seen = LinesUntil(follow, QStringLiteral("42%"));
    QVERIFY2(seen.size() >= 2, qPrintable(seen.join(u'\n')));
    QCOMPARE(QJsonDocument::fromJson(seen.first().toUtf8()).object().value(QStringLiteral("connection")).toString(),
             QStringLiteral("wired"));
    const QJsonObject last = QJsonDocument::fromJson(seen.last().toUtf8()).object();
    QCOMPARE(last.value(QStringLiteral("connection")).toString(), QStringLiteral("wireless"));
    QCOMPARE(last.value(QStringLiteral("battery")).toString(), QStringLiteral("42%"));
    // A status answered from what the window knows.
    const Ended status = ThroughOwner({QStringLiteral("status")});
    QCOMPARE(status.status, 0);
    QVERIFY2(status.out.contains(QStringLiteral("battery = 42%")), qPrintable(status.out));
}

QTEST_GUILESS_MAIN(OwnerTest)
#include "owner_test.moc"
