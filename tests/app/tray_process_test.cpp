// kestrova-config --tray on a real X server (run under xvfb-run): with a system tray on
// the screen it starts with no window, leaves the mouse to the service and ends on
// --quit; without one it opens the window as without --tray and says why.
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/single_instance.h"
#include "private_bus.h"
#include "instance_wait.h"
#include "try_wait.h"

using kestrova::testing::WaitForInstance;

namespace {

const QString kTitle = QStringLiteral("Quillmark Kestrova 4k Configuration Tool");

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Holds the selection by which a system tray makes itself known on the screen, as a
// panel does, and hears the icons that ask to dock; it docks nothing.
class FakeTray {
public:
    FakeTray() {
        connection_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        opcode_ = Atom(connection_, "_NET_SYSTEM_TRAY_OPCODE");
        xcb_set_selection_owner(connection_, window_, Atom(connection_, "_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    ~FakeTray() { xcb_disconnect(connection_); }

    // Waits until an icon asks this tray to dock it (the first thing a tray icon does
    // once it is made).
    bool WaitForAnIcon(int timeoutMs = 10000) {
        constexpr std::uint32_t kRequestDock = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                    if (message->type == opcode_ && message->data.data32[1] == kRequestDock) {
                        std::free(event);
                        return true;
                    }
                }
                std::free(event);
            }
            pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&descriptor, 1, 50);
        }
        return false;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_atom_t opcode_ = XCB_ATOM_NONE;
};

// Whether the tool's main window is on the screen: a mapped top-level window with its
// title, larger than a tray icon (whose window bears the same title).
bool MainWindowShown() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t wmName = Atom(connection, "_NET_WM_NAME");
    bool shown = false;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !shown; ++i) {
        xcb_get_property_reply_t* title = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], wmName, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        const QString text = title != nullptr ? QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(title)),
                                                                  xcb_get_property_value_length(title))
                                              : QString();
        std::free(title);
        if (text != kTitle) {
            continue;
        }
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr);
        shown = attributes != nullptr && geometry != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                geometry->width > 200;
        std::free(attributes);
        std::free(geometry);
    }
    std::free(tree);
    xcb_disconnect(connection);
    return shown;
}

int Quit() {
    QProcess quit;
    quit.start(QStringLiteral(KESTROVA_CONFIG_BINARY), {QStringLiteral("--quit")});
    return quit.waitForFinished(40000) ? quit.exitCode() : -1;
}

}  // namespace

class TrayProcessTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X server");
        }
        directory_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(directory_->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(directory_->filePath(QStringLiteral("config"))));
        bus_ = std::make_unique<kestrova::testing::PrivateBus>();
    }

    void cleanup() { bus_.reset(); }

    void TheTrayAloneLeavesTheMouseToTheService() {
        FakeTray tray;
        QProcess service;
        service.start(QStringLiteral(KESTROVA_SERVICE_BINARY), {"--simulate=dongle", "--simulate-clock=virtual"});
        QVERIFY(service.waitForStarted());
        TRY_VERIFY_WITH_TIMEOUT(OwnerProcess() == service.processId(), 10000);
        QProcess tool;
        tool.start(QStringLiteral(KESTROVA_CONFIG_BINARY), {QStringLiteral("--simulate=wired"), QStringLiteral("--tray")});
        // Its icon asks for a place in the tray, and no window came before it.
        QVERIFY(tray.WaitForAnIcon());
        QVERIFY(!MainWindowShown());
        // The mouse and its name stay the service's.
        QCOMPARE(OwnerProcess(), service.processId());
        QCOMPARE(Quit(), 0);
        QVERIFY(tool.state() == QProcess::NotRunning || tool.waitForFinished(10000));
        QCOMPARE(OwnerProcess(), service.processId());
        service.terminate();
        QVERIFY(service.waitForFinished(10000));
    }

    void WithATrayOnlyTheIconShows() {
        FakeTray tray;
        QProcess tool;
        tool.start(QStringLiteral(KESTROVA_CONFIG_BINARY), {QStringLiteral("--simulate=wired"), QStringLiteral("--tray")});
        QVERIFY(WaitForInstance());
        QVERIFY(tray.WaitForAnIcon());
        QVERIFY(!MainWindowShown());
        QCOMPARE(tool.state(), QProcess::Running);
        QCOMPARE(Quit(), 0);
        QVERIFY(tool.state() == QProcess::NotRunning || tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY(!tool.readAllStandardError().contains("no tray"));
    }

    void WithoutATrayTheWindowOpens() {
        QProcess tool;
        tool.start(QStringLiteral(KESTROVA_CONFIG_BINARY), {QStringLiteral("--simulate=wired"), QStringLiteral("--tray")});
        QVERIFY(WaitForInstance());
        TRY_VERIFY_WITH_TIMEOUT(MainWindowShown(), 10000);
        QCOMPARE(Quit(), 0);
        QVERIFY(tool.state() == QProcess::NotRunning || tool.waitForFinished(10000));
        QVERIFY(tool.readAllStandardError().contains("The desktop has no tray: the window opens instead."));
    }

private:
    // The process that owns the mouse's name on the test's bus, or 0.
    static qint64 OwnerProcess() {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"), {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                                "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                                "string:io.kestrova.Config1"});
        ask.waitForFinished();
        const QByteArray reply = ask.readAllStandardOutput();
        const qsizetype at = reply.indexOf("uint32 ");
        return at < 0 ? 0 : reply.mid(at + 7).trimmed().toLongLong();
    }

    std::unique_ptr<QTemporaryDir> directory_;
    std::unique_ptr<kestrova::testing::PrivateBus> bus_;
};

QTEST_MAIN(TrayProcessTest)
#include "tray_process_test.moc"
