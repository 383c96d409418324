// Exits 0 once the window manager on $DISPLAY frames a window, 1 if it does not within ten
// seconds: for the tests that start one from a script.
#include <QCoreApplication>

#include "window_manager.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return kestrova::testing::WindowManagerFrames() ? 0 : 1;
}
