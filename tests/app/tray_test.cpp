// The tool beside the window: the tray icon follows the band, "Start with the session"
// writes the autostart entry, the window kept in the tray hides on close, and a low
// battery is told once per mark through a notification service on a private bus.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <cstring>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include "app/battery_notices.h"
#include "app/tray_client.h"
#include "app/tray_icon.h"
#include "device/bus/bus_service.h"

#include <mutex>
#include "harness.h"
#include "private_bus.h"
#include "private_bus.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace tray_test {

using namespace kestrova;
using namespace kestrova::testing;
using sim::Device;

// Stands in for the desktop's notification service and keeps what it was asked.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One "summary: body" string per call, in call order; it grows in step with the details below,
    // so an index names the same notification in both.
    QStringList received;
    // Per notification: the id it replaces, its urgency and the desktop entry it names.
    QStringList details;

public slots:
    // Qt derives the D-Bus signature from these parameter types, and the return value becomes the
    // reply that carries the notification's id. Changing a type would change the signature a
    // caller has to match.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(app);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(timeout);
        received << summary + QStringLiteral(": ") + body;
        // A hint the caller left out reads as 0 or as an empty string, so a missing urgency shows
        // up here as "urgency 0".
        details << QStringLiteral("replaces %1, urgency %2, %3")
                       .arg(replaces)
                       .arg(hints.value(QStringLiteral("urgency")).toInt())
                       .arg(hints.value(QStringLiteral("desktop-entry")).toString());
        // Counted after the append, so the first notification gets 41 and the second 42. The id is
        // not 0, because 0 in the replaces argument means that nothing is replaced; the battery
        // test looks for 41 there.
        return static_cast<uint>(received.size()) + 40;
    }
};

namespace {

// The colour at the start of the level bar, as a 22-pixel tray shows it.
QColor BarColour(const TrayIcon& tray) {
    // The left end at half height is where the tests expect the level's colour even at 4 %, so one
    // pixel is enough to tell which colour the bar has.
    const QRect inside = LevelBarInside(22);
    return tray.IconImage(22).pixelColor(inside.left(), inside.center().y());
}

}  // namespace

// QTest runs the cases in the order they are declared, all on the one bus made in main. A case
// that takes a name on that bus has to give it up again, since later cases count on the name being
// free.
class TrayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void TheIconAndToolTipFollowTheBand();
    void EveryStateLooksItsOwnAtEverySize();
    void TheIconReadsOnLightAndDarkPanels();
    void StartWithTheSessionWritesAndRemovesTheEntry();
    // QTest calls a slot ending in _data to fill the table for the case of the same name and does
    // not count it as a test; the two names must stay paired.
    void TheEntryNamesAnyProgramPath_data();
    void TheEntryNamesAnyProgramPath();
    void KeptInTheTrayTheWindowHidesUntilAQuit();
    void ALowBatteryIsToldOncePerMark();
    void WithoutANotificationServiceTheTraySaysIt();
    void WithNeitherServiceNorTrayTheBandSaysIt();
    void TheTrayAloneFollowsTheOwnerOnTheBus();
};

// When this slot fails QTest runs none of the cases. sessionBus() connects on its first use and
// keeps that connection, so the private bus has to be there before anything asks for it.
void TrayTest::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test's own session bus is not there");
}

void TrayTest::TheIconAndToolTipFollowTheBand() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    QTemporaryDir config;
    TrayIcon tray(harness.Window(), config.filePath(QStringLiteral("autostart/kestrova-config.desktop")));
    // Made after start-up: it shows the band as it stands.
    QCOMPARE(tray.ToolTip(), QStringLiteral("Quillmark Kestrova\nConnection: Wireless\nBattery Level: 85%"));
    QCOMPARE(BarColour(tray), QColor(0x43, 0xA0, 0x47));

    // The report reaches the icon through the event loop, so the tool tip is waited for. The
    // colour is then compared without waiting, which holds only if both change in the same step.
    harness.sim.ReportBattery(12);
    TRY_COMPARE(tray.ToolTip(), QStringLiteral("Quillmark Kestrova\nConnection: Wireless\nBattery Level: 12%"));
    QCOMPARE(BarColour(tray), QColor(0xF5, 0x7C, 0x00));
    // One level per colour: 12 is orange, 4 is red, and 60 brings back the green, so a warning
    // colour does not stick once the battery is up again.
    harness.sim.ReportBattery(4);
    TRY_COMPARE(BarColour(tray), QColor(0xD3, 0x2F, 0x2F));
    harness.sim.ReportBattery(60);
    TRY_COMPARE(BarColour(tray), QColor(0x43, 0xA0, 0x47));

    // The last level known is 60, which was green. Asleep, the battery line leaves the tool tip
    // and the bar must not go on showing that old level.
    harness.sim.PutMouseToSleep();
    TRY_COMPARE(tray.ToolTip(), QStringLiteral("Quillmark Kestrova\nConnection: N/A"));
    QVERIFY(BarColour(tray) != QColor(0x43, 0xA0, 0x47));

    // On the cable the mouse charges.
    Harness wired("wired");
    QVERIFY(wired.Start());
    TrayIcon cable(wired.Window(), config.filePath(QStringLiteral("entry.desktop")));
    QCOMPARE(cable.ToolTip(), QStringLiteral("Quillmark Kestrova\nConnection: Wired\nBattery Level: Charging"));
    QCOMPARE(BarColour(cable), QColor(0x1E, 0x88, 0xE5));
}

// At each size a tray uses, the six states differ, and a level's fill is there, a
// third of the icon high, even at 5 %.
void TrayTest::EveryStateLooksItsOwnAtEverySize() {
    // The values are whether the mouse answers, its level and whether it charges; the level is -1
    // where there is none to show. The checks after the loop take entries 0 and 1 as 100 % and 50
    // %, so those two must stay first.
    const QList<QPair<QString, TrayLook>> states = {
        {QStringLiteral("100 %"), {true, 100, false}}, {QStringLiteral("50 %"), {true, 50, false}},
        {QStringLiteral("15 %"), {true, 15, false}},   {QStringLiteral("5 %"), {true, 5, false}},
        {QStringLiteral("charging"), {true, -1, true}}, {QStringLiteral("not answering"), {false, -1, false}}};
    for (int size : {16, 22, 24, 32}) {
        QList<QImage> pictures;
        for (const auto& [name, look] : states) {
            const QImage picture = DrawTrayPicture(look, size);
            QCOMPARE(picture.size(), QSize(size, size));
            // Compares with the pictures already kept for this size, so each pair of states is
            // compared once; pictures[i] belongs to states[i].
            for (int i = 0; i < pictures.size(); ++i) {
                QVERIFY2(picture != pictures[i], qPrintable(QStringLiteral("%1 px: %2 looks like %3")
                                                                .arg(size).arg(name, states[i].first)));
            }
            // Kept before the state that does not answer leaves the loop body, so that the indices
            // of pictures and states go on matching.
            pictures << picture;
            if (!look.answering) {
                continue;
            }
            // The rows and columns the level's colour fills.
            const QColor colour = LevelColour(look);
            // Sets, because many pixels share a row or a column: their sizes are the height and
            // width the colour reaches, not a number of pixels.
            QSet<int> rows;
            QSet<int> columns;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    // Only the exact colour counts; a pixel blended at a smooth edge does not,
                    // which is why the row limit below has some slack.
                    if (picture.pixelColor(x, y) == colour) {
                        rows << y;
                        columns << x;
                    }
                }
            }
            // The division is a whole-number one: 16 px asks for 5 - 2 = 3 rows, 22 px for 5, 24
            // px for 6 and 32 px for 8. Two columns must be filled even at 5 %.
            QVERIFY2(rows.size() >= size / 3 - 2 && columns.size() >= 2,
                     qPrintable(QStringLiteral("%1 px, %2: the level fills %3 rows and %4 columns")
                                    .arg(size).arg(name).arg(rows.size()).arg(columns.size())));
        }
        // A fuller battery fills more of the bar.
        const auto filled = [size](const QImage& picture, const QColor& colour) {
            const QRect inside = LevelBarInside(size);
            int count = 0;
            // QRect's right() is the last column inside the rectangle, so the loop includes it;
            // stopping before it would make a full bar count one less than its width.
            for (int x = inside.left(); x <= inside.right(); ++x) {
                count += picture.pixelColor(x, inside.center().y()) == colour ? 1 : 0;
            }
            return count;
        };
        QVERIFY(filled(pictures[0], LevelColour(states[0].second)) > filled(pictures[1], LevelColour(states[1].second)));
        // At 100 % no column may be left over, so rounding in the fill cannot leave a gap at the
        // right end.
        QCOMPARE(filled(pictures[0], LevelColour(states[0].second)), LevelBarInside(size).width());
    }
}

// On a dark panel as on a light one, a quarter of the icon or more stands out from the
// panel: its rim on the dark, its body on the light (without the rim, under a fifth on the dark).
void TrayTest::TheIconReadsOnLightAndDarkPanels() {
    const auto lightness = [](const QColor& colour) { return colour.lightness(); };
    for (const QColor panel : {QColor(0x2B, 0x2B, 0x2B), QColor(0x3C, 0x3F, 0x41), QColor(0xF0, 0xF0, 0xF0)}) {
        for (int size : {16, 22, 24, 32}) {
            for (const TrayLook& look : {TrayLook{true, 50, false}, TrayLook{false, -1, false}}) {
                QImage onPanel(size, size, QImage::Format_ARGB32_Premultiplied);
                onPanel.fill(panel);
                const QImage picture = DrawTrayPicture(look, size);
                // The picture is blended onto the panel, so half-clear pixels are judged as they
                // would be seen there. The temporary painter ends with this statement, before the
                // image is read.
                QPainter(&onPanel).drawImage(0, 0, picture);
                int drawn = 0;
                int standingOut = 0;
                for (int y = 0; y < size; ++y) {
                    for (int x = 0; x < size; ++x) {
                        // Pixels less than half opaque are mostly panel, so they count neither as
                        // drawn nor as standing out.
                        if (picture.pixelColor(x, y).alpha() < 128) {
                            continue;
                        }
                        ++drawn;
                        // Lightness runs from 0 to 255. On the darkest panel, at 43, a pixel must
                        // reach 123 to count; on the light one, at 240, it must be 160 or darker.
                        standingOut += std::abs(lightness(onPanel.pixelColor(x, y)) - lightness(panel)) >= 80 ? 1 : 0;
                    }
                }
                // The quarter is checked in whole numbers: of 200 drawn pixels at least 50 must
                // stand out, as 50 * 100 = 200 * 25.
                QVERIFY2(standingOut * 100 >= drawn * 25,
                         qPrintable(QStringLiteral("%1 px on %2: %3 of %4 pixels stand out")
                                        .arg(size).arg(panel.name()).arg(standingOut).arg(drawn)));
            }
        }
    }
}

void TrayTest::StartWithTheSessionWritesAndRemovesTheEntry() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    QTemporaryDir config;
    // The new temporary folder has no "autostart" in it, so switching the entry on has to make
    // that folder as well.
    const QString entry = config.filePath(QStringLiteral("autostart/kestrova-config.desktop"));
    TrayIcon tray(harness.Window(), entry);
    QVERIFY(!tray.AutostartAction()->isChecked());

    tray.AutostartAction()->trigger();
    QVERIFY(tray.AutostartAction()->isChecked());
    QFile written(entry);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    // The session starts the service that owns the mouse, not the window.
    const QString service = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../service/kestrova-service"));
    // The path is compared with its ".." folded away and in double quotes, so the entry must hold
    // the cleaned, absolute path.
    QVERIFY2(text.contains(QStringLiteral("Exec=\"%1\"\n").arg(QDir::cleanPath(service))), qPrintable(text));
    QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));

    tray.AutostartAction()->trigger();
    QVERIFY(!tray.AutostartAction()->isChecked());
    QVERIFY(!QFile::exists(entry));

    // Where the entry cannot be written, the menu does not claim it is.
    QFile blocker(config.filePath(QStringLiteral("blocked")));
    // A plain file takes the name the entry's folder would need, so the folder cannot be made.
    // Unlike a read-only folder, this also stops a test run as root.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TrayIcon blocked(harness.Window(), config.filePath(QStringLiteral("blocked/kestrova-config.desktop")));
    // Emptied so that the one message counted below can only come from this attempt.
    harness.messages.clear();
    blocked.AutostartAction()->trigger();
    QVERIFY(!blocked.AutostartAction()->isChecked());
    // ... and says why.
    QCOMPARE(harness.messages.size(), 1);
    QVERIFY2(harness.messages[0].contains(QStringLiteral("blocked")), qPrintable(harness.messages[0]));

    // A link at the entry's name is replaced by the entry; its target stays as it was.
    const QString target = config.filePath(QStringLiteral("target.txt"));
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("keep me");
    kept.close();
    // The entry was removed above, so its name is free for the link. Opening that name for writing
    // would follow the link and overwrite the target, which the checks below rule out.
    QVERIFY(QFile::link(target, entry));
    tray.AutostartAction()->trigger();
    QVERIFY(tray.AutostartAction()->isChecked());
    // isSymLink() looks at the name itself, while an existence check would follow the link and
    // pass in either case.
    QVERIFY(!QFileInfo(entry).isSymLink());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me"));
}

void TrayTest::TheEntryNamesAnyProgramPath_data() {
    // The "exec" column holds what must follow "Exec=", quotes included; an empty one means the
    // program cannot be named in an entry and must be refused.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << QString("/usr/bin/kestrova-config") << QString(R"("/usr/bin/kestrova-config")");
    QTest::newRow("space") << QString("/opt/my tools/kestrova-config") << QString(R"("/opt/my tools/kestrova-config")");
    // In an Exec value a percent sign starts a field code, so a bare "%u" would be replaced at
    // launch; doubled, it stands for itself.
    QTest::newRow("percent") << QString("/home/u/100%u/kestrova-config") << QString(R"("/home/u/100%%u/kestrova-config")");
    // Quoting escapes the backslash, and the value's own escaping doubles both.
    QTest::newRow("backslash") << QString(R"(/a\b/k)") << QString(R"("/a\\\\b/k")");
    // Quoting puts one backslash before each of the three characters, and the value's own escaping
    // doubles it: a quote mark becomes two backslashes and the quote mark.
    QTest::newRow("quote, dollar, backtick") << QString(R"(/a"$`/k)") << QString(R"("/a\\"\\$\\`/k")");
    // Written out, the line break would end the value and the rest of the path would become an
    // Exec line of its own, so no value is given at all.
    QTest::newRow("line break") << QString("/a\nExec=/bin/evil/k") << QString();
}

void TrayTest::TheEntryNamesAnyProgramPath() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(AutostartExec(program), exec);
    QTemporaryDir config;
    const QString entry = config.filePath(QStringLiteral("kestrova-config.desktop"));
    // SetAutostart returns what went wrong, or an empty string when the entry is written. The next
    // check wants a message in exactly those rows where no Exec value exists.
    const QString wrong = SetAutostart(entry, program, true);
    QCOMPARE(wrong.isEmpty(), !exec.isEmpty());
    if (exec.isEmpty()) {
        QVERIFY(!QFile::exists(entry));
        return;
    }
    QFile written(entry);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Comparing the whole filtered list checks the value and also that no other line of the entry
    // contains "Exec=".
    QCOMPARE(lines.filter(QStringLiteral("Exec=")), QStringList{QStringLiteral("Exec=") + exec});
}

void TrayTest::KeptInTheTrayTheWindowHidesUntilAQuit() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    QTemporaryDir config;
    TrayIcon tray(window, config.filePath(QStringLiteral("entry.desktop")));
    window.SetKeepInTray(true);
    // The finished signal tells hiding from ending: a window that is merely hidden must not send
    // it.
    QSignalSpy finished(&window, &QDialog::finished);

    // Escape rejects a QDialog, which would normally hide it and send finished; kept in the tray,
    // only the hiding may happen.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QCOMPARE(finished.count(), 0);

    QAction* open = tray.Menu()->actions().first();
    QCOMPARE(open->text(), QStringLiteral("Open"));
    open->trigger();
    QVERIFY(window.isVisible());

    // Keeping in the tray is still on here, so Quit has to end the dialog in spite of it. The
    // menu's order is part of the test: Open comes first and Quit last.
    QAction* quit = tray.Menu()->actions().last();
    QCOMPARE(quit->text(), QStringLiteral("Quit"));
    quit->trigger();
    QCOMPARE(finished.count(), 1);
}

void TrayTest::ALowBatteryIsToldOncePerMark() {
    FakeNotifications service;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                               QDBusConnection::ExportAllSlots));
    // The name is taken after the object is in place, so whoever finds the name on the bus finds
    // something to call.
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    Harness harness("dongle");
    QVERIFY(harness.Start());
    QStringList fallback;
    // The callback stands in for the tray's own message, and its true says that the message was
    // shown.
    BatteryNotices notices(harness.Window(), [&fallback](const QString& title, const QString& text) {
        fallback << title + QStringLiteral(": ") + text;
        return true;
    });
    // 40 and 16 are above both marks. 15 gives the first warning; 14, 15 again and 9 stay silent;
    // 5 gives the second, and 3 adds nothing. The return to 15 shows that a small rise does not
    // arm the mark again.
    for (int level : {40, 16, 15, 14, 15, 9, 5, 3}) {
        harness.sim.ReportBattery(static_cast<std::uint8_t>(level));
        // Waiting for the window to show each level makes sure it was taken in before the next
        // report; otherwise a mark could be passed unseen.
        TRY_COMPARE(harness.Window().Text(MainWindow::kBatteryTextId), QStringLiteral("%1%").arg(level));
    }
    TRY_COMPARE(service.received.size(), 2);
    // The wait above ends as soon as two have come; this pause gives a wrong third one time to
    // arrive before the lists are compared.
    QTest::qWait(50);
    QCOMPARE(service.received,
             (QStringList{QStringLiteral("Kestrova battery low: The mouse has 15 % of its battery left: charge it soon."),
                          QStringLiteral("Kestrova battery low: The mouse has 5 % of its battery left and will soon "
                                         "stop: plug in its cable.")}));
    QVERIFY(fallback.isEmpty());
    // The last warning is critical and takes the first one's place.
    QCOMPARE(service.details, (QStringList{QStringLiteral("replaces 0, urgency 1, kestrova-config"),
                                           QStringLiteral("replaces 41, urgency 2, kestrova-config")}));

    // The connection outlives this case, so the name would stay taken and the next cases, which
    // need a bus without a notification service, would find it owned.
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

void TrayTest::WithoutANotificationServiceTheTraySaysIt() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    QStringList fallback;
    BatteryNotices notices(harness.Window(), [&fallback](const QString& title, const QString& text) {
        fallback << title + QStringLiteral(": ") + text;
        return true;
    });
    // The level falls from well above the first mark straight to 10, without a report at 15; the
    // warning must still come, and name the level reported.
    harness.sim.ReportBattery(10);
    TRY_COMPARE(fallback,
                 (QStringList{QStringLiteral("Kestrova battery low: The mouse has 10 % of its battery left: charge it soon.")}));
}

void TrayTest::WithNeitherServiceNorTrayTheBandSaysIt() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    // The callback's false says the tray could not show the message either, which leaves the
    // window's own notice as the last place for it.
    BatteryNotices notices(harness.Window(), [](const QString&, const QString&) { return false; });
    harness.sim.ReportBattery(10);
    TRY_COMPARE(harness.Window().Text(MainWindow::kNoticeTextId),
                 QStringLiteral("The mouse has 10 % of its battery left: charge it soon."));
    // Charged again, the warning goes.
    harness.sim.ReportBattery(80);
    // Once the new level shows, the notice is checked without waiting, so it must be cleared in
    // the same step.
    TRY_COMPARE(harness.Window().Text(MainWindow::kBatteryTextId), QStringLiteral("80%"));
    QCOMPARE(harness.Window().Text(MainWindow::kNoticeTextId), QString());
}

// The tray icon alone is a client: what the owner announces on the bus is what it shows,
// and a configuration chosen from its menu is the owner's to write.
void TrayTest::TheTrayAloneFollowsTheOwnerOnTheBus() {
    // The lock lets the owner's handler run on a thread other than the test's; "loaded" is read
    // and written only while it is held.
    std::mutex mutex;
    std::vector<std::string> loaded;
    // Every request gets an empty answer at once, so the client is not left waiting; only the
    // names of configurations to load are kept.
    BusService owner([&](ClientRequest request, std::function<void(ClientAnswer)> answer) {
        if (request.kind == ClientRequest::Kind::LoadConfiguration) {
            const std::lock_guard lock(mutex);
            loaded.push_back(request.text);
        }
        answer({});
    });
    QVERIFY2(owner.Serving(), owner.Problem().c_str());
    BusProperties properties;
    properties.connection = "wireless";
    properties.mouseAnswers = true;
    properties.batteryLevel = 12;
    properties.configurations = {"Game", "Work"};
    owner.Publish(properties);

    // The owner published before this client existed, so the first state cannot come from a change
    // the client heard: it has to fetch what is already there.
    TrayClient tray(QString(), [] {}, [] {});
    TRY_COMPARE(tray.ToolTip(), QStringLiteral("Quillmark Kestrova\nConnection: Wireless\nBattery Level: 12%"));
    QCOMPARE(tray.Look().level, 12);
    QCOMPARE(tray.Configurations(), (QStringList{"Game", "Work"}));

    // Plugged on its cable: charging, announced and shown.
    properties.connection = "wired";
    properties.charging = true;
    // A level is announced along with the charging, and the tool tip must still say "Charging" and
    // not 13%.
    properties.batteryLevel = 13;
    owner.Publish(properties);
    TRY_VERIFY(tray.Look().charging);
    QCOMPARE(tray.ToolTip(), QStringLiteral("Quillmark Kestrova\nConnection: Wired\nBattery Level: Charging"));

    QMenu* configurations = nullptr;
    for (QAction* action : tray.Menu()->actions()) {
        if (action->menu() != nullptr) {
            configurations = action->menu();
        }
    }
    QVERIFY(configurations != nullptr);
    // Sends the signal the menu gets when it opens, so that entries filled in at that moment are
    // there without showing a popup.
    emit configurations->aboutToShow();
    QCOMPARE(configurations->actions().size(), 2);
    configurations->actions().at(1)->trigger();
    // The lock is taken anew for each look and dropped in between, so the handler can get in. The
    // comparison is with the whole list, so loading "Work" twice would fail too.
    TRY_VERIFY([&] {
        const std::lock_guard lock(mutex);
        return loaded == std::vector<std::string>{"Work"};
    }());

    // The owner gone: nothing answers.
    properties.mouseAnswers = false;
    // The owner is in fact still on the bus; it publishes that the mouse does not answer. The
    // connection still reads "wired" and charging is still set, so the tool tip must put the
    // missing answer before both.
    properties.batteryLevel = -1;
    owner.Publish(properties);
    TRY_COMPARE(tray.ToolTip(), QStringLiteral("Quillmark Kestrova\nConnection: N/A"));
}

// Being inside the namespace, this is an ordinary function that the widget test program calls by
// the test's name. The bus is made first so that the application's first look for a session bus
// finds it, and it goes last, after the test and the application.
int main(int argc, char** argv) {
    PrivateBus bus;
    QApplication application(argc, argv);
    TrayTest test;
    // qExec returns the number of failed tests, so 0 as the result means that all passed.
    return QTest::qExec(&test, argc, argv);
}

}  // namespace tray_test
#include "tray_test.moc"
