// One running tool per user: the instance lock decides who runs, and a local socket
// beside it carries the quit command.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <sys/types.h>

#include "device/files/instance_lock.h"

class QSocketNotifier;

namespace kestrova {

class Clock;

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Acquired, AnotherInstanceRuns, Unavailable };

    // `allowedUser` is whose quit commands count: the current user unless a test says
    // otherwise. A peer's patience runs on `clock` (real time unless a test's).
    SingleInstanceGuard(uid_t allowedUser, Clock& clock, QObject* parent = nullptr);
    explicit SingleInstanceGuard(QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // Takes the guard. Unavailable when no private directory can be had; Problem()
    // then says why.
    Outcome Acquire();
    QString Problem() const { return problem_; }

    // The instance socket's path; empty when no private directory can be had.
    static QString SocketPath(QString* problem = nullptr);
    // Asks this user's running instance to end, and returns once it has: true when it
    // answered and ended within the time-out; false, with `problem` saying why, when
    // none runs, it turned every request away, or it did not end in time.
    static bool SendQuitCommand(int timeoutMs = 30000, QString* problem = nullptr);

signals:
    void quitRequested();

private:
    class Peer;
    void TakeConnections();
    void LetGoOfHungUpPeers();

    uid_t allowedUser_;
    Clock& clock_;
    InstanceLock lock_;
    // The listening socket and what wakes the window when a peer knocks.
    int listening_ = -1;
    QSocketNotifier* knocks_ = nullptr;
    std::shared_ptr<int> openPeers_ = std::make_shared<int>(0);
    QString problem_;
};

}  // namespace kestrova
