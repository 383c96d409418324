// kestrova-ctl as a process on the simulated devices: what set writes is what get reads
// back, export then import gives the same block, and every kind of error with its exit
// status and message.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <ctime>

#include <QDir>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "device/files/device_lock.h"
#include "ctl_process.h"
#include "set_get_rows.h"
#include "device/files/instance_lock.h"
#include "device/protocol/setting_table.h"
#include "device/sim/simulated_hid.h"
#include "try_wait.h"

namespace {


// Runs kestrova-ctl; on the simulated devices the waits pass on a virtual clock.
QStringList OnTheTestClock(QStringList arguments) {
    // The list is a copy, so the caller's arguments stay as they were. Prepending changes the list
    // this loop walks, so the break right after it is required: the loop's iterators may no longer
    // be valid. Commands with no --simulate= option, such as `rule list`, come back unchanged.
    for (const QString& argument : arguments) {
        if (argument.startsWith(QStringLiteral("--simulate="))) {
            arguments.prepend(QStringLiteral("--simulate-clock=virtual"));
            break;
        }
    }
    return arguments;
}

// Each call is a new process that inherits this test's environment, so the folders set in init()
// reach it. What one call leaves for the next is therefore on disk: the state file, the saved
// configurations, the rules. A status of -1 means the program did not start, crashed, or was
// killed after 30 s; no test here expects that.
Ended Ctl(const QStringList& arguments) {
    QProcess process;
    return RunCtl(process, OnTheTestClock(arguments));
}

}  // namespace

// Qt Test runs each private slot as a test, except init() and the slots ending in _data, which
// fill the table for the test of the same name. init() runs again before every row of such a
// table, so rows share no files, locks or saved configurations.
class CtlTest : public QObject {
    Q_OBJECT
private slots:
    // Gives the coming test an empty folder and points the environment at it. Assigning the new
    // QTemporaryDir destroys the previous one, which deletes its folder with all that the last
    // test left there.
    void init() {
        directory_ = std::make_unique<QTemporaryDir>();
        // Lock files go here. The test process reads the same variable when it takes a lock
        // itself, which is how TheWindowKeepsTheDevice and OneProgramAtATimeUsesTheMouse come to
        // contend with the program they start.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(directory_->path()));
        // Saved configurations and rules land in config/kestrova-config below the test's folder,
        // so a run neither reads nor changes those of the person running it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(directory_->filePath(QStringLiteral("config"))));
        // No session bus: a window the machine runs is not this test's owner of the mouse.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(directory_->filePath(QStringLiteral("no-bus"))));
        // The XDG base directory specification wants the runtime folder open to its owner alone,
        // mode 0700, and this folder stands in for it.
        QFile::setPermissions(directory_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void GetReadsWhatSetWrote_data();
    void GetReadsWhatSetWrote();
    void ExportThenImportGivesTheSameBlock();
    void EveryErrorHasItsStatus_data();
    void EveryErrorHasItsStatus();
    void ARefusedWriteSaysWhatWasSaved();
    void TheKeysListNamesTheWindowsCaptions();
    void StatusAndPairing();
    void TheWindowKeepsTheDevice();
    void OneProgramAtATimeUsesTheMouse();
    void ABadBackupWritesNothing_data();
    void ABadBackupWritesNothing();
    void ABackupCanBeEditedByHandAndOldOnesImport();
    void ALockFileThatCannotBeMadeIsSaid();
    void AnImportSaysWhatItWroteAndWaitsOnlyToWrite_data();
    void AnImportSaysWhatItWroteAndWaitsOnlyToWrite();
    void OutputIsWholeOrAnError();
    void ProgressShowsOnATerminalOnly();
    void NamedConfigurationsRoundTripAndRefuseBadNames();
    void ReplacingChangesKeepWhatTheyReplace();
    void AChangeThatReplacedNothingKeepsNothing();
    void StatusFollowsTheMouseAlone();
    void AFollowerEndsWhenItsReaderGoes();
    void EveryFollowedFormatIsOneLineForABar_data();
    void EveryFollowedFormatIsOneLineForABar();
    void RulesNameSavedConfigurations();
    void RulesEditedAtOnceAreAllKept();

private:
    // Builds a path and creates nothing. Tests rely on that when they check that a state file does
    // not exist after a refused command.
    QString State(const QString& name) const { return directory_->filePath(name); }
    std::unique_ptr<QTemporaryDir> directory_;
};

// The rows live in set_get_rows.h. They must supply the columns the test fetches by name:
// scenario, assignment, key and value.
void CtlTest::GetReadsWhatSetWrote_data() {
    SetThenGetRows();
}

void CtlTest::GetReadsWhatSetWrote() {
    QFETCH(QString, scenario);
    QFETCH(QString, assignment);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString simulate = QStringLiteral("--simulate=") + scenario;
    const QString state = QStringLiteral("--simulate-state=") + State(QStringLiteral("mouse"));
    // set and get run as two processes that share nothing but the state file, so the value read
    // back must have reached the simulated mouse's stored block; an echo of what set was given
    // would not pass.
    const Ended set = Ctl({simulate, state, QStringLiteral("set"), assignment});
    QCOMPARE(set.status, 0);
    QVERIFY2(!set.out.isEmpty(), "set prints what changed");
    const Ended get = Ctl({simulate, state, QStringLiteral("get"), key});
    QCOMPARE(get.status, 0);
    QCOMPARE(get.out, key + QStringLiteral(" = ") + value + QLatin1Char('\n'));
}

// Compares whole state files rather than printed settings, so a byte that no key shows would still
// make the test fail. `first` is the mouse whose settings are exported, `second` one that starts
// from factory settings and receives them.
void CtlTest::ExportThenImportGivesTheSameBlock() {
    const QString first = State(QStringLiteral("first"));
    const QString second = State(QStringLiteral("second"));
    const QString saved = State(QStringLiteral("saved.json"));
    QCOMPARE(Ctl({"--simulate=dongle", "--simulate-state=" + first, "set", "cpi.2=800x1600", "report-rate=2000",
                  "button.back=fixed:900x1300", "left-handed=on", "power-saving=off", "spdt.left=speed"})
                 .status,
             0);
    QCOMPARE(Ctl({"--simulate=dongle", "--simulate-state=" + first, "export", saved}).status, 0);
    // The refused import comes first on purpose: `second` must still take the whole file through
    // the dongle afterwards and end up equal to `first`.
    const Ended wired = Ctl({"--simulate=wired", "--simulate-state=" + second, "import", saved});
    QCOMPARE(wired.status, 1);  // 2000 Hz cannot be set on the cable: nothing is sent
    QVERIFY(wired.errors.contains(QStringLiteral("report-rate")));
    QCOMPARE(Ctl({"--simulate=dongle", "--simulate-state=" + second, "import", saved}).status, 0);
    // The state files are the simulated mice's blocks, kept between runs. Both are read only after
    // the commands that wrote them have ended.
    QFile a(first);
    QFile b(second);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray block = a.readAll();
    QCOMPARE(block, b.readAll());
    // Closed so that the same QFile can be opened again below and read from the start, after the
    // next import has rewritten the state.
    a.close();

    // A mouse with an SPDT mode on takes its own configuration back whole: by import, as a
    // loaded configuration, and by loading what such a load kept.
    const QStringList on{"--simulate=dongle", "--simulate-state=" + first};
    // At this point the mouse has spdt.left=speed. The saved copy is what `profile load spdt` must
    // bring back later.
    QCOMPARE(Ctl(on + QStringList{"profile", "save", "spdt"}).status, 0);
    // Moves the mouse away from the backup in three places. filter.left can be set here because
    // the same command turns the left SPDT mode off. The import that follows must restore the mode
    // and the filter value hidden behind it, which the block comparison checks byte for byte.
    QCOMPARE(Ctl(on + QStringList{"set", "spdt.left=off", "spdt.right=safe", "filter.left=3"}).status, 0);
    const Ended imported = Ctl(on + QStringList{"import", saved});
    QVERIFY2(imported.status == 0, qPrintable(imported.errors));
    QVERIFY(a.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), block);
    a.close();
    // Makes the mouse differ from the saved configuration again, so that loading it has something
    // to replace and keeps a copy. That copy holds spdt.left=speed and spdt.right=safe, the pair
    // expected after the undo.
    QCOMPARE(Ctl(on + QStringList{"set", "spdt.right=safe"}).status, 0);
    const Ended loaded = Ctl(on + QStringList{"profile", "load", "spdt"});
    QVERIFY2(loaded.status == 0, qPrintable(loaded.errors));
    static const QRegularExpression keptLine(QStringLiteral("^kept the settings before as \"([^\n]*)\"$"),
                                             QRegularExpression::MultilineOption);
    // The name is taken from the program's own output because the test cannot know it beforehand.
    // With no matching line, captured(1) is empty and the next check prints the whole output.
    const QString kept = keptLine.match(loaded.out).captured(1);
    QVERIFY2(!kept.isEmpty(), qPrintable(loaded.out));
    const Ended undone = Ctl(on + QStringList{"profile", "load", kept});
    QVERIFY2(undone.status == 0, qPrintable(undone.errors));
    QCOMPARE(Ctl(on + QStringList{"get", "spdt.left", "spdt.right"}).out,
             QStringLiteral("spdt.left = speed\nspdt.right = safe\n"));
    // A single set of a filter its mode hides is still refused.
    const Ended hidden = Ctl(on + QStringList{"set", "filter.left=4"});
    // spdt.left is back to speed here, so its click filter is hidden. Import and load may carry
    // such a value as part of a whole configuration; naming it alone in a set is an error.
    QCOMPARE(hidden.status, 1);
    QVERIFY2(hidden.errors.contains(QStringLiteral("replaced by the SPDT mode")), qPrintable(hidden.errors));
}

// Each row gives a command line, its exit status and a fragment that standard error must contain.
// Status 1 stands for a command, value or file that cannot be used, and 2 for a mouse that cannot
// be reached. Status 3, a write the mouse refused, is covered by ARefusedWriteSaysWhatWasSaved.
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
    QTest::newRow("mistyped key") << QStringList{"--simulate=wired", "set", "angel-snapping=on"} << 1
                                  << "did you mean \"angle-snapping\"?";
    // A suggestion is expected for a key to read as well as for a key to set. Here the dot is
    // missing, and cpi.1 is the key offered.
    QTest::newRow("mistyped get") << QStringList{"--simulate=wired", "get", "cpi1"} << 1 << "did you mean \"cpi.1\"?";
    // Nothing out of range or off the steps is rounded or clamped: it is refused with the nearest.
    QTest::newRow("CPI above") << QStringList{"--simulate=wired", "set", "cpi.1=99999"} << 1
                               << "cpi.1 takes 50 to 26000 in steps of 50: 99999 is out of range; the nearest is 26000";
    // The nearest step is worked out from both sides: 1234 lies 34 above 1200 and 16 below 1250,
    // so 1250 is offered. The fault is in the Y half of the pair, which shows that both halves are
    // checked.
    QTest::newRow("CPI off the steps") << QStringList{"--simulate=wired", "set", "cpi.2=800x1234"} << 1
                                       << "1234 is off its steps; the nearest is 1250";
    QTest::newRow("one axis above") << QStringList{"--simulate=wired", "set", "cpi.3.x=30000"} << 1
                                    << "30000 is out of range; the nearest is 26000";
    // 0 is not taken as another way to write off. The allowed values are the word or 1 to 120, and
    // the suggestion is the nearest number, 1.
    QTest::newRow("timer 0") << QStringList{"--simulate=wired", "set", "deep-sleep=0"} << 1
                             << "deep-sleep takes off, or 1 to 120 minutes: 0 is out of range; the nearest is 1";
    QTest::newRow("filter above") << QStringList{"--simulate=wired", "set", "filter.middle=30"} << 1
                                  << "filter.middle takes 0 to 25: 30 is out of range; the nearest is 25";
    // A CPI inside a button action follows the same steps as a level: 790 is 40 above 750 and 10
    // below 800, so 800 is offered.
    QTest::newRow("fixed CPI off the steps") << QStringList{"--simulate=wired", "set", "button.middle=fixed:790"} << 1
                                             << "790 is off its steps; the nearest is 800";
    QTest::newRow("no command") << QStringList{"--simulate=wired"} << 1 << "a command is required";
    QTest::newRow("mistyped command") << QStringList{"--simulate=wired", "stauts"} << 1
                                      << "unknown command \"stauts\"; did you mean \"status\"?";
    // Values are checked before any device is looked for.
    QTest::newRow("bad value, no device") << QStringList{"--simulate=none", "set", "cpi.1=abc"} << 1 << "cpi.1 takes";
    // Status 1 with no device present proves the order: had the device been looked for first, this
    // would end with status 2 and the message of the row "no device".
    QTest::newRow("negative fixed CPI") << QStringList{"--simulate=none", "set", "button.right=fixed:-50"} << 1
                                        << "a fixed CPI takes 50 to 26000 in steps of 50";
    // 99999999999 does not fit in 32 bits, whose largest unsigned value is 4294967295. The number
    // must be refused with the usual range message and not wrap round to something that might
    // pass.
    QTest::newRow("overflowing fixed CPI") << QStringList{"--simulate=wired", "set", "button.right=fixed:99999999999"}
                                           << 1 << "a fixed CPI takes";
    QTest::newRow("overflowing CPI") << QStringList{"--simulate=wired", "set", "cpi.1=99999999999"} << 1 << "cpi.1 takes";
    // /dev/zero never reaches an end of file, so reading must stop at a size limit. A program that
    // read on would be killed by EndOf after 30 s, and the row would fail with status -1.
    QTest::newRow("endless import") << QStringList{"--simulate=wired", "import", "/dev/zero"} << 1 << "larger than 64 KiB";
    QTest::newRow("endless events") << QStringList{"--simulate=wired", "--simulate-events=/dev/zero", "get"} << 1
                                    << "larger than";
    QTest::newRow("missing file") << QStringList{"--simulate=wired", "import", "/nonexistent.json"} << 1
                                  << "/nonexistent.json";
    // From here on the command line is valid and the device is what stops the command, so the
    // status changes from 1 to 2.
    QTest::newRow("no device") << QStringList{"--simulate=none", "get"} << 2 << "no mouse or dongle found";
    QTest::newRow("no permission") << QStringList{"--simulate=no-permission", "get"} << 2 << "install the udev rule: sudo install";
    // With the rule installed, the device came before it: plug it in again.
    QTest::newRow("no permission, rule installed")
        << QStringList{"--simulate=no-permission", "--simulate-udev-rule=/usr/lib/udev/rules.d/70-kestrova-config.rules", "get"}
        << 2 << "the udev rule 70-kestrova-config.rules is installed in /usr/lib/udev/rules.d: unplug the mouse and plug it in again, or log in again";
    // The dongle is present but has no mouse paired to it, which counts as an unreachable mouse:
    // status 2, as with no device at all.
    QTest::newRow("unpaired") << QStringList{"--simulate=dongle-unpaired", "get"} << 2 << "not paired";
}

void CtlTest::EveryErrorHasItsStatus() {
    QFETCH(QStringList, arguments);
    // Rows without --simulate-state share nothing with one another, and init() has given this row
    // a new folder, so the result does not depend on the order of the table.
    const Ended ended = Ctl(arguments);
    QTEST(ended.status, "status");
    QFETCH(QString, message);
    QVERIFY2(ended.errors.contains(message), qPrintable(ended.errors));
    // Two line breaks at most: an error is one or two lines, and a usage text printed after it
    // would fail here.
    QVERIFY(ended.errors.count(QLatin1Char('\n')) <= 2);
}

// Each key with the caption of its control in the window; the keys alone start their
// lines, as the shell's completion reads them.
void CtlTest::TheKeysListNamesTheWindowsCaptions() {
    // Needs no device. The output has a key at the start of a line, then indented lines with its
    // caption and its description, and the two samples check that layout including the
    // indentation.
    const Ended ended = Ctl({"get", "--help-keys"});
    QCOMPARE(ended.status, 0);
    QVERIFY2(ended.out.contains(QStringLiteral("lift-off\n    in the window: LOD\n    ")), qPrintable(ended.out));
    QVERIFY(ended.out.contains(QStringLiteral("spdt.right\n    in the window: Right Button SPDT\n    ")));
    QStringList keys;
    // Lines that begin with a space belong to the key above them, so dropping them leaves the
    // keys.
    for (const QString& line : ended.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char(' '))) {
            keys << line;
        }
    }
    // The expected number comes from the setting table itself, so a key added there must show up
    // in the help too. The cast gives QCOMPARE the same type on both sides, which it requires.
    QCOMPARE(keys.size(), static_cast<qsizetype>(kestrova::SettingKeys().size()));
    QCOMPARE(keys.first(), QStringLiteral("cpi.levels"));
}

// One set command can need several writes, and the mouse may take some and refuse others. This
// test makes the sensor write fail and checks that the message, the exit status and the stored
// settings agree on what was saved.
void CtlTest::ARefusedWriteSaysWhatWasSaved() {
    const QString events = State(QStringLiteral("events"));
    QFile file(events);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# the sensor write, the first command after the configuration read\n0 reject 5 after 1\n");
    file.close();
    const QString state = QStringLiteral("--simulate-state=") + State(QStringLiteral("mouse"));
    // The two assignments travel in different writes: cpi.1 in the refused sensor write,
    // motion-sync in one that succeeds. So cpi.1 keeps its factory 400 while motion-sync reads on
    // afterwards.
    const Ended set = Ctl({"--simulate=wired", state, "--simulate-events=" + events, "set", "cpi.1=800", "motion-sync=on"});
    QCOMPARE(set.status, 3);
    QVERIFY2(set.errors.contains(QStringLiteral("did not take the sensor write; saved: motion-sync")),
             qPrintable(set.errors));
    QCOMPARE(Ctl({"--simulate=wired", state, "get", "cpi.1", "motion-sync"}).out,
             QStringLiteral("cpi.1 = 400\nmotion-sync = on\n"));
}

void CtlTest::StatusAndPairing() {
    // With both the cable and the dongle present the connection reported is the cable, yet the
    // dongle's firmware version is still listed.
    QCOMPARE(Ctl({"--simulate=both", "status"}).out,
             QStringLiteral("connection = wired\nmouse = answering\nmouse-firmware = 1.03\ndongle-firmware = 1.20\n"
                            "battery = Charging\n"));
    // Having nothing to report on is still an answer: the line goes to standard output, and the
    // exit status 2 tells a script that no mouse was reached.
    const Ended none = Ctl({"--simulate=none", "status"});
    QCOMPARE(none.out, QStringLiteral("connection = none\n"));
    QCOMPARE(none.status, 2);
    // In every state the JSON is JSON, and a silent mouse behind the dongle still gives
    // the dongle's version.
    const QList<std::pair<QString, QJsonObject>> states = {
        {"dongle", {{"connection", "wireless"}, {"mouse", "answering"}, {"mouse-firmware", "1.03"},
                    {"dongle-firmware", "1.20"}, {"battery", "85%"}}},
        {"dongle-asleep", {{"connection", "wireless"}, {"mouse", "not answering (asleep, or not paired: kestrova-ctl pair)"},
                           {"mouse-firmware", "unknown"}, {"dongle-firmware", "1.20"}, {"battery", "unknown"}}},
        {"none", {{"connection", "none"}}},
    };
    // Comparing whole objects means an extra key fails as surely as a missing one. The expected
    // status comes from the row: 0 when the mouse answers, otherwise 2. For "none" there is no
    // mouse key at all, so the comparison is false and 2 is expected.
    for (const auto& [scenario, expected] : states) {
        const Ended json = Ctl({"--simulate=" + scenario, "--json", "status"});
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(json.out));
        QCOMPARE(document.object(), expected);
        QCOMPARE(json.status, expected.value("mouse") == QStringLiteral("answering") ? 0 : 2);
    }
    // The waits are the protocol's, on the test clock: the HID log's times are theirs.
    const QString log = State(QStringLiteral("hid.log"));
    QCOMPARE(Ctl({"--simulate=dongle", "--hid-log=" + log, "status"}).status, 0);
    QFile logged(log);
    QVERIFY(logged.open(QIODevice::ReadOnly));
    // Each request with the time until its answer was read.
    QStringList waited;
    const QList<QByteArray> lines = logged.readAll().split('\n');
    // Looks at neighbouring log lines and keeps each set_feature line directly followed by a
    // get_feature line. Field 0 is the time, field 2 the kind of exchange and field 4 the command
    // byte. A request 0f at time 0 answered at 300 becomes "0f 300". The size checks keep short
    // lines, and the empty piece after the last line break, from being indexed.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> request = lines[i].split(' ');
        const QList<QByteArray> answer = lines[i + 1].split(' ');
        if (request.size() > 4 && request[2] == "set_feature" && answer.size() > 2 && answer[2] == "get_feature") {
            waited << QString::fromLatin1(request[4] + ' ' + QByteArray::number(answer[0].toLongLong() - request[0].toLongLong()));
        }
    }
    // The link check before each step, then the dongle's information, the mouse's
    // information and its battery, each with its wait.
    QCOMPARE(waited, (QStringList{"0f 300", "0d 150", "0f 300", "0e 350", "0f 300", "b4 350"}));
    // pair waits for the mouse: buttons held a moment later pair it.
    const QString events = State(QStringLiteral("events"));
    // An event script has one event per line, beginning with its time on the devices' clock. At
    // 100 the pair command is already waiting, so it must notice a change that happens during the
    // wait.
    QFile script(events);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("100 hold-buttons\n");
    script.close();
    // Pairing ends with status 0 and two lines on standard output: what the user has to do, then
    // the result.
    const Ended pair = Ctl({"--simulate=dongle-unpaired", "--simulate-events=" + events, "pair"});
    QCOMPARE(pair.status, 0);
    QCOMPARE(pair.out, QStringLiteral("Hold LMB, RMB and MMB for 3 seconds\npaired\n"));
    // A pairing that times out: ProgressShowsOnATerminalOnly.
    QCOMPARE(Ctl({"--simulate=wired", "pair"}).status, 2);
}

void CtlTest::TheWindowKeepsTheDevice() {
    // This test holds the instance as the window would.
    kestrova::InstanceLock window;
    // The lock is held by the test process until the function returns, so both commands below run
    // against a window that seems to be open. No device is simulated, because the refusal must
    // come from this lock.
    QCOMPARE(window.Acquire(), kestrova::InstanceLock::Outcome::Acquired);
    const Ended get = Ctl({"get"});
    QCOMPARE(get.status, 2);
    QVERIFY(get.errors.contains(QStringLiteral("kestrova-config is running")));
    const Ended status = Ctl({"status"});
    QCOMPARE(status.status, 2);
    // status answers on standard output even when it may not touch the device, so a script gets a
    // connection line in this case too, with status 2.
    QCOMPARE(status.out, QStringLiteral("connection = in use by kestrova-config\n"));
}

// Goes through the three ways a command can meet a busy mouse: get with --no-wait gives up at
// once, status reports the holder without waiting, and a plain get waits its turn.
void CtlTest::OneProgramAtATimeUsesTheMouse() {
    // This test holds the device as another kestrova-ctl would.
    kestrova::sim::SimulatedHid sim;
    // Held through a pointer so that reset() can release the lock in the middle of the test, while
    // the waiting process is still running.
    auto other = std::make_unique<kestrova::DeviceLock>();
    QVERIFY(other->TryAcquire(sim));
    const Ended refused = Ctl({"--simulate=wired", "--no-wait", "get", "cpi.1"});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.errors.contains(QStringLiteral("another program is using the mouse")), qPrintable(refused.errors));
    const Ended status = Ctl({"--simulate=wired", "status"});
    QCOMPARE(status.status, 2);
    QCOMPARE(status.out, QStringLiteral("connection = in use by another program\n"));
    // Without --no-wait it waits, says so, and goes on once the other has finished.
    QProcess waiting;
    // Started directly rather than through Ctl(), which returns only when the program has ended:
    // this one cannot end until the test releases the lock further down.
    waiting.start(QStringLiteral(KESTROVA_CTL_BINARY), OnTheTestClock({"--simulate=wired", "get", "cpi.1"}));
    QVERIFY(waiting.waitForStarted());
    // However slowly it starts (under a sanitizer, on a busy machine), it says it waits.
    QByteArray errors;
    // The macro evaluates its expression again and again until it is true. Each read drains the
    // pipe, so the pieces are added up in `errors`; otherwise a message that arrived in two parts
    // would be missed.
    TRY_VERIFY_WITH_TIMEOUT((errors += waiting.readAllStandardError()).contains("waiting for it to finish"), 20000);
    // Having announced the wait, the program must still be there. This tells waiting apart from
    // printing the message and giving up.
    QCOMPARE(waiting.state(), QProcess::Running);
    other.reset();
    QVERIFY(waiting.waitForFinished(5000));
    QCOMPARE(waiting.exitCode(), 0);
    // The notice about waiting went to standard error, so standard output holds the value alone,
    // as a script expects.
    QCOMPARE(waiting.readAllStandardOutput(), QByteArray("cpi.1 = 400\n"));
}

namespace {

// A backup of the first format, keyed by the record's fields: the factory settings.
QJsonObject FirstFormatBackup() {
    // Valid as it stands, so a test that changes one value knows which value caused a refusal. The
    // import test changes two and expects the result to be accepted.
    QJsonObject settings{{"headerByte", 0x5A},     {"pollingRate", 2},   {"powerSavingTime", 1}, {"deepSleepTime", 3},
                         {"filterFlags", 0x11},    {"sensorByte13", 2},  {"cpiLevelCount", 4},   {"sensorByte7", 0},
                         {"angleSnapping", 0},     {"rippleControl", 0}, {"motionSync", 0},      {"liftOffLed", 1},
                         {"liftOffDistance", 1}};
    QJsonArray levels;
    // Four entries, to agree with the cpiLevelCount of 4 above. A test that changes one of the two
    // leaves the other as it is.
    for (int cpi : {400, 800, 1600, 3200}) {
        levels.append(QJsonObject{{"separateXY", 0}, {"cpiX", cpi}, {"cpiY", cpi}});
    }
    settings["cpiLevels"] = levels;
    // One pair per button, type then code, in the record's button order. The rows of
    // ABadBackupWritesNothing_data show part of that order: index 2 is reported as middle and
    // index 3 as back.
    const int actions[8][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 0x10}, {9, 0xF1}, {1, 1}, {1, 0xFF}};
    QJsonArray buttons;
    for (const auto& action : actions) {
        buttons.append(QJsonObject{{"actionType", action[0]}, {"actionCode", action[1]}, {"param1", 0}, {"param2", 0},
                                   {"clickFilter", 8}});
    }
    settings["buttons"] = buttons;
    QJsonArray reserved;
    // Twenty bytes, 0xE0 to 0xF3, each different from the others.
    for (int i = 0; i < 20; ++i) reserved.append(0xE0 + i);
    settings["reservedBlock"] = reserved;
    return {{"format", "kestrova-config settings"}, {"version", 1}, {"settings", settings}};
}

// Changes one value of a JSON object by its path ("settings/buttons/3/actionType").
QJsonValue Changed(const QJsonValue& value, QStringList path, const QJsonValue& replacement) {
    // Works by recursion: each call takes one step off its own copy of the path, descends into
    // that member, and puts the changed member into a copy of its container. The empty path ends
    // the descent and yields the replacement. For settings/buttons/3/actionType the descent goes
    // object, object, array, object. Qt's JSON values are copied, so the caller's document stays
    // as it was.
    if (path.isEmpty()) {
        return replacement;
    }
    const QString step = path.takeFirst();
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        // A step into an array must be the number of an entry that exists. toInt() gives 0 for
        // text that is no number, and an index past the end is not allowed by QJsonArray.
        array[step.toInt()] = Changed(array[step.toInt()], path, replacement);
        return array;
    }
    QJsonObject object = value.toObject();
    // An object is more lenient than an array: a key it does not have yet is added, so a misspelt
    // step in a test would add a member instead of changing one.
    object[step] = Changed(object[step], path, replacement);
    return object;
}

}  // namespace

// Most rows name a place in the first format's backup and the value to put there. An empty path
// means that the value is the whole settings object of a current backup, and "uninterpreted" that
// it is that section of one.
void CtlTest::ABadBackupWritesNothing_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("path");  // empty: the text itself is below
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message");
    // Taking a QJsonValue lets a row pass a number, a string, null or an object as it is, and
    // gives the column its one type.
    const auto row = [](const char* name, const char* scenario, const char* path, const QJsonValue& value,
                        const char* message) {
        QTest::newRow(name) << QString::fromLatin1(scenario) << QString::fromLatin1(path) << value
                            << QString::fromLatin1(message);
    };
    row("format a number", "wired", "format", 7, "\"format\"");
    row("format null", "wired", "format", QJsonValue::Null, "\"format\"");
    row("version a string", "wired", "version", "1", "\"version\"");
    row("version 1.9", "wired", "version", 1.9, "\"version\"");
    row("a field a string", "wired", "settings/cpiLevelCount", "4", "settings.cpiLevelCount");
    // The message names the button and shows the type in hexadecimal: 200 is C8. Array indexes
    // start at 0 while keys such as cpi.1 start at 1, so cpiLevels/1 is reported as cpi.2.
    row("unknown action", "wired", "settings/buttons/3/actionType", 200, "button.back holds the action C8");
    row("report rate 77, dongle", "dongle", "settings/pollingRate", 77, "report-rate holds the code 77");
    // An unknown rate code is refused on the cable as well, although over the cable the rate could
    // not be changed anyway. The check is on the file and does not depend on the connection.
    row("report rate 77, cable", "wired", "settings/pollingRate", 77, "report-rate holds the code 77");
    row("report rate 0", "dongle", "settings/pollingRate", 0, "report-rate holds the code 0");
    row("no levels", "wired", "settings/cpiLevelCount", 0, "cpi.levels holds 0");
    row("nine levels", "wired", "settings/cpiLevelCount", 9, "cpi.levels holds 9");
    row("lift-off 9", "wired", "settings/liftOffDistance", 9, "lift-off holds 9");
    row("click filter 200", "wired", "settings/buttons/2/clickFilter", 200, "filter.middle holds 200");
    row("X/Y switch 7", "wired", "settings/cpiLevels/0/separateXY", 7, "cpi.1 has an X/Y switch of 7");
    row("angle snapping 2", "wired", "settings/angleSnapping", 2, "angle-snapping holds 2");
    row("motion sync 255", "wired", "settings/motionSync", 255, "motion-sync holds 255");
    row("filter flags 255", "wired", "settings/filterFlags", 255, "holds 255");
    row("deep sleep 0", "wired", "settings/deepSleepTime", 0, "deep-sleep holds 0 minutes");
    row("CPI 0", "wired", "settings/cpiLevels/1/cpiX", 0, "cpi.2 holds 0 CPI");
    // This level has separateXY 0 and a valid X, yet a bad Y is still refused: both axes are
    // checked whatever the switch says.
    row("CPI 7", "wired", "settings/cpiLevels/1/cpiY", 7, "cpi.2 holds 7 CPI");
    row("CPI 65535", "wired", "settings/cpiLevels/3/cpiX", 65535, "cpi.4 holds 65535 CPI");
    // 256 is one more than a byte can hold, so it is refused while the field is read, and the
    // message gives the place in the file. The 255 above fits a byte and is refused later by the
    // setting's own rule, under the name motion-sync.
    row("a byte too large", "wired", "settings/motionSync", 256, "settings.motionSync");
    // The current format: keys and words, each under the rule of set.
    row("v2 unknown key", "wired", "", QJsonObject{{"speed", "fast"}}, "unknown key \"speed\"");
    row("v2 bad value", "wired", "", QJsonObject{{"report-rate", "77"}}, "settings.report-rate takes");
    row("v2 unknown action", "wired", "", QJsonObject{{"button.back", "JUMP"}}, "settings.button.back");
    // In the current format each setting is text, so the number 9 gets the message on what the key
    // takes.
    row("v2 a number", "wired", "", QJsonObject{{"cpi.levels", 9}}, "settings.cpi.levels takes");
    // Both bytes are well-formed hexadecimal and the section is still refused, so correct digits
    // alone are not enough for it.
    row("v2 bad hex", "wired", "uninterpreted", QJsonObject{{"reserved", "e0 e1"}}, "uninterpreted.reserved");
}

// Builds the row's backup, imports it, and checks three things: status 1, a message that points at
// the value, and no trace of an exchange with the mouse.
void CtlTest::ABadBackupWritesNothing() {
    QFETCH(QString, scenario);
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, message);
    QJsonObject backup;
    // For "uninterpreted" the settings are a valid cpi.1, so the refusal can come from that
    // section alone.
    if (path.isEmpty() || path == QLatin1String("uninterpreted")) {
        // A backup of the current format with this part.
        backup = {{"format", "kestrova-config settings"},
                  {"version", 2},
                  {"settings", path.isEmpty() ? value : QJsonObject{{"cpi.1", "800"}}}};
        if (!path.isEmpty()) {
            backup[path] = value;
        }
    } else {
        backup = Changed(FirstFormatBackup(), path.split(QLatin1Char('/')), value).toObject();
    }
    const QString file = State(QStringLiteral("backup.json"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(backup).toJson());
    out.close();
    // Both paths are new for this row, so a file found at either of them afterwards would have
    // been made by this import.
    const QString state = "--simulate-state=" + State(QStringLiteral("mouse"));
    const QString log = State(QStringLiteral("hid.log"));
    const Ended imported = Ctl({"--simulate=" + scenario, state, "--hid-log=" + log, "import", file});
    QCOMPARE(imported.status, 1);
    QVERIFY2(imported.errors.contains(message), qPrintable(imported.errors));
    // Nothing reached the mouse: no device was even opened, and the simulated mouse,
    // whose block would be kept in the state file, was never made.
    QVERIFY(!QFile::exists(State(QStringLiteral("mouse"))));
    QVERIFY(!QFile::exists(log));
}

// Follows one backup file through an export, an edit by hand, an import, an edit that is refused,
// and a replacement by the first format. The state file carries on through all of it, so each step
// starts from what the last accepted import left.
void CtlTest::ABackupCanBeEditedByHandAndOldOnesImport() {
    const QString state = "--simulate-state=" + State(QStringLiteral("mouse"));
    const QString file = State(QStringLiteral("backup.json"));
    QCOMPARE(Ctl({"--simulate=dongle", state, "export", file}).status, 0);
    QFile text(file);
    QVERIFY(text.open(QIODevice::ReadOnly));
    QJsonObject backup = QJsonDocument::fromJson(text.readAll()).object();
    text.close();
    // Values are exported as the words set takes, so the rate is the text 4000 and not a code or a
    // JSON number.
    QCOMPARE(backup["settings"].toObject()["report-rate"].toString(), QStringLiteral("4000"));
    backup = Changed(backup, {"settings", "cpi.2"}, "1200x2400").toObject();
    // The C++ text is CTRL+ followed by one backslash. JSON has to escape that character, so it
    // tests the import and, further down, the output of --json.
    backup = Changed(backup, {"settings", "button.forward"}, "CTRL+\\").toObject();
    QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write(QJsonDocument(backup).toJson());
    text.close();
    QCOMPARE(Ctl({"--simulate=dongle", state, "import", file}).status, 0);
    // A value edited out of range is refused, naming the key; nothing is written.
    QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bad value goes into a copy; `backup` keeps its good cpi.1. The mouse must still hold the
    // 1200x2400 of the accepted import, which the get below confirms.
    text.write(QJsonDocument(Changed(backup, {"settings", "cpi.1"}, "99999").toObject()).toJson());
    text.close();
    const Ended refused = Ctl({"--simulate=dongle", state, "import", file});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.errors.contains(QStringLiteral("settings.cpi.1 takes 50 to 26000 in steps of 50: 99999 is out of "
                                                    "range; the nearest is 26000; nothing was written")),
             qPrintable(refused.errors));
    // --json prints what it reads, escaped as JSON must be.
    const Ended get = Ctl({"--simulate=dongle", state, "--json", "get", "cpi.2", "button.forward"});
    QCOMPARE(QJsonDocument::fromJson(get.out.toUtf8()).object(),
             (QJsonObject{{"cpi.2", "1200x2400"}, {"button.forward", "CTRL+\\"}}));

    // A backup of the first format still imports.
    QJsonObject old = Changed(FirstFormatBackup(), {"settings", "cpiLevels", "0", "cpiX"}, 950).toObject();
    // With the X/Y switch on, the level is printed as a pair: X was changed to 950 and Y is still
    // 400, hence 950x400. cpi.2 goes from 1200x2400 back to a plain 800, since the old backup sets
    // every level it lists.
    old = Changed(old, {"settings", "cpiLevels", "0", "separateXY"}, 1).toObject();
    QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write(QJsonDocument(old).toJson());
    text.close();
    QCOMPARE(Ctl({"--simulate=dongle", state, "import", file}).status, 0);
    QCOMPARE(Ctl({"--simulate=dongle", state, "get", "cpi.1", "cpi.2"}).out,
             QStringLiteral("cpi.1 = 950x400\ncpi.2 = 800\n"));
}

void CtlTest::ALockFileThatCannotBeMadeIsSaid() {
    // The link has the lock file's name and points to a file that does not exist. Opening it for
    // creation in the ordinary way would follow the link and create `elsewhere`, which the last
    // check rules out.
    QVERIFY(QFile::link(directory_->filePath(QStringLiteral("elsewhere")),
                        directory_->filePath(QStringLiteral("kestrova-config.device.lock"))));
    const Ended got = Ctl({"--simulate=wired", "get", "cpi.1"});
    // The missing lock is reported, but it does not stop the command: the value is read and the
    // status is 0.
    QCOMPARE(got.status, 0);
    QVERIFY2(got.errors.contains(QStringLiteral("kestrova-config.device.lock: it is a symbolic link")),
             qPrintable(got.errors));
    QVERIFY(!QFile::exists(directory_->filePath(QStringLiteral("elsewhere"))));
}

void CtlTest::AnImportSaysWhatItWroteAndWaitsOnlyToWrite_data() {
    QTest::addColumn<QString>("scenario");
    QTest::newRow("cable") << QStringLiteral("wired");
    QTest::newRow("dongle") << QStringLiteral("dongle");
}

// Compares whole HID logs, times included. Because waits pass on the virtual clock, two commands
// that make the same exchanges with the same waits write identical logs, so one added write or
// wait shows as a difference. The log of a plain get is the measure for all the others.
void CtlTest::AnImportSaysWhatItWroteAndWaitsOnlyToWrite() {
    QFETCH(QString, scenario);
    const QString simulate = "--simulate=" + scenario;
    const QString state = "--simulate-state=" + State(QStringLiteral("mouse"));
    const QString file = State(QStringLiteral("backup.json"));
    // Exporting leaves the settings alone, so the file now describes exactly what the mouse holds.
    QCOMPARE(Ctl({simulate, state, "export", file}).status, 0);
    // Removes the old log first, so that what is returned belongs to this command alone. A log
    // that was not made comes back as an empty array. The command's words go after the options,
    // and the state file is the same for each call.
    const auto logOf = [&](const QStringList& command) {
        const QString log = State(QStringLiteral("hid.log"));
        QFile::remove(log);
        const Ended ended = Ctl(QStringList{simulate, state, "--hid-log=" + log} + command);
        QFile read(log);
        return std::make_pair(ended, read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray());
    };
    // What the mouse holds already: the same exchanges, and the same waits, as a get.
    const auto [got, getLog] = logOf({"get"});
    const auto [same, importLog] = logOf({"import", file});
    QVERIFY2(same.status == 0, qPrintable(same.errors));
    QCOMPARE(same.out, QString());
    // Said apart from the output, so that a script reads no change.
    const QString nothing = QStringLiteral("kestrova-ctl: nothing to write: the mouse already holds this\n");
    QCOMPARE(same.errors, nothing);
    QCOMPARE(importLog, getLog);
    // 400 is the factory value of cpi.1, so this set asks for what is there already and must
    // behave like the import of an unchanged backup.
    const auto [unchanged, setLog] = logOf({"set", "cpi.1=400"});
    QCOMPARE(unchanged.status, 0);
    QCOMPARE(unchanged.errors, nothing);
    QCOMPARE(setLog, getLog);

    // Bytes no write carries, changed by hand: nothing is written, and the user hears it.
    QFile text(file);
    QVERIFY(text.open(QIODevice::ReadOnly));
    QJsonObject backup = QJsonDocument::fromJson(text.readAll()).object();
    text.close();
    // Both sections stay in their proper form, so the file is accepted. The message must name the
    // two of them, and the log must still equal that of a get.
    backup = Changed(backup, {"uninterpreted", "header"}, "3c").toObject();
    backup = Changed(backup, {"uninterpreted", "unnamed-filters"}, "01 02 03").toObject();
    QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write(QJsonDocument(backup).toJson());
    text.close();
    const auto [kept, keptLog] = logOf({"import", file});
    QCOMPARE(kept.status, 0);
    QVERIFY2(kept.errors.contains(QStringLiteral("the mouse keeps its own header, unnamed-filters bytes as they are")),
             qPrintable(kept.errors));
    QCOMPARE(keptLog, getLog);

    // A NUL byte and more after the backup is no backup.
    QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Append));
    // The length is given because the text begins with a NUL byte: one byte plus the seven of
    // "garbage". Without it QByteArray would stop at the NUL and append nothing.
    text.write(QByteArray("\0garbage", 8));
    text.close();
    const Ended trailing = Ctl({simulate, state, "import", file});
    QCOMPARE(trailing.status, 1);
    QVERIFY2(trailing.errors.contains(QStringLiteral("NUL")), qPrintable(trailing.errors));
}

// On Linux every write to /dev/full fails as if the disk were full. A program that ignored the
// result of its last write or flush would end with status 0 here although its reader got nothing.
void CtlTest::OutputIsWholeOrAnError() {
    const QString full = QStringLiteral("/dev/full");
    // Three routes to a failed write: settings printed by get, an export to standard output, and
    // an export to a named file.
    for (const QStringList& arguments : {QStringList{"--simulate=wired", "get"}, QStringList{"--simulate=wired", "export", "-"},
                                         QStringList{"--simulate=wired", "export", full}}) {
        QProcess process;
        // Set before the start, since it decides where the child's output goes. Ctl() offers no
        // way to do this, so the process is started by hand.
        process.setStandardOutputFile(full);
        process.start(QStringLiteral(KESTROVA_CTL_BINARY), OnTheTestClock(arguments));
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(!process.readAllStandardError().isEmpty());
    }
    // A log that cannot be written is said, and the command goes on.
    const Ended logged = Ctl({"--simulate=wired", "--hid-log=/dev/full", "get", "cpi.1"});
    // The log is an extra, so failing to write it does not change the exit status; failing to
    // write the output itself, as above, does.
    QCOMPARE(logged.status, 0);
    QVERIFY2(logged.errors.contains(QStringLiteral("Writing the HID log \"/dev/full\" failed")), qPrintable(logged.errors));
    QCOMPARE(Ctl({"--version"}).out, QStringLiteral("kestrova-ctl 1.03\n"));
}

void CtlTest::ProgressShowsOnATerminalOnly() {
    // The four commands run side by side, each with a runtime folder of its own (one lock
    // each). `script` gives a command a terminal.
    std::vector<std::unique_ptr<QProcess>> running;
    // Starts one command and returns without waiting, so that the four overlap. The processes are
    // kept in `running` in the order of the calls, and the checks below use that order: index 0 is
    // the first start, index 3 the one without a terminal.
    const auto start = [&](const QStringList& arguments, bool terminal) {
        // The folder's number is the count of processes before this one is added, giving runtime-0
        // to runtime-3. It has to be read before emplace_back.
        const QString runtime = directory_->filePath(QStringLiteral("runtime-%1").arg(running.size()));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Replaces the runtime folder alone. The rest of the environment, including the
        // configuration folder from init(), is passed on.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // The reference is to the QProcess itself, which the unique_ptr owns, so it stays good
        // when the vector grows and moves its pointers.
        auto& process = *running.emplace_back(std::make_unique<QProcess>());
        process.setProcessEnvironment(environment);
        if (!terminal) {
            process.start(QStringLiteral(KESTROVA_CTL_BINARY), OnTheTestClock(arguments));
            return;
        }
        // `script` hands its command to a shell as one string, so each argument is put in single
        // quotes. That is enough for the arguments used here, none of which contains a quote.
        QStringList quoted;
        for (const QString& argument : OnTheTestClock(arguments)) {
            quoted << QLatin1Char('\'') + argument + QLatin1Char('\'');
        }
        // With -e `script` passes on the exit status of the command, -q drops its own start and
        // end messages, and /dev/null takes the recording it would otherwise write to a file.
        process.start(QStringLiteral("script"), {QStringLiteral("-qec"),
                                                  QStringLiteral(KESTROVA_CTL_BINARY) + QLatin1Char(' ') + quoted.join(' '),
                                                  QStringLiteral("/dev/null")});
    };
    // The line shows after half a second on the devices' clock, here the virtual one: the
    // first pairing waits out its second on it.
    start({"--simulate=dongle-unpaired", "pair", "--timeout=1"}, true);
    // The same pairing with --quiet: it also has a terminal and also runs into its timeout, so the
    // option is the one reason for the progress line to be absent.
    start({"--simulate=dongle-unpaired", "--quiet", "pair", "--timeout=1"}, true);
    start({"--simulate=wired", "get", "cpi.1"}, true);
    start({"--simulate=dongle-unpaired", "pair", "--timeout=1"}, false);
    QStringList out;
    QStringList errors;
    QList<int> status;
    // On a terminal both output streams arrive together as the standard output of `script`, so the
    // first three results are looked for in `out`. The fourth has separate pipes, and its messages
    // are in `errors`.
    for (const auto& process : running) {
        QVERIFY(process->waitForFinished(30000));
        out << QString::fromUtf8(process->readAllStandardOutput());
        errors << QString::fromUtf8(process->readAllStandardError());
        status << process->exitCode();
    }
    QVERIFY2(out[0].contains(QStringLiteral("waiting for a mouse to pair, 1 s left (step 2 of 2)")), qPrintable(out[0]));
    // Cleared before what the command says last.
    QVERIFY2(out[0].contains(QStringLiteral("\r\033[Kkestrova-ctl: no mouse paired")), qPrintable(out[0]));
    // "step" is part of the progress line, so its absence shows that no such line was drawn.
    QVERIFY2(!out[1].contains(QStringLiteral("step")), qPrintable(out[1]));
    // A quick command shows nothing, and without a terminal nothing is shown.
    QVERIFY2(out[2].contains(QStringLiteral("cpi.1 = ")) && !out[2].contains(QStringLiteral("step")), qPrintable(out[2]));
    QVERIFY2(!errors[3].contains(QStringLiteral("step")), qPrintable(errors[3]));
    // No mouse paired in time: status 1, and the error says how long it waited.
    QCOMPARE(status[3], 1);
    QVERIFY2(errors[3].contains(QStringLiteral("no mouse paired within 1 s")), qPrintable(errors[3]));
}

// Takes one rules file through its life: empty, filled, changed, pointing at a deleted
// configuration, and damaged. Each step starts from what the one before left, so the order of the
// commands matters.
void CtlTest::RulesNameSavedConfigurations() {
    QCOMPARE(Ctl({"rule", "list"}).out, QStringLiteral("no rules (kestrova-ctl rule add APPLICATION CONFIGURATION makes one)\n"));
    // The JSON is compared as text, which fixes the order of its keys as well. With no default
    // set, default-saved is true: there is no missing configuration to warn of.
    QCOMPARE(Ctl({"--json", "rule", "list"}).out,
             QStringLiteral(R"({"rules":[],"default":"","default-saved":true,"paused":false})" "\n"));
    // Only a saved configuration can be named.
    const Ended unsaved = Ctl({"rule", "add", "steam_app_*", "Games"});
    QCOMPARE(unsaved.status, 1);
    QVERIFY2(unsaved.errors.contains(QStringLiteral("no configuration is saved as \"Games\"")), qPrintable(unsaved.errors));
    // A configuration has to exist before a rule can name it, so both names used below are saved
    // first.
    QCOMPARE(Ctl({"--simulate=wired", "profile", "save", "Games"}).status, 0);
    QCOMPARE(Ctl({"--simulate=wired", "profile", "save", "Desktop"}).status, 0);

    QCOMPARE(Ctl({"rule", "add", "steam_app_*", "Games"}).out, QStringLiteral("added \"steam_app_*\"\n"));
    QCOMPARE(Ctl({"rule", "add", "org.kde.krita", "Desktop"}).out, QStringLiteral("added \"org.kde.krita\"\n"));
    // Case counts no more here than in matching.
    QCOMPARE(Ctl({"rule", "add", "Org.KDE.Krita", "Games"}).out, QStringLiteral("replaced \"Org.KDE.Krita\"\n"));
    // The last spelling given is the one kept, and the rule stays in its place, second in the list
    // below. Adding the same application in another case made no second rule.
    QCOMPARE(Ctl({"rule", "add", "org.kde.krita", "Games"}).out, QStringLiteral("replaced \"org.kde.krita\"\n"));
    QCOMPARE(Ctl({"rule", "default", "Desktop"}).out, QStringLiteral("default \"Desktop\"\n"));
    QCOMPARE(Ctl({"rule", "list"}).out,
             QStringLiteral("steam_app_* -> Games\norg.kde.krita -> Games\notherwise -> Desktop\n"));
    QCOMPARE(Ctl({"rule", "remove", "ORG.kde.krita"}).out, QStringLiteral("removed \"ORG.kde.krita\"\n"));
    const Ended missing = Ctl({"rule", "remove", "org.kde.krita"});
    QCOMPARE(missing.status, 1);
    QVERIFY(missing.errors.contains(QStringLiteral("no rule for \"org.kde.krita\"")));
    // A rule for an empty application name is refused, and the list after it shows that neither
    // this nor the failed removal changed the rules.
    QCOMPARE(Ctl({"rule", "add", "", "Games"}).status, 1);
    QCOMPARE(Ctl({"rule", "list"}).out, QStringLiteral("steam_app_* -> Games\notherwise -> Desktop\n"));

    // A configuration a rule names is deleted: the deletion says so, and so does the list.
    const Ended deleted = Ctl({"profile", "delete", "Games"});
    QCOMPARE(deleted.status, 0);
    QVERIFY2(deleted.errors.contains(QStringLiteral("1 rule names \"Games\", which is no longer saved")),
             qPrintable(deleted.errors));
    // The rule itself survives the deletion. It is marked in the list, and in the JSON below by
    // "saved":false, so it works again once a configuration of that name is saved.
    QCOMPARE(Ctl({"rule", "list"}).out,
             QStringLiteral("steam_app_* -> Games  (not saved: it switches to nothing)\notherwise -> Desktop\n"));
    QCOMPARE(Ctl({"--json", "rule", "list"}).out,
             QStringLiteral(R"({"rules":[{"application":"steam_app_*","configuration":"Games","saved":false}],)"
                            R"("default":"Desktop","default-saved":true,"paused":false})" "\n"));
    // Games is saved again so that the rule added below names a saved configuration. Otherwise it
    // would be refused for the missing name, and the damaged file would not be what is tested.
    QCOMPARE(Ctl({"--simulate=wired", "profile", "save", "Games"}).status, 0);

    // A damaged rules file is said and left as it is.
    const QString path = directory_->filePath(QStringLiteral("config/kestrova-config/rules.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ not json");
    file.close();
    const Ended damaged = Ctl({"rule", "add", "x", "Games"});
    QCOMPARE(damaged.status, 1);
    QVERIFY2(damaged.errors.contains(QStringLiteral("is not JSON")), qPrintable(damaged.errors));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes must be the same as before: writing a new file over the damaged one would lose
    // rules that might still be repaired by hand.
    QCOMPARE(file.readAll(), QByteArray("{ not json"));
}

// Adding a rule means reading the file, changing it and writing it back. Two programs doing so at
// once could each write back a list without the other's rule. The test runs pairs of them and
// counts the rules, and also checks which temporary files get cleared away.
void CtlTest::RulesEditedAtOnceAreAllKept() {
    // Gives the rules a configuration to name, and creates the folder in which the files below are
    // placed.
    QCOMPARE(Ctl({"--simulate=wired", "profile", "save", "Games"}).status, 0);
    const QString folder = directory_->filePath(QStringLiteral("config/kestrova-config"));
    // What a writer killed before its rename left behind, and a writer still at work.
    const QString left = folder + QStringLiteral("/.rules.json.aB3dE9");
    const QString writing = folder + QStringLiteral("/.rules.json.Zz9yX8");
    for (const QString& path : {left, writing}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{");
    }
    // Both files are made 60 s old, so age does not tell them apart: the lock taken below is the
    // one difference, and the file that carries it has to stay. The times are set after the files
    // were written and closed, because writing would renew them.
    const timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
    for (const QString& path : {left, writing}) {
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
    }
    QFile held(writing);
    QVERIFY(held.open(QIODevice::ReadOnly));
    // The lock belongs to this open file and lasts while `held` is open, to the end of the test.
    // It keeps other processes from locking the file, as a writer still at work would.
    QCOMPARE(::flock(held.handle(), LOCK_EX), 0);

    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        // Both are started before either is waited for, so that their work overlaps. The names
        // differ by process and by round, so no rule replaces another and each success must add
        // exactly one.
        QProcess first;
        QProcess second;
        first.start(QStringLiteral(KESTROVA_CTL_BINARY), {"rule", "add", QStringLiteral("first-%1").arg(round), "Games"});
        second.start(QStringLiteral(KESTROVA_CTL_BINARY), {"rule", "add", QStringLiteral("second-%1").arg(round), "Games"});
        QVERIFY(first.waitForFinished() && second.waitForFinished());
        // Exit codes are not negative here, so a sum of 0 means that both programs succeeded.
        QCOMPARE(first.exitCode() + second.exitCode(), 0);
    }
    const QStringList rules = Ctl({"rule", "list"}).out.split(u'\n', Qt::SkipEmptyParts);
    // 25 rounds of two make 50 rules. A single lost update would leave 49. No default is set, so
    // each line of the list is a rule.
    QCOMPARE(rules.size(), 2 * kRounds);
    QVERIFY(!QFile::exists(left));
    QVERIFY(QFile::exists(writing));
    // Hidden is needed because the names begin with a dot. The pattern has six free characters,
    // like the two files made above. Finding the locked one alone also shows that none of the 50
    // writers left a temporary file behind.
    const QStringList temporaries = QDir(folder).entryList({QStringLiteral(".rules.json.??????")}, QDir::Hidden | QDir::Files);
    QCOMPARE(temporaries, QStringList{QStringLiteral(".rules.json.Zz9yX8")});
}

// Saves a configuration on one simulated mouse and loads it on others, with damaged files placed
// among the saved ones on the way. Each bad file except the last is removed again, so that it does
// not appear in the checks that follow.
void CtlTest::NamedConfigurationsRoundTripAndRefuseBadNames() {
    const QString first = State(QStringLiteral("first"));
    const QString second = State(QStringLiteral("second"));
    QCOMPARE(Ctl({"--simulate=dongle", "--simulate-state=" + first, "set", "cpi.2=800x1600", "report-rate=2000",
                  "button.back=fixed:900x1300", "spdt.left=speed", "deep-sleep=off"})
                 .status,
             0);
    const Ended saved = Ctl({"--simulate=dongle", "--simulate-state=" + first, "profile", "save", "Game night"});
    QCOMPARE(saved.status, 0);
    QCOMPARE(saved.out, QStringLiteral("saved \"Game night\"\n"));
    QVERIFY(QFile::exists(directory_->filePath(QStringLiteral("config/kestrova-config/profiles/Game night.json"))));
    // Saved again, the old one is replaced, and the user is told.
    QCOMPARE(Ctl({"--simulate=dongle", "--simulate-state=" + first, "profile", "save", "Game night"}).out,
             QStringLiteral("replaced \"Game night\"\n"));
    // A FIFO among the configurations holds nothing up: it is named as damaged.
    const QByteArray fifo = QFile::encodeName(directory_->filePath(QStringLiteral("config/kestrova-config/profiles/Pipe.json")));
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, which nobody
    // does here. A list that opened it like a plain file would hang until EndOf killed it.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const Ended withFifo = Ctl({"profile", "list"});
    QCOMPARE(withFifo.out, QStringLiteral("Game night\n"));
    QVERIFY2(withFifo.errors.contains(QStringLiteral("\"Pipe\" is damaged")), qPrintable(withFifo.errors));
    QVERIFY(QFile::remove(QString::fromLocal8Bit(fifo)));
    // A configuration whose button is "CTRL+" 13,000 times is refused unread, at once.
    QFile heavy(directory_->filePath(QStringLiteral("config/kestrova-config/profiles/Heavy.json")));
    QVERIFY(heavy.open(QIODevice::WriteOnly));
    // The value is 13,000 times five characters and an A, 65,001 in all, and the whole file stays
    // just under 64 KiB. So a limit on the file's size such as import has would let it through,
    // and it is the limit on a single value that must refuse it.
    heavy.write(R"({"format": "kestrova-config settings", "version": 2, "settings": {"button.forward": ")" +
                QByteArray("CTRL+").repeated(13000) + "A\"}}");
    heavy.close();
    const Ended withHeavy = Ctl({"profile", "list"});
    QCOMPARE(withHeavy.out, QStringLiteral("Game night\n"));
    QVERIFY2(withHeavy.errors.contains(QStringLiteral("\"Heavy\" is damaged")) &&
                 withHeavy.errors.contains(QStringLiteral("no value is longer than 64")),
             qPrintable(withHeavy.errors));
    QVERIFY(heavy.remove());

    // Loaded through the dongle onto a mouse with factory settings: the same block.
    QCOMPARE(Ctl({"--simulate=dongle", "--simulate-state=" + second, "profile", "load", "Game night"}).status, 0);
    QFile a(first);
    QFile b(second);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // `second` was never set by hand, so equal files mean that everything saved, the 2000 Hz rate
    // included, arrived through the load.
    QCOMPARE(a.readAll(), b.readAll());

    // Over the cable the rate kept for wireless stays; the rest is written.
    const QString cable = State(QStringLiteral("cable"));
    // Unlike import, which refuses a whole backup over the cable for a rate the cable cannot set,
    // loading a configuration succeeds and leaves that one setting out.
    QCOMPARE(Ctl({"--simulate=wired", "--simulate-state=" + cable, "profile", "load", "Game night"}).status, 0);
    QCOMPARE(Ctl({"--simulate=wired", "--simulate-state=" + cable, "get", "cpi.2", "report-rate"}).out,
             QStringLiteral("cpi.2 = 800x1600\nreport-rate = 4000\n"));  // the factory rate, not 2000

    QFile damaged(directory_->filePath(QStringLiteral("config/kestrova-config/profiles/Broken.json")));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"format\": 2, \"settings\": {");
    damaged.close();
    const Ended listed = Ctl({"profile", "list"});
    // A damaged file is a warning on standard error. The list still ends with status 0 and prints
    // the good names on standard output.
    QCOMPARE(listed.status, 0);
    QCOMPARE(listed.out, QStringLiteral("Game night\n"));
    QVERIFY(listed.errors.contains(QStringLiteral("\"Broken\" is damaged")));

    // Neither a damaged configuration nor a bad name sends anything.
    const QString untouched = State(QStringLiteral("untouched"));
    // Covers a file that cannot be read as a configuration, names that are not acceptable as file
    // names, among them one that would lead out of the folder, and a well-formed name under which
    // nothing is saved.
    for (const QString& name : {QStringLiteral("Broken"), QStringLiteral("../escape"), QStringLiteral(""),
                                QStringLiteral(".hidden"), QStringLiteral("Missing")}) {
        const Ended refused =
            Ctl({"--simulate=wired", "--simulate-state=" + untouched, "--hid-log=" + State("log"), "profile", "load", name});
        QCOMPARE(refused.status, 1);
        QVERIFY2(!refused.errors.isEmpty(), qPrintable(name));
        QVERIFY(!QFile::exists(untouched));
        QFile log(State("log"));
        // Either there is no log at all or it has no set_feature line, which is what a request to
        // the mouse looks like in the log.
        QVERIFY(!log.open(QIODevice::ReadOnly) || !log.readAll().contains("set_feature"));
    }
    QCOMPARE(Ctl({"profile", "save", "a/b"}).status, 1);

    QCOMPARE(Ctl({"profile", "delete", "Game night"}).status, 0);
    // Deleting a name that is no longer there is an error, so a script can tell it from a deletion
    // that took place.
    QCOMPARE(Ctl({"profile", "delete", "Game night"}).status, 1);
    QCOMPARE(Ctl({"profile", "list"}).out, QString());
}

// reset, import and profile load keep the settings they replace; profile load of the
// name printed brings them back, and profile list --kept names them, newest first.
void CtlTest::ReplacingChangesKeepWhatTheyReplace() {
    const QString mouse = State(QStringLiteral("mouse"));
    const QStringList on{"--simulate=dongle", "--simulate-state=" + mouse};
    // Gives the mouse settings that differ from the factory ones, so that the reset has something
    // to replace.
    QCOMPARE(Ctl(on + QStringList{"set", "cpi.2=800x1600", "button.back=fixed:900x1300", "deep-sleep=off"}).status, 0);
    const QString own = Ctl(on + QStringList{"get"}).out;
    static const QRegularExpression keptLine(QStringLiteral("^kept the settings before as \"([^\n]*)\"$"),
                                             QRegularExpression::MultilineOption);

    const Ended reset = Ctl(on + QStringList{"reset"});
    QCOMPARE(reset.status, 0);
    const QRegularExpressionMatch resetKept = keptLine.match(reset.out);
    QVERIFY2(resetKept.hasMatch(), qPrintable(reset.out));
    QVERIFY(resetKept.captured(1).startsWith(QStringLiteral("Before Factory Reset, ")));
    QVERIFY(Ctl(on + QStringList{"get"}).out != own);
    // The printed name is used as it stands, date and all. This load replaces settings too, so it
    // keeps a copy in its turn, under a name that contains the name it loaded.
    const Ended undone = Ctl(on + QStringList{"profile", "load", resetKept.captured(1)});
    QCOMPARE(undone.status, 0);
    QCOMPARE(Ctl(on + QStringList{"get"}).out, own);
    QVERIFY(keptLine.match(undone.out).captured(1).startsWith(QStringLiteral("Before loading \"Before Factory Reset, ")));

    const QString backup = State(QStringLiteral("backup.json"));
    QCOMPARE(Ctl(on + QStringList{"export", backup}).status, 0);
    // Without this change the mouse would already hold what the backup says, and the import would
    // have nothing to replace and keep nothing.
    QCOMPARE(Ctl(on + QStringList{"set", "cpi.2=400"}).status, 0);
    const Ended imported = Ctl(on + QStringList{"import", backup});
    QCOMPARE(imported.status, 0);
    const QString importKept = keptLine.match(imported.out).captured(1);
    QVERIFY2(importKept.startsWith(QStringLiteral("Before import, ")), qPrintable(imported.out));
    // Nothing to replace, nothing kept.
    QVERIFY(!Ctl(on + QStringList{"import", backup}).out.contains(QStringLiteral("kept")));
    // set replaces nothing whole: it keeps nothing.
    QVERIFY(!Ctl(on + QStringList{"set", "cpi.2=450"}).out.contains(QStringLiteral("kept")));

    const QStringList listed = Ctl({"profile", "list", "--kept"}).out.split(u'\n', Qt::SkipEmptyParts);
    // Three copies: from the reset, the load that undid it, and the first import. The second
    // import and the two set commands added none.
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed.first(), importKept);
    QCOMPARE(listed.last(), resetKept.captured(1));
    QCOMPARE(Ctl({"profile", "list"}).out, QString());  // the user's own list stays apart
}

void CtlTest::AChangeThatReplacedNothingKeepsNothing() {
    const QString mouse = State(QStringLiteral("mouse"));
    const QStringList on{"--simulate=wired", "--simulate-state=" + mouse};
    const QString backup = State(QStringLiteral("backup.json"));
    // A value other than the factory one makes the reset replace something, and later makes the
    // backup differ from the reset mouse in that one level.
    QCOMPARE(Ctl(on + QStringList{"set", "cpi.2=850"}).status, 0);
    QCOMPARE(Ctl(on + QStringList{"export", backup}).status, 0);
    const Ended reset = Ctl(on + QStringList{"reset"});
    QCOMPARE(reset.status, 0);
    // Splits at the quotation marks and takes the piece between the first and the second, which is
    // the name of the kept copy.
    const QString resetKept = reset.out.section(u'"', 1, 1);
    QVERIFY(resetKept.startsWith(QStringLiteral("Before Factory Reset")));

    // The mouse refuses the sensor write, the only one the backup needs: twelve imports
    // change nothing and keep nothing, and the reset's copy stays among the last ten.
    const QString events = State(QStringLiteral("events"));
    QFile file(events);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("0 reject 5 after 1\n");
    file.close();
    // Twelve is more than the ten copies that are kept. If each refused import kept one, the copy
    // from the reset would have been pushed out by the end, and the list below would not consist
    // of that one name.
    for (int i = 0; i < 12; ++i) {
        const Ended refused = Ctl(on + QStringList{"--simulate-events=" + events, "import", backup});
        QCOMPARE(refused.status, 3);
        QVERIFY2(!refused.out.contains(QStringLiteral("kept")), qPrintable(refused.out));
    }
    QCOMPARE(Ctl({"profile", "list", "--kept"}).out, resetKept + u'\n');

    // The same settings are not kept twice: undoing the reset keeps the factory settings,
    // and a second reset finds its settings kept already, under the first reset's name.
    const Ended undone = Ctl(on + QStringList{"profile", "load", resetKept});
    QCOMPARE(undone.status, 0);
    const Ended again = Ctl(on + QStringList{"reset"});
    QCOMPARE(again.status, 0);
    // The mouse again holds the settings it had before the first reset. They are found among the
    // kept copies, so the old name is printed and no third copy is made.
    QCOMPARE(again.out.section(u'"', 1, 1), resetKept);
    const QStringList listed = Ctl({"profile", "list", "--kept"}).out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.first(), resetKept);  // the newest again
}

void CtlTest::StatusFollowsTheMouseAlone() {
    // No window runs: kestrova-ctl follows the devices itself. The cable is pulled after a
    // moment, then the mouse reports its battery through the dongle.
    const QString events = State(QStringLiteral("events"));
    QFile script(events);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("300 unplug wired\n500 battery 42\n");
    script.close();
    QProcess follow;
    // With --follow the program runs until it is stopped, so it is started directly. LinesUntil
    // collects its lines, ends it once the battery value has come, and gives up after 10 s if it
    // does not.
    follow.start(QStringLiteral(KESTROVA_CTL_BINARY),
                 OnTheTestClock({"--simulate=both", "--simulate-events=" + events, "--json", "status", "--follow"}));
    QVERIFY(follow.waitForStarted());
    // Three states give exactly three lines: the start, the pulled cable, and the battery report.
    // Pulling the cable changes the connection and the charging flag in one line. An additional
    // line for an unchanged state would fail the comparison.
    QCOMPARE(LinesUntil(follow, QStringLiteral("\"battery\":42")), (QStringList{
        R"({"connection":"wired","mouse":"answering","mouse-firmware":"1.03","dongle-firmware":"1.20","battery":85,"charging":true,"problem":null})",
        R"({"connection":"wireless","mouse":"answering","mouse-firmware":"1.03","dongle-firmware":"1.20","battery":85,"charging":false,"problem":null})",
        R"({"connection":"wireless","mouse":"answering","mouse-firmware":"1.03","dongle-firmware":"1.20","battery":42,"charging":false,"problem":null})"}));
}

// What a status bar reads: one line per change in every format, the same keys in every
// JSON object, a sleeping mouse asleep and an unplugged one absent.
void CtlTest::EveryFollowedFormatIsOneLineForABar_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("line");
    QTest::newRow("waybar, on the cable") << "wired" << "waybar"
        << R"({"text":"85% charging","alt":"wired","tooltip":"Kestrova mouse: answering, wired, battery 85%, charging","class":"charging","percentage":85})";
    // With no battery value known, percentage is left out of the waybar object rather than given
    // as 0.
    QTest::newRow("waybar, asleep") << "dongle-asleep" << "waybar"
        << R"({"text":"asleep","alt":"asleep","tooltip":"Kestrova mouse: asleep, wireless","class":"asleep"})";
    QTest::newRow("waybar, nothing plugged") << "none" << "waybar"
        << R"({"text":"absent","alt":"absent","tooltip":"Kestrova mouse: absent","class":"absent"})";
    QTest::newRow("plain, wireless") << "dongle" << "plain" << "85%";
    QTest::newRow("plain, asleep") << "dongle-asleep" << "plain" << "asleep";
    // What is not known is null here and the key stays, whereas the single `--json status` writes
    // the word unknown. The mouse is asleep in one form and not answering in the other.
    QTest::newRow("json, asleep") << "dongle-asleep" << "json"
        << R"({"connection":"wireless","mouse":"asleep","mouse-firmware":null,"dongle-firmware":"1.20","battery":null,"charging":null,"problem":null})";
    QTest::newRow("json, no permission") << "no-permission" << "json"
        << R"({"connection":"none","mouse":"absent","mouse-firmware":null,"dongle-firmware":null,"battery":null,"charging":null,"problem":"mouse not permitted"})";
    // Where a plain status prints one setting per line, the followed form joins them with
    // semicolons, so that one state remains one line.
    QTest::newRow("lines, wireless") << "dongle" << "lines"
        << "connection = wireless; mouse = answering; mouse-firmware = 1.03; dongle-firmware = 1.20; battery = 85%";
}

void CtlTest::EveryFollowedFormatIsOneLineForABar() {
    QFETCH(QString, scenario);
    QFETCH(QString, format);
    QFETCH(QString, line);
    // The bar reads one line and goes: the follower ends with it.
    QProcess bar;
    // The shell receives the program, the scenario and the format as $0, $1 and $2, so they need
    // no quoting inside the script. head ends after one line, which closes the reading end of the
    // pipe.
    bar.start(QStringLiteral("sh"), {"-c", "\"$0\" --simulate=\"$1\" --simulate-clock=virtual status --follow --format=\"$2\" | head -n 1",
                                     QStringLiteral(KESTROVA_CTL_BINARY), scenario, format});
    // The shell waits for both ends of the pipeline, so this succeeds only if the follower has
    // ended as well as head.
    QVERIFY(bar.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(bar.readAllStandardOutput()), line + u'\n');
}

// A status bar that goes (killed, say) leaves its follower writing to nobody: the
// follower ends at once rather than holding the mouse until its next line.
void CtlTest::AFollowerEndsWhenItsReaderGoes() {
    // A status bar that reads one line and ends, in a pipeline that ends when both have.
    QProcess bar;
    // No events are scripted, so there is no change that would bring a second line, and no failed
    // write to tell the follower that its reader has gone. It has to notice the closed pipe by
    // itself within the 10 s below.
    bar.start(QStringLiteral("sh"), {"-c", "\"$0\" --simulate=wired --simulate-clock=virtual --json status --follow | head -n 1",
                                     QStringLiteral(KESTROVA_CTL_BINARY)});
    QVERIFY(bar.waitForFinished(10000));
    QVERIFY(bar.readAllStandardOutput().contains("\"mouse\":\"answering\""));
}

// Supplies main(), which creates the Qt application and runs the slots of CtlTest. The include
// after it is needed because the class uses Q_OBJECT in a .cpp file: the code moc generates for it
// must be compiled where the class is defined.
QTEST_MAIN(CtlTest)
#include "ctl_test.moc"
