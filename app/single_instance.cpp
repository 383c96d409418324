#include "single_instance.h"

#include <QLocalSocket>

#include "device/files/instance_lock.h"
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>


namespace kestrova {

namespace {

const QByteArray kQuitCommand = QByteArrayLiteral("quit\n");
// The tool's answer to the quit command; only then does the asker count a closed
// connection as the tool's end.
const QByteArray kQuitAnswer = QByteArrayLiteral("ending\n");
// A peer sends one short line; more, or nothing for a while, and it is dropped.
constexpr qint64 kLongestLine = 64;
constexpr int kPeerPatienceMs = 2000;
constexpr int kMostPendingPeers = 4;
constexpr int kMostOpenPeers = 8;

bool PeerUser(qintptr descriptor, uid_t& user) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    user = credentials.uid;
    return true;
}

}  // namespace

// Every connection's peer is checked before Qt wraps it: only the allowed user's
// connections are kept, and only a few at a time.
class SingleInstanceGuard::Server : public QLocalServer {
public:
    explicit Server(SingleInstanceGuard& guard) : QLocalServer(&guard), guard_(guard) {}

    int openPeers = 0;

protected:
    void incomingConnection(quintptr descriptor) override {
        uid_t peer = 0;
        if (openPeers >= kMostOpenPeers || !PeerUser(static_cast<qintptr>(descriptor), peer) ||
            peer != guard_.allowedUser_) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        QLocalServer::incomingConnection(descriptor);
    }

private:
    SingleInstanceGuard& guard_;
};

SingleInstanceGuard::SingleInstanceGuard(uid_t allowedUser, QObject* parent)
    : QObject(parent), allowedUser_(allowedUser) {}

SingleInstanceGuard::SingleInstanceGuard(QObject* parent) : SingleInstanceGuard(::getuid(), parent) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    delete server_;
}

QString SingleInstanceGuard::SocketPath(QString* problem) {
    std::string why;
    const QString directory = QString::fromStdString(PrivateInstanceDirectory(&why));
    if (problem != nullptr) {
        *problem = QString::fromStdString(why);
    }
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/kestrova-config.socket");
}

SingleInstanceGuard::Outcome SingleInstanceGuard::Acquire() {
    switch (lock_.Acquire()) {
        case InstanceLock::Outcome::Unavailable:
            problem_ = QString::fromStdString(lock_.Problem());
            return Outcome::Unavailable;
        case InstanceLock::Outcome::HeldByAnother:
            return Outcome::AnotherInstanceRuns;
        case InstanceLock::Outcome::Acquired:
            break;
    }
    const QString socketPath = QString::fromStdString(lock_.Directory()) + QStringLiteral("/kestrova-config.socket");
    // Holding the lock, any socket file left is a crashed instance's.
    QLocalServer::removeServer(socketPath);
    server_ = new Server(*this);
    server_->setMaxPendingConnections(kMostPendingPeers);
    if (!server_->listen(socketPath)) {
        problem_ = QStringLiteral("Cannot listen on %1: %2").arg(socketPath, server_->errorString());
        delete server_;
        server_ = nullptr;
        // The lock still keeps a second copy out; only --quit cannot reach this one.
        return Outcome::Acquired;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            OnConnection(socket);
        }
    });
    return Outcome::Acquired;
}

void SingleInstanceGuard::OnConnection(QLocalSocket* socket) {
    ++server_->openPeers;
    socket->setReadBufferSize(kLongestLine);
    connect(socket, &QObject::destroyed, server_, [server = server_] { --server->openPeers; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kPeerPatienceMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() >= kLongestLine) {
                socket->abort();
            }
            return;
        }
        if (socket->readLine(kLongestLine + 1) != kQuitCommand) {
            socket->abort();
            return;
        }
        // The asker learns that this process has ended when the connection closes: a
        // copy of it stays open until the kernel closes every descriptor at exit.
        ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        socket->write(kQuitAnswer);
        socket->flush();
        emit quitRequested();
    });
}

bool SingleInstanceGuard::SendQuitCommand(int timeoutMs, QString* problem) {
    const auto fail = [problem](const QString& why) {
        if (problem != nullptr) {
            *problem = why;
        }
        return false;
    };
    const QString socketPath = SocketPath();
    if (socketPath.isEmpty() || !InstanceLock::HeldByAnyone()) {
        return fail(QStringLiteral("No kestrova-config is running for this user; nothing was done."));
    }
    QElapsedTimer waited;
    waited.start();
    const auto left = [&] { return std::max<qint64>(0, timeoutMs - waited.elapsed()); };
    bool answered = false;
    // A connection closed before the tool answered was turned away (it takes only a
    // few at a time): ask again until the time is up.
    while (!answered) {
        if (!InstanceLock::HeldByAnyone()) {
            return true;  // it ended meanwhile
        }
        if (left() == 0) {
            return fail(QStringLiteral("The running kestrova-config did not take the quit request within %1 s.")
                            .arg(timeoutMs / 1000.0));
        }
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(static_cast<int>(left()))) {
            QThread::msleep(50);
            continue;
        }
        socket.write(kQuitCommand);
        socket.waitForBytesWritten(static_cast<int>(left()));
        QByteArray received;
        while (socket.state() == QLocalSocket::ConnectedState && !received.contains(kQuitAnswer) &&
               socket.waitForReadyRead(static_cast<int>(left()))) {
            received += socket.readAll();
        }
        received += socket.readAll();
        answered = received.contains(kQuitAnswer);
        if (!answered) {
            if (socket.state() == QLocalSocket::ConnectedState) {
                return fail(QStringLiteral("The running kestrova-config did not answer the quit request within %1 s.")
                                .arg(timeoutMs / 1000.0));
            }
            QThread::msleep(50);
            continue;
        }
        // The tool's end closes the connection: a copy of it stays open until the
        // kernel closes every descriptor of the ending process.
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(static_cast<int>(left()))) {
            socket.readAll();
        }
        if (socket.state() == QLocalSocket::ConnectedState) {
            return fail(QStringLiteral("The running kestrova-config took the quit request but did not end within %1 s.")
                            .arg(timeoutMs / 1000.0));
        }
    }
    // The lock goes with the last of the process's descriptors.
    while (InstanceLock::HeldByAnyone()) {
        if (left() == 0) {
            return fail(QStringLiteral("The running kestrova-config took the quit request but did not end within %1 s.")
                            .arg(timeoutMs / 1000.0));
        }
        QThread::msleep(5);
    }
    return true;
}

}  // namespace kestrova
