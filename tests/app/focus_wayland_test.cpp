// The wlroots source of the focus against a real compositor: sway with its headless
// backend, two windows of two applications (xdg-shell toplevels with their app ids)
// opened and closed as a user would, and what the source says of each.
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

#include "app/focus_wayland.h"
#include "xdg-shell-client.h"
#include "try_wait.h"

using namespace kestrova;

namespace {

// A program with one top-level window of its own, as an application is.
class Application {
public:
    // Connects to the display named by the environment, so the test must set that first. A failing
    // QVERIFY returns early and leaves the later members null, which the destructor allows for.
    explicit Application(const char* appId) {
        display_ = wl_display_connect(nullptr);
        QVERIFY(display_ != nullptr);
        // The listeners are static because libwayland keeps the pointer it is given and makes no
        // copy; they have to outlive the constructor.
        static const wl_registry_listener registryListener = {&Application::OnGlobal, [](void*, wl_registry*, uint32_t) {}};
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &registryListener, this);
        // The roundtrip returns once the announced globals have been delivered to OnGlobal, so the
        // three bound objects can be checked right after it.
        wl_display_roundtrip(display_);
        QVERIFY(compositor_ != nullptr && shm_ != nullptr && shell_ != nullptr);
        static const xdg_wm_base_listener shellListener = {
            [](void*, xdg_wm_base* shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }};
        xdg_wm_base_add_listener(shell_, &shellListener, this);
        surface_ = wl_compositor_create_surface(compositor_);
        xdgSurface_ = xdg_wm_base_get_xdg_surface(shell_, surface_);
        // Every configure has to be acknowledged with its own serial. The flag also releases the
        // loop below, which waits for the first one.
        static const xdg_surface_listener surfaceListener = {[](void* data, xdg_surface* surface, uint32_t serial) {
            xdg_surface_ack_configure(surface, serial);
            static_cast<Application*>(data)->configured_ = true;
        }};
        xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
        toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
        xdg_toplevel_set_app_id(toplevel_, appId);
        // This first commit carries no buffer on purpose: it asks for the initial configure, and
        // xdg-shell forbids attaching a buffer before that has arrived.
        wl_surface_commit(surface_);
        // Dispatch blocks until events come and returns a negative number on a connection error,
        // so a compositor that dies ends the loop instead of hanging it.
        while (!configured_ && wl_display_dispatch(display_) >= 0) {
        }
        // A window shows once it has content: a plain buffer.
        constexpr int kSide = 64;
        const int fd = ::memfd_create("window", MFD_CLOEXEC);
        // Four bytes for each pixel make 64 * 64 * 4 = 16384 bytes. The file is extended with
        // zeros, which gives a black picture without mapping the memory.
        QVERIFY(fd >= 0 && ::ftruncate(fd, kSide * kSide * 4) == 0);
        wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, kSide * kSide * 4);
        // The stride is counted in bytes: 64 pixels of 4 bytes are 256 for a row.
        buffer_ = wl_shm_pool_create_buffer(pool, 0, kSide, kSide, kSide * 4, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's memory alive on the compositor's side, so neither the pool
        // object nor the descriptor is needed after this.
        wl_shm_pool_destroy(pool);
        ::close(fd);
        wl_surface_attach(surface_, buffer_, 0, 0);
        wl_surface_commit(surface_);
        wl_display_roundtrip(display_);
    }
    // Role objects go before what they are built on: toplevel, then xdg surface, then surface. The
    // connection is closed last, as each destroy call still uses it.
    ~Application() {
        // Closing the connection frees none of the client's objects: each goes first.
        if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
        if (xdgSurface_ != nullptr) xdg_surface_destroy(xdgSurface_);
        if (surface_ != nullptr) wl_surface_destroy(surface_);
        if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
        if (shell_ != nullptr) xdg_wm_base_destroy(shell_);
        if (shm_ != nullptr) wl_shm_destroy(shm_);
        if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
        if (registry_ != nullptr) wl_registry_destroy(registry_);
        if (display_ != nullptr) {
            wl_display_disconnect(display_);
        }
    }
    // Answers the compositor (its pings) while the test waits.
    void Serve() { wl_display_roundtrip(display_); }

private:
    // Static so that it fits the C callback; the object comes back through data. Globals other
    // than the three needed here are ignored.
    static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* self = static_cast<Application*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
            self->compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
            self->shell_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        }
    }

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    xdg_wm_base* shell_ = nullptr;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    // Set by the surface listener and awaited in the constructor before any content is attached.
    bool configured_ = false;
};

}  // namespace

class FocusWaylandTest : public QObject {
    Q_OBJECT
private slots:
    void TheActivatedWindowsApplicationIsSaid();
};

void FocusWaylandTest::TheActivatedWindowsApplicationIsSaid() {
    // The compositor's own runtime directory; as root it runs as nobody, since it will not
    // run as root.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile config(runtime.filePath(QStringLiteral("config")));
    // Opening for writing creates the file. Left empty and passed with -c, it keeps the compositor
    // from loading a configuration of the machine or the user.
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.close();
    QProcess compositor;
    // Starts out empty, so the child gets only the variables inserted below and nothing of the
    // session the test runs in.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("HOME"), runtime.path());
    // The headless backend needs no screen, the next setting accepts that there are no input
    // devices, and pixman draws in software without a GPU.
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    compositor.setProcessEnvironment(environment);
    compositor.setStandardOutputFile(QProcess::nullDevice());
    compositor.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral(KESTROVA_COMPOSITOR), QStringLiteral("-c"), config.fileName()};
    if (::geteuid() == 0) {
        const QByteArray path = QFile::encodeName(runtime.path());
        // The compositor creates its socket in this directory, so it has to belong to the user it
        // will run as; mode 0700 keeps it private to that user.
        QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(path.constData(), 0700) == 0);
        // The closing "--" ends setpriv's own options, so that -c goes to the compositor.
        arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                    arguments;
        compositor.start(QStringLiteral("setpriv"), arguments);
    } else {
        // The list is passed by reference, so whichever argument is evaluated first, start() sees
        // it without the program name that takeFirst() removed.
        compositor.start(arguments.takeFirst(), arguments);
    }
    QVERIFY(compositor.waitForStarted());
    // A started process does not have its socket yet, so the directory is polled. Sockets are
    // listed under QDir::System, and the pattern's final digit leaves out the lock file beside the
    // socket.
    TRY_VERIFY_WITH_TIMEOUT(!QDir(runtime.path()).entryList({QStringLiteral("wayland-*[0-9]")}, QDir::System).isEmpty(),
                             10000);
    // From here on this process also points at the new compositor. Both variables must be set
    // before the focus source and the applications connect.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("WAYLAND_DISPLAY",
            QFile::encodeName(QDir(runtime.path()).entryList({QStringLiteral("wayland-*[0-9]")}, QDir::System).first()));

    WaylandFocusSource source;
    QVERIFY2(source.Available(), qPrintable(source.Problem()));
    // The spy is attached before the first window opens, so no change of focus caused by the test
    // is missed.
    QSignalSpy said(&source, &WaylandFocusSource::focusChanged);
    // The empty check comes first because last() must not be called on an empty list.
    const auto saidLast = [&](const QString& application) {
        return !said.isEmpty() && said.last().at(0).toString() == application;
    };

    // A newly opened window takes the focus; closed, the focus goes back.
    auto game = std::make_unique<Application>("steam_app_730");
    // The macro evaluates its condition again on each try, so the comma expression answers the
    // compositor's pings every time before it looks at the last signal.
    TRY_VERIFY_WITH_TIMEOUT((game->Serve(), saidLast(QStringLiteral("steam_app_730"))), 10000);
    auto paint = std::make_unique<Application>("org.kde.krita");
    TRY_VERIFY_WITH_TIMEOUT((game->Serve(), paint->Serve(), saidLast(QStringLiteral("org.kde.krita"))), 10000);
    // Destroys the second window and its connection, as when an application quits; the first
    // window is expected to be named again without doing anything itself.
    paint.reset();
    TRY_VERIFY_WITH_TIMEOUT((game->Serve(), saidLast(QStringLiteral("steam_app_730"))), 10000);
    // Each change said once.
    for (int i = 1; i < said.size(); ++i) {
        // Neighbouring signals are compared by their arguments, so the same application may return
        // later, as the first one does here, but not twice in a row.
        QVERIFY(said.at(i) != said.at(i - 1));
    }
    // The remaining window is closed while the compositor still runs, since its destructor talks
    // over that connection.
    game.reset();
    compositor.terminate();
    compositor.waitForFinished();
}

// The test itself uses no GUI application object, so it can start without a display and bring up
// its own.
QTEST_GUILESS_MAIN(FocusWaylandTest)
#include "focus_wayland_test.moc"
