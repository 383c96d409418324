/*
 * Flows go out as asynchronous D-Bus calls, and each ends in two steps: the call's answer gives
 * the flow a number, and a later WindowFlowEnded signal carries that number with the encoded
 * outcome. Run and Ended meet through pending_ and early_, since the two steps may come in either
 * order. A watch on the name's owner clears both maps when an owner goes, starts a service if
 * allowed, and tells a new owner about held edits. Callbacks run from the event loop and may call
 * back into the link, so entries leave the maps before their callbacks run.
 */
#include "service_link.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <utility>

#include "device/bus/bus_client.h"
#include "device/bus/bus_names.h"
#include "owner_bus_names.h"

namespace kestrova {

namespace {

using owner_bus::kService;
using owner_bus::kPath;
using owner_bus::kInterface;

// Addressed to the bus daemon itself, which answers whether or not the service runs.
QDBusMessage DaemonCall(const char* method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
}

}  // namespace

void StartServiceIfNone(QDBusConnection bus, QObject* context) {
    QDBusMessage owned = DaemonCall("NameHasOwner");
    owned << kService;
    // With `context` as parent and receiver, destroying it drops the watcher and the answer goes
    // unheard.
    auto* asked = new QDBusPendingCallWatcher(bus.asyncCall(owned), context);
    QObject::connect(asked, &QDBusPendingCallWatcher::finished, context, [bus, context](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        const QDBusPendingReply<bool> reply = *answer;
        if (reply.isError() || reply.value()) {
            return;  // no bus, or an owner runs
        }
        QDBusMessage start = DaemonCall("StartServiceByName");
        // The flags argument must be unsigned: the daemon expects a string and a uint32, and a
        // plain 0 would be sent as an int32.
        start << kService << 0u;
        auto* starting = new QDBusPendingCallWatcher(bus.asyncCall(start), context);
        QObject::connect(starting, &QDBusPendingCallWatcher::finished, context, [](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            // Not installed (a source tree): the service beside this program.
            if (done->isError()) {
                const QString service = QString::fromStdString(
                    BusClient::ServiceBeside(QCoreApplication::applicationFilePath().toStdString()));
                if (!service.isEmpty()) {
                    // Detached, so the service outlives this program; an empty path starts
                    // nothing.
                    QProcess::startDetached(service, {});
                }
            }
        });
    });
}

ServiceLink::ServiceLink(QObject* parent) : ServiceLink(QDBusConnection::sessionBus(), Starting::WhenNone, parent) {}

ServiceLink::ServiceLink(QDBusConnection bus, Starting starting, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), starting_(starting) {
    Watch();
}

ServiceLink::~ServiceLink() {
    bus_.disconnect(kService, kPath, kInterface, QStringLiteral("WindowFlowEnded"), this,
                    SLOT(OnFlowEnded(uint, QByteArray)));
}

void ServiceLink::Watch() {
    // Without a bus there is no owner to watch or start; a later Run ends through its call's
    // error.
    if (!bus_.isConnected()) {
        return;
    }
    // The slot's parameter types must match the signal's arguments, and the destructor must name
    // the same slot to undo this.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("WindowFlowEnded"), this, SLOT(OnFlowEnded(uint, QByteArray)));
    auto* owner = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& was, const QString& now) { OwnerChanged(was, now); });
    // Asked last, so that the watcher is already there when the started service takes the name.
    if (starting_ == Starting::WhenNone) {
        StartServiceIfNone(bus_, this);
    }
}

void ServiceLink::OwnerChanged(const QString& was, const QString& now) {
    // A direct handover, say from ":1.5" to ":1.9", has both names set: the old flows fail here,
    // then the new owner is greeted below. A first owner has `was` empty and is reported as a
    // replacement too.
    if (!was.isEmpty()) {
        FailPending();  // the owner before will not tell their end
    }
    if (now.isEmpty()) {
        if (ownerGone_) {
            ownerGone_();
        }
        if (starting_ == Starting::WhenNone) {
            StartServiceIfNone(bus_, this);
        }
        return;
    }
    // Only a hold is repeated; when nothing is held the new owner is told nothing.
    if (holding_) {
        QDBusMessage hold = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("HoldSwitching"));
        hold << true;
        bus_.asyncCall(hold);
    }
    if (ownerReplaced_) {
        ownerReplaced_();
    }
}

void ServiceLink::FailPending() {
    // Taken out whole first, so a callback that changes pending_ cannot disturb this loop. Calls
    // still without a number are not in it; they end through their own answers.
    std::map<std::uint32_t, Done> pending = std::exchange(pending_, {});
    early_.clear();
    for (auto& [number, done] : pending) {
        done(std::nullopt);
    }
}

void ServiceLink::Run(const WindowFlow& flow, Done done) {
    const std::vector<std::uint8_t> bytes = EncodeWindowFlow(flow);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("RunWindowFlow"));
    call << QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    ++unnumbered_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, done = std::move(done)](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        // Counted down on errors too, or early_ would never be emptied below. With two calls out
        // and ends 7 and 5 already in early_, answer 7 finishes at once and leaves 1; answer 8
        // leaves 0 and waits in pending_, and 5 goes to ownerOutcome_.
        --unnumbered_;
        const QDBusPendingReply<uint> reply = *answer;
        if (reply.isError()) {
            const QString name = reply.error().name();
            // These two errors mean that no owner is there, so only `done` hears of them.
            if (problem_ && name != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") &&
                name != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
                problem_(reply.error().message());
            }
            done(std::nullopt);
        } else if (const auto early = early_.find(reply.value()); early != early_.end()) {
            std::optional<WindowOutcome> outcome = std::move(early->second);
            early_.erase(early);
            done(std::move(outcome));
        } else {
            pending_.emplace(reply.value(), done);
        }
        // Ends not of this window's flows were another window's: shown as the owner's.
        if (unnumbered_ == 0) {
            for (auto& [number, outcome] : std::exchange(early_, {})) {
                if (outcome && ownerOutcome_) {
                    ownerOutcome_(*outcome);
                }
            }
        }
    });
}

void ServiceLink::HoldEdits(bool holding) {
    // Remembered before the bus is asked, as OwnerChanged reads it for the next owner.
    holding_ = holding;
    if (!bus_.isConnected()) {
        return;
    }
    QDBusMessage hold = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("HoldSwitching"));
    hold << holding;
    // Without an owner nothing is switched: a new one hears it when it comes.
    hold.setAutoStartService(false);
    bus_.asyncCall(hold);
}

void ServiceLink::OnFlowEnded(uint number, const QByteArray& bytes) {
    // An outcome that cannot be decoded is empty: a waiting flow still ends, with nothing, while
    // one nobody waits for is dropped.
    std::optional<WindowOutcome> outcome =
        DecodeWindowOutcome(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    Ended(number, std::move(outcome));
}

void ServiceLink::Ended(std::uint32_t number, std::optional<WindowOutcome> outcome) {
    // Number 0 is never matched to a flow of this window and goes straight to ownerOutcome_.
    if (number != 0) {
        if (const auto waiting = pending_.find(number); waiting != pending_.end()) {
            Done done = std::move(waiting->second);
            pending_.erase(waiting);
            done(std::move(outcome));
            return;
        }
        // While an answer is outstanding, an unknown number may still turn out to be this
        // window's.
        if (unnumbered_ > 0) {
            early_.emplace(number, std::move(outcome));
            return;
        }
    }
    if (outcome && ownerOutcome_) {
        ownerOutcome_(*outcome);
    }
}

}  // namespace kestrova

#include "moc_service_link.cpp"
