// kestrova-ctl as a process on the simulated devices: what set writes is what get reads
// back, export then import gives the same block, and every kind of error with its exit
// status and message.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "device/instance_lock.h"

namespace {

struct Ended {
    int status = -1;
    QString out;
    QString errors;
};

Ended Ctl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(KESTROVA_CTL_BINARY), arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

class CtlTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        directory_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(directory_->path()));
        QFile::setPermissions(directory_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void GetReadsWhatSetWrote_data();
    void GetReadsWhatSetWrote();
    void ExportThenImportGivesTheSameBlock();
    void EveryErrorHasItsStatus_data();
    void EveryErrorHasItsStatus();
    void ARefusedWriteSaysWhatWasSaved();
    void StatusAndPairing();
    void TheWindowKeepsTheDevice();

private:
    QString State(const QString& name) const { return directory_->filePath(name); }
    std::unique_ptr<QTemporaryDir> directory_;
};

void CtlTest::GetReadsWhatSetWrote_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("cpi rounded") << "wired" << "cpi.1=1234" << "cpi.1" << "1250";
    QTest::newRow("cpi apart") << "wired" << "cpi.2=800x1600" << "cpi.2.y" << "1600";
    QTest::newRow("one axis") << "wired" << "cpi.3.x=30000" << "cpi.3" << "26000x1600";
    QTest::newRow("levels") << "wired" << "cpi.levels=2" << "cpi.levels" << "2";
    QTest::newRow("lift-off") << "wired" << "lift-off=2" << "lift-off" << "2mm";
    QTest::newRow("switch") << "wired" << "angle-snapping=on" << "angle-snapping" << "on";
    QTest::newRow("LED") << "wired" << "led-on-lift-off=off" << "led-on-lift-off" << "off";
    QTest::newRow("filter clamped") << "wired" << "filter.middle=30" << "filter.middle" << "25";
    QTest::newRow("SPDT") << "wired" << "spdt.right=safe" << "spdt.right" << "safe";
    QTest::newRow("flags") << "wired" << "slamclick-filter=off" << "slamclick-filter" << "off";
    QTest::newRow("report rate") << "dongle" << "report-rate=2000Hz" << "report-rate" << "2000";
    QTest::newRow("timer clamped") << "wired" << "deep-sleep=0" << "deep-sleep" << "1";
    QTest::newRow("timer off") << "wired" << "power-saving=off" << "power-saving" << "off";
    QTest::newRow("key with modifiers") << "wired" << "button.forward=Shift+CTRL+F5" << "button.forward"
                                        << "Shift+CTRL+F5";
    QTest::newRow("keypad plus") << "wired" << "button.back=+" << "button.back" << "+";
    QTest::newRow("fixed CPI") << "wired" << "button.middle=fixed:790x1610" << "button.middle" << "X: 800, Y: 1600";
    QTest::newRow("fixed CPI caption") << "wired" << "button.wheel-up=CPI: 800" << "button.wheel-up" << "CPI: 800";
    QTest::newRow("media") << "dongle" << "button.right=next" << "button.right" << "NEXT";
    QTest::newRow("left-handed") << "wired" << "left-handed=on" << "button.right" << "LEFT CLICK";
}

void CtlTest::GetReadsWhatSetWrote() {
    QFETCH(QString, scenario);
    QFETCH(QString, assignment);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString simulate = QStringLiteral("--simulate=") + scenario;
    const QString state = QStringLiteral("--simulate-state=") + State(QStringLiteral("mouse"));
    const Ended set = Ctl({simulate, state, QStringLiteral("set"), assignment});
    QCOMPARE(set.status, 0);
    QVERIFY2(!set.out.isEmpty(), "set prints what changed");
    const Ended get = Ctl({simulate, state, QStringLiteral("get"), key});
    QCOMPARE(get.status, 0);
    QCOMPARE(get.out, key + QStringLiteral(" = ") + value + QLatin1Char('\n'));
}

void CtlTest::ExportThenImportGivesTheSameBlock() {
    const QString first = State(QStringLiteral("first"));
    const QString second = State(QStringLiteral("second"));
    const QString saved = State(QStringLiteral("saved.json"));
    QCOMPARE(Ctl({"--simulate=dongle", "--simulate-state=" + first, "set", "cpi.2=800x1600", "report-rate=2000",
                  "button.back=fixed:900x1300", "left-handed=on", "power-saving=off", "spdt.left=speed"})
                 .status,
             0);
    QCOMPARE(Ctl({"--simulate=dongle", "--simulate-state=" + first, "export", saved}).status, 0);
    const Ended wired = Ctl({"--simulate=wired", "--simulate-state=" + second, "import", saved});
    QCOMPARE(wired.status, 1);  // 2000 Hz cannot be set on the cable: nothing is sent
    QVERIFY(wired.errors.contains(QStringLiteral("report-rate")));
    QCOMPARE(Ctl({"--simulate=dongle", "--simulate-state=" + second, "import", saved}).status, 0);
    QFile a(first);
    QFile b(second);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), b.readAll());
}

void CtlTest::EveryErrorHasItsStatus_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown key") << QStringList{"--simulate=wired", "set", "cpi.9=800"} << 1 << "cpi.9=800";
    QTest::newRow("bad value") << QStringList{"--simulate=wired", "set", "cpi.1=fast"} << 1 << "cpi.1 takes";
    QTest::newRow("wired rate") << QStringList{"--simulate=wired", "set", "report-rate=4000"} << 1
                                << "report-rate can only be 1000";
    QTest::newRow("bad action") << QStringList{"--simulate=wired", "set", "button.back=JUMP"} << 1 << "JUMP";
    QTest::newRow("unknown get") << QStringList{"--simulate=wired", "get", "speed"} << 1 << "\"speed\"";
    QTest::newRow("no command") << QStringList{"--simulate=wired"} << 1 << "subcommand";
    QTest::newRow("missing file") << QStringList{"--simulate=wired", "import", "/nonexistent.json"} << 1
                                  << "/nonexistent.json";
    QTest::newRow("no device") << QStringList{"--simulate=none", "get"} << 2 << "no mouse or dongle found";
    QTest::newRow("no permission") << QStringList{"--simulate=no-permission", "get"} << 2 << "udev rule";
    QTest::newRow("unpaired") << QStringList{"--simulate=dongle-unpaired", "get"} << 2 << "not paired";
}

void CtlTest::EveryErrorHasItsStatus() {
    QFETCH(QStringList, arguments);
    const Ended ended = Ctl(arguments);
    QTEST(ended.status, "status");
    QFETCH(QString, message);
    QVERIFY2(ended.errors.contains(message), qPrintable(ended.errors));
    QVERIFY(ended.errors.count(QLatin1Char('\n')) <= 2);
}

void CtlTest::ARefusedWriteSaysWhatWasSaved() {
    const QString events = State(QStringLiteral("events"));
    QFile file(events);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# the sensor write, the first command after the configuration read\n0 reject 5 after 1\n");
    file.close();
    const QString state = QStringLiteral("--simulate-state=") + State(QStringLiteral("mouse"));
    const Ended set = Ctl({"--simulate=wired", state, "--simulate-events=" + events, "set", "cpi.1=800", "motion-sync=on"});
    QCOMPARE(set.status, 3);
    QVERIFY2(set.errors.contains(QStringLiteral("did not take the sensor write; saved: motion-sync")),
             qPrintable(set.errors));
    QCOMPARE(Ctl({"--simulate=wired", state, "get", "cpi.1", "motion-sync"}).out,
             QStringLiteral("cpi.1 = 400\nmotion-sync = on\n"));
}

void CtlTest::StatusAndPairing() {
    QCOMPARE(Ctl({"--simulate=both", "status"}).out,
             QStringLiteral("connection = wired\nmouse-firmware = 1.03\ndongle-firmware = 1.20\nbattery = charging\n"));
    QCOMPARE(Ctl({"--simulate=none", "status"}).out, QStringLiteral("connection = none\n"));
    const Ended json = Ctl({"--simulate=dongle", "--json", "status"});
    QVERIFY(json.out.contains(QStringLiteral("\"battery\": \"85%\"")));
    const Ended pair = Ctl({"--simulate=dongle-unpaired", "pair"});
    QCOMPARE(pair.status, 0);
    QCOMPARE(pair.out, QStringLiteral("Hold LMB, RMB and MMB for 3 seconds\n"));
    QCOMPARE(Ctl({"--simulate=wired", "pair"}).status, 2);
}

void CtlTest::TheWindowKeepsTheDevice() {
    // This test holds the instance as the window would.
    kestrova::InstanceLock window;
    QCOMPARE(window.Acquire(), kestrova::InstanceLock::Outcome::Acquired);
    const Ended get = Ctl({"get"});
    QCOMPARE(get.status, 2);
    QVERIFY(get.errors.contains(QStringLiteral("kestrova-config is running")));
    const Ended status = Ctl({"status"});
    QCOMPARE(status.status, 0);
    QCOMPARE(status.out, QStringLiteral("connection = in use by kestrova-config\n"));
}

QTEST_MAIN(CtlTest)
#include "ctl_test.moc"
