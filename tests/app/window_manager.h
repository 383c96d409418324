// A real window manager (openbox) on the test's X server. It names itself on the root
// window early in its start-up, but a window mapped before that start-up is over may be
// left unmapped and unframed for good (seen about once in seventy starts on a busy
// machine): it counts as ready once it has framed a window of the test's own.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <xcb/xcb.h>

#include <cstdlib>

#include "try_wait.h"

namespace kestrova::testing {

// Whether the window manager has put `window` in a frame of its own.
inline bool Framed(xcb_connection_t* connection, xcb_window_t window) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    const bool framed = tree != nullptr && tree->parent != tree->root;
    std::free(tree);
    return framed;
}

// Whether the window manager on the display frames a probe window, asked again every 50 ms
// until it does, within `timeoutMs`.
inline bool WindowManagerFrames(int timeoutMs = 10000) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 16, 16, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    QElapsedTimer sinceAsked;
    const bool framed = WaitUntil(
        [&] {
            if (!sinceAsked.isValid() || sinceAsked.elapsed() >= 50) {
                xcb_map_window(connection, probe);
                xcb_flush(connection);
                sinceAsked.start();
            }
            return Framed(connection, probe);
        },
        timeoutMs);
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return framed;
}

// Starts `program` (its messages go to the test's output) and waits until it frames a window.
inline bool StartWindowManager(QProcess& windowManager, const QString& program) {
    windowManager.setProcessChannelMode(QProcess::ForwardedChannels);
    windowManager.start(program, {QStringLiteral("--sm-disable")});
    return windowManager.waitForStarted() && WindowManagerFrames();
}

}  // namespace kestrova::testing
