#include "single_instance.h"

#include <QLocalSocket>
#include <QTimer>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrova {

namespace {

const QByteArray kQuitCommand = QByteArrayLiteral("quit\n");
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

// A directory that is this user's alone: a real directory (not a link), owned by the
// user, with no access for anyone else.
bool IsPrivateDirectory(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR when it is private as it should be; otherwise a directory of our
// own under /tmp, created with mode 0700 and checked, since anyone may create it first.
QString PrivateDirectory(QString* problem) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateDirectory(runtime)) {
        return QString::fromLocal8Bit(runtime);
    }
    const QByteArray fallback = QByteArray("/tmp/kestrova-config-") + QByteArray::number(::getuid());
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST) {
        if (problem != nullptr) {
            *problem = QStringLiteral("Cannot create %1: %2").arg(QString::fromLocal8Bit(fallback),
                                                                 QString::fromLocal8Bit(std::strerror(errno)));
        }
        return {};
    }
    if (!IsPrivateDirectory(fallback)) {
        if (problem != nullptr) {
            *problem = QStringLiteral("%1 is not a directory of this user's alone (mode 0700)")
                           .arg(QString::fromLocal8Bit(fallback));
        }
        return {};
    }
    return QString::fromLocal8Bit(fallback);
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
    if (lockDescriptor_ >= 0) {
        ::close(lockDescriptor_);
    }
}

QString SingleInstanceGuard::SocketPath(QString* problem) {
    const QString directory = PrivateDirectory(problem);
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/kestrova-config.socket");
}

SingleInstanceGuard::Outcome SingleInstanceGuard::Acquire() {
    const QString socketPath = SocketPath(&problem_);
    if (socketPath.isEmpty()) {
        return Outcome::Unavailable;
    }
    const QByteArray lockPath = (socketPath + QStringLiteral(".lock")).toLocal8Bit();
    lockDescriptor_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockDescriptor_ < 0) {
        problem_ = QStringLiteral("Cannot open %1: %2").arg(QString::fromLocal8Bit(lockPath),
                                                            QString::fromLocal8Bit(std::strerror(errno)));
        return Outcome::Unavailable;
    }
    if (::flock(lockDescriptor_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockDescriptor_);
        lockDescriptor_ = -1;
        return Outcome::AnotherInstanceRuns;
    }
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
        emit quitRequested();
    });
}

bool SingleInstanceGuard::SendQuitCommand(int timeoutMs) {
    const QString socketPath = SocketPath();
    if (socketPath.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kQuitCommand);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    // The instance never answers; its end closes the connection.
    while (socket.state() == QLocalSocket::ConnectedState) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            return socket.state() != QLocalSocket::ConnectedState;
        }
        socket.readAll();
    }
    return true;
}

}  // namespace kestrova
