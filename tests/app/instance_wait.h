// For tests that start the tool as a process: the moment its single instance listens.
#pragma once

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTest>

#include "app/single_instance.h"

namespace kestrova::testing {

// True once an instance listens for commands, within `timeoutMs`.
inline bool WaitForInstance(int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstanceGuard::SocketPath());
        if (socket.waitForConnected(200)) {
            return true;
        }
        QTest::qWait(5);
    }
    return false;
}

}  // namespace kestrova::testing
