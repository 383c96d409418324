// One running tool per user. The guard is a lock file and a local socket in a
// directory only the user can reach: $XDG_RUNTIME_DIR, or else a private directory
// under /tmp that is checked before use. The lock decides who runs (the kernel drops
// it with the process, so a crash leaves nothing stale); the socket carries the quit
// command.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <sys/types.h>

namespace kestrova {

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Acquired, AnotherInstanceRuns, Unavailable };

    // `allowedUser` is whose quit commands count: the current user unless a test says otherwise.
    explicit SingleInstanceGuard(uid_t allowedUser, QObject* parent = nullptr);
    explicit SingleInstanceGuard(QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // Takes the guard. Unavailable when no private directory can be had; Problem()
    // then says why.
    Outcome Acquire();
    QString Problem() const { return problem_; }

    // The instance socket's path; empty when no private directory can be had.
    static QString SocketPath(QString* problem = nullptr);
    // Asks this user's running instance to end, and returns once it has: true when it
    // ended within the time-out, false when none runs or it did not end in time.
    static bool SendQuitCommand(int timeoutMs = 30000);

signals:
    void quitRequested();

private:
    class Server;
    void OnConnection(class QLocalSocket* socket);

    uid_t allowedUser_;
    int lockDescriptor_ = -1;
    Server* server_ = nullptr;
    QString problem_;
};

}  // namespace kestrova
