#include "single_instance.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "clock_timer.h"
#include "device/files/instance_lock.h"
#include "device/link/clock.h"

namespace kestrova {

namespace {

const QByteArray kQuitCommand = QByteArrayLiteral("quit\n");
// The tool's answer to the quit command; only then does the asker count a closed
// connection as the tool's end.
const QByteArray kQuitAnswer = QByteArrayLiteral("ending\n");
// A peer sends one short line; more, or nothing for a while, and it is dropped.
constexpr qsizetype kLongestLine = 64;
constexpr int kPeerPatienceMs = 2000;
constexpr int kMostPendingPeers = 4;
constexpr int kMostOpenPeers = 8;

bool PeerUser(int descriptor, uid_t& user) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    user = credentials.uid;
    return true;
}

// The socket's address; false when the path does not fit one.
bool AddressOf(const QString& path, sockaddr_un& address) {
    const QByteArray encoded = path.toLocal8Bit();
    address = {};
    address.sun_family = AF_UNIX;
    if (encoded.isEmpty() || static_cast<std::size_t>(encoded.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    return true;
}

}  // namespace

// One connection of the allowed user: it may say the quit command once, within the
// patience, and is closed after.
class SingleInstanceGuard::Peer : public QObject {
public:
    Peer(SingleInstanceGuard& guard, int descriptor)
        : QObject(&guard),
          guard_(guard),
          open_(guard.openPeers_),
          descriptor_(descriptor),
          readable_(descriptor, QSocketNotifier::Read, this),
          patience_(guard.clock_, this) {
        ++*open_;
        connect(&readable_, &QSocketNotifier::activated, this, &Peer::Read);
        connect(&patience_, &ClockTimer::timeout, this, &Peer::End);
        patience_.Start(kPeerPatienceMs);
    }
    ~Peer() override {
        ::close(descriptor_);
        --*open_;
    }

    // Ended here, or closed by the other side with nothing left unread: its place can
    // go to someone else now rather than when its end is next looked at.
    bool HungUp() const {
        if (ended_) {
            return true;
        }
        char next = 0;
        ssize_t got = 0;
        do {
            got = ::recv(descriptor_, &next, 1, MSG_PEEK | MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        return got == 0;
    }

private:
    void Read() {
        char chunk[kLongestLine + 1];
        for (;;) {
            const ssize_t got = ::read(descriptor_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            }
            if (got <= 0) {
                End();  // gone, or broken
                return;
            }
            line_.append(chunk, got);
            if (line_.contains('\n') || line_.size() >= kLongestLine) {
                break;
            }
        }
        const qsizetype end = line_.indexOf('\n');
        if (end < 0) {
            if (line_.size() >= kLongestLine) {
                End();
            }
            return;
        }
        if (line_.left(end + 1) != kQuitCommand) {
            End();
            return;
        }
        readable_.setEnabled(false);
        // The asker learns that this process has ended when the connection closes: a
        // copy of it stays open until the kernel closes every descriptor at exit.
        ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
        [[maybe_unused]] const ssize_t sent = ::send(descriptor_, kQuitAnswer.constData(),
                                                     static_cast<std::size_t>(kQuitAnswer.size()), MSG_NOSIGNAL);
        emit guard_.quitRequested();
    }

    void End() {
        ended_ = true;
        readable_.setEnabled(false);
        deleteLater();
    }

    SingleInstanceGuard& guard_;
    // Counted apart from the guard: a guard's peers end with it, after its own members.
    std::shared_ptr<int> open_;
    int descriptor_;
    QSocketNotifier readable_;
    ClockTimer patience_;
    QByteArray line_;
    bool ended_ = false;
};

SingleInstanceGuard::SingleInstanceGuard(uid_t allowedUser, Clock& clock, QObject* parent)
    : QObject(parent), allowedUser_(allowedUser), clock_(clock) {}

SingleInstanceGuard::SingleInstanceGuard(QObject* parent) : SingleInstanceGuard(::getuid(), RealTime(), parent) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    delete knocks_;
    if (listening_ >= 0) {
        ::close(listening_);
    }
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
    const auto cannotListen = [this, &socketPath](const QString& why) {
        problem_ = QStringLiteral("Cannot listen on %1: %2").arg(socketPath, why);
        if (listening_ >= 0) {
            ::close(listening_);
            listening_ = -1;
        }
        // The lock still keeps a second copy out; only --quit cannot reach this one.
        return Outcome::Acquired;
    };
    sockaddr_un address{};
    if (!AddressOf(socketPath, address)) {
        return cannotListen(QStringLiteral("the path is too long for a socket"));
    }
    // Holding the lock, any socket file left is a crashed instance's.
    ::unlink(address.sun_path);
    listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening_ < 0 || ::bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening_, kMostPendingPeers) != 0) {
        return cannotListen(QString::fromLocal8Bit(std::strerror(errno)));
    }
    knocks_ = new QSocketNotifier(listening_, QSocketNotifier::Read, this);
    connect(knocks_, &QSocketNotifier::activated, this, &SingleInstanceGuard::TakeConnections);
    return Outcome::Acquired;
}

void SingleInstanceGuard::TakeConnections() {
    // Every connection's peer is checked first: only the allowed user's are kept, and
    // only a few at a time.
    for (;;) {
        const int descriptor = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;  // none left, or none to be had now (the next knock tries again)
        }
        if (*openPeers_ >= kMostOpenPeers) {
            LetGoOfHungUpPeers();
        }
        uid_t peer = 0;
        if (*openPeers_ >= kMostOpenPeers || !PeerUser(descriptor, peer) || peer != allowedUser_) {
            ::close(descriptor);
            continue;
        }
        new Peer(*this, descriptor);
    }
}

void SingleInstanceGuard::LetGoOfHungUpPeers() {
    // A busy window may not have looked at its peers for a while: one that knocked and
    // left must not keep a waiting one out.
    const QObjectList children = this->children();
    for (QObject* child : children) {
        auto* peer = dynamic_cast<Peer*>(child);
        if (peer != nullptr && peer->HungUp()) {
            delete peer;
        }
    }
}

namespace {

// A connection to the running instance, closed when it goes.
class Connection {
public:
    Connection() : descriptor_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Connection() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False when the instance turned it away or takes no more now.
    bool Connect(const sockaddr_un& address) {
        if (descriptor_ < 0) {
            return false;
        }
        int result = 0;
        do {
            result = ::connect(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (result != 0 && errno == EINTR);
        return result == 0;
    }

    bool Send(const QByteArray& bytes) {
        return ::send(descriptor_, bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    enum class Read { Bytes, Closed, TimedOut };
    // Waits up to `timeoutMs` for bytes or the end of the connection.
    Read Receive(qint64 timeoutMs, QByteArray& into) {
        pollfd wanted{descriptor_, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&wanted, 1, static_cast<int>(std::min<qint64>(timeoutMs, 60000)));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            return Read::TimedOut;
        }
        char chunk[256];
        const ssize_t got = ::read(descriptor_, chunk, sizeof chunk);
        if (got > 0) {
            into.append(chunk, got);
            return Read::Bytes;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            return Read::Bytes;
        }
        return Read::Closed;
    }

private:
    int descriptor_;
};

}  // namespace

bool SingleInstanceGuard::SendQuitCommand(int timeoutMs, QString* problem) {
    const auto fail = [problem](const QString& why) {
        if (problem != nullptr) {
            *problem = why;
        }
        return false;
    };
    const QString socketPath = SocketPath();
    sockaddr_un address{};
    if (socketPath.isEmpty() || !InstanceLock::HeldByAnyone()) {
        return fail(QStringLiteral("No kestrova-config is running for this user; nothing was done."));
    }
    if (!AddressOf(socketPath, address)) {
        return fail(QStringLiteral("The running kestrova-config cannot be reached: %1 is too long for a socket.")
                        .arg(socketPath));
    }
    QElapsedTimer waited;
    waited.start();
    const auto left = [&] { return std::max<qint64>(0, timeoutMs - waited.elapsed()); };
    const auto notEnded = [&] {
        return fail(QStringLiteral("The running kestrova-config took the quit request but did not end within %1 s.")
                        .arg(timeoutMs / 1000.0));
    };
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
        Connection connection;
        if (!connection.Connect(address) || !connection.Send(kQuitCommand)) {
            QThread::msleep(50);
            continue;
        }
        QByteArray received;
        Connection::Read read = Connection::Read::Bytes;
        while (!received.contains(kQuitAnswer) &&
               (read = connection.Receive(left(), received)) == Connection::Read::Bytes) {
        }
        answered = received.contains(kQuitAnswer);
        if (!answered) {
            if (read == Connection::Read::TimedOut) {
                return fail(QStringLiteral("The running kestrova-config did not answer the quit request within %1 s.")
                                .arg(timeoutMs / 1000.0));
            }
            QThread::msleep(50);
            continue;
        }
        // The tool's end closes the connection: a copy of it stays open until the
        // kernel closes every descriptor of the ending process.
        QByteArray after;
        while ((read = connection.Receive(left(), after)) == Connection::Read::Bytes) {
            after.clear();
        }
        if (read == Connection::Read::TimedOut) {
            return notEnded();
        }
    }
    // The lock goes with the last of the process's descriptors.
    while (InstanceLock::HeldByAnyone()) {
        if (left() == 0) {
            return notEnded();
        }
        QThread::msleep(5);
    }
    return true;
}

}  // namespace kestrova

#include "moc_single_instance.cpp"
