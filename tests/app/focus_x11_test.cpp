// The X11 source of the focus on a real X server (run under xvfb-run) with a real window
// manager: two windows of two applications, activated in turn as a user would click
// them, and what the source says of each; and the service, with no window of the tool
// open, switching the mouse's configuration as they are clicked.
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <xcb/xcb.h>
#include <unistd.h>

#include <cstring>

#include "app/focus_x11.h"
#include "device/bus/bus_client.h"
#include "private_bus.h"
#include "try_wait.h"

using namespace kestrova;

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A top-level window of an application: its WM_CLASS (instance and class), and this
// process as the one it belongs to.
xcb_window_t OpenWindow(xcb_connection_t* connection, xcb_screen_t* screen, const QByteArray& instance,
                        const QByteArray& windowClass) {
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const QByteArray both = instance + '\0' + windowClass + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(both.size()), both.constData());
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom(connection, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    return window;
}

// Asks the window manager to make the window active, as a click on it does.
void Activate(xcb_connection_t* connection, xcb_screen_t* screen, xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(connection, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // from a pager: the user's own choice
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

}  // namespace

class FocusX11Test : public QObject {
    Q_OBJECT
private slots:
    void TheActiveWindowsApplicationIsSaid();
    void TheServiceSwitchesWithNoWindowOfTheTool();
};

void FocusX11Test::TheActiveWindowsApplicationIsSaid() {
    QProcess windowManager;
    windowManager.start(QStringLiteral(KESTROVA_WINDOW_MANAGER), {QStringLiteral("--sm-disable")});
    QVERIFY(windowManager.waitForStarted());

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QVERIFY(xcb_connection_has_error(connection) == 0);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The window manager names itself once it manages the screen.
    TRY_VERIFY_WITH_TIMEOUT(Atom(connection, "_NET_SUPPORTING_WM_CHECK") != XCB_ATOM_NONE &&
                                 [&] {
                                     xcb_get_property_reply_t* reply = xcb_get_property_reply(
                                         connection,
                                         xcb_get_property(connection, 0, screen->root,
                                                          Atom(connection, "_NET_SUPPORTING_WM_CHECK"),
                                                          XCB_ATOM_WINDOW, 0, 1),
                                         nullptr);
                                     const bool there = reply != nullptr && xcb_get_property_value_length(reply) > 0;
                                     std::free(reply);
                                     return there;
                                 }(),
                             10000);

    X11FocusSource source;
    QVERIFY2(source.Available(), qPrintable(source.Problem()));
    QSignalSpy said(&source, &X11FocusSource::focusChanged);

    const xcb_window_t game = OpenWindow(connection, screen, "steam_app_730", "steam_app_730");
    const xcb_window_t paint = OpenWindow(connection, screen, "krita", "Krita");
    // A window just mapped may not be managed yet, and the window manager ignores a
    // request for it: the click is repeated until the window is active.
    const auto click = [&](xcb_window_t window, const QString& application) {
        for (int tries = 0; tries < 100; ++tries) {
            Activate(connection, screen, window);
            QTest::qWait(100);
            if (!said.isEmpty() && said.last().at(0).toString() == application) {
                return true;
            }
        }
        return false;
    };
    QVERIFY(click(game, QStringLiteral("steam_app_730")));
    QCOMPARE(said.last().at(1).toString(), QStringLiteral("focus_x11_test"));
    QVERIFY(click(paint, QStringLiteral("Krita")));
    QVERIFY(click(game, QStringLiteral("steam_app_730")));
    // Each change said once: no window said twice in a row.
    for (int i = 1; i < said.size(); ++i) {
        QVERIFY(said.at(i) != said.at(i - 1));
    }

    xcb_disconnect(connection);
    windowManager.terminate();
    windowManager.waitForFinished();
}

namespace {

// Runs kestrova-ctl in `environment` to its end; its standard output.
QString Ctl(const QProcessEnvironment& environment, const QStringList& arguments) {
    QProcess ctl;
    ctl.setProcessEnvironment(environment);
    ctl.start(QStringLiteral(KESTROVA_CTL_BINARY), arguments);
    return ctl.waitForFinished(30000) ? QString::fromUtf8(ctl.readAllStandardOutput()) : QString();
}

}  // namespace

void FocusX11Test::TheServiceSwitchesWithNoWindowOfTheTool() {
    QTemporaryDir folders;
    testing::PrivateBus bus;
    QVERIFY(bus.Address() != nullptr);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.filePath(QStringLiteral("config")));
    QProcess windowManager;
    windowManager.start(QStringLiteral(KESTROVA_WINDOW_MANAGER), {QStringLiteral("--sm-disable")});
    QVERIFY(windowManager.waitForStarted());
    QProcess service;
    service.setProcessEnvironment(environment);
    // Its own waits (the focus settling) pass as the test moves their clock.
    service.start(QStringLiteral(KESTROVA_SERVICE_BINARY), {"--simulate=dongle", "--simulate-clock=stepped"});
    QVERIFY(service.waitForStarted());
    // Once it has the name: a kestrova-ctl before would start a service of its own.
    TRY_VERIFY_WITH_TIMEOUT(BusClient::FindOwner() != nullptr, 10000);
    TRY_VERIFY_WITH_TIMEOUT(Ctl(environment, {"status"}).contains(QStringLiteral("mouse = answering")), 10000);
    QVERIFY(!Ctl(environment, {"set", "cpi.1=1600"}).isEmpty());
    QVERIFY(!Ctl(environment, {"profile", "save", "Game"}).isEmpty());
    QVERIFY(!Ctl(environment, {"set", "cpi.1=400"}).isEmpty());
    QVERIFY(!Ctl(environment, {"rule", "add", "steam_app_730", "Game"}).isEmpty());

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QVERIFY(xcb_connection_has_error(connection) == 0);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t game = OpenWindow(connection, screen, "steam_app_730", "steam_app_730");
    // The click is repeated until the window manager manages the window and the service,
    // a second of its clock after, has written what the rule names.
    bool switched = false;
    for (int tries = 0; tries < 200 && !switched; ++tries) {
        Activate(connection, screen, game);
        QTest::qWait(50);
        QProcess advance;
        advance.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", "io.kestrova.Config1", "--object-path",
                                                "/io/kestrova/Config1", "--method", "io.kestrova.Simulation1.Advance",
                                                "1000"});
        QVERIFY(advance.waitForFinished() && advance.exitCode() == 0);
        switched = Ctl(environment, {"get", "cpi.1"}) == QStringLiteral("cpi.1 = 1600\n");
    }
    QVERIFY(switched);
    xcb_disconnect(connection);
    service.terminate();
    QVERIFY(service.waitForFinished(10000));
    windowManager.terminate();
    windowManager.waitForFinished();
}

QTEST_MAIN(FocusX11Test)
#include "focus_x11_test.moc"
