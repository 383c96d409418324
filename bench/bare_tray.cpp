// A bare Qt tray icon with a menu of four entries: what the tray of kestrova-config is
// measured against. With --hold-tray it only holds the selection by which a system tray
// makes itself known on the screen, as a panel does, so that trays can be measured on
// Xvfb.
#include <xcb/xcb.h>

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--hold-tray") == 0) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const char* name = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_set_selection_owner(connection, window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        xcb_flush(connection);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap picture(22, 22);
    picture.fill(Qt::darkBlue);
    QSystemTrayIcon icon{QIcon(picture)};
    QMenu menu;
    for (const char* entry : {"Open", "Configurations", "Start with the session", "Quit"}) {
        menu.addAction(QString::fromLatin1(entry));
    }
    icon.setContextMenu(&menu);
    icon.setToolTip(QStringLiteral("Quillmark Kestrova"));
    icon.show();
    return application.exec();
}
