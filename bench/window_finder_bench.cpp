// Time of the firmware-updater window check with many top-level windows on the X
// server, against the time with none. Run under xvfb-run (bench/run.sh does).
#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <vector>
#include <xcb/xcb.h>

#include "app/window_finder.h"

namespace {

// The median of `rounds` timed checks, in microseconds.
double MedianCheckMicros(int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        kestrova::TopLevelWindowExists(QStringLiteral("Quillmark 4k Dongle Firmware Updater"));
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Top-level windows with titles, made by another client as other programs would.
void CreateWindows(xcb_connection_t* connection, int count) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const QByteArray title = "Some program's window " + QByteArray::number(i);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.constData());
    }
    xcb_flush(connection);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int windows = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = 21;
    QTextStream out(stdout);
    const double none = MedianCheckMicros(rounds);
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    CreateWindows(other, windows);
    const double many = MedianCheckMicros(rounds);
    out << "updater window check, median of " << rounds << ": " << Qt::fixed << qSetRealNumberPrecision(0) << none
        << " us with no other window, " << many << " us with " << windows << " windows, ratio "
        << qSetRealNumberPrecision(1) << many / std::max(none, 1.0) << Qt::endl;
    xcb_disconnect(other);
    return 0;
}
