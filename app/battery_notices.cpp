/*
 * Turns the battery readings the window shows into warnings. A reading arrives by signal in
 * OnBattery, where alerts_ decides whether a mark is due. Send then makes an asynchronous D-Bus
 * call, and SendElsewhere takes over if the bus is not connected or the reply is an error. The id
 * in a good reply is kept in shownId_ for the next warning.
 */
#include "battery_notices.h"
#include "dialog/translate.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "main_window.h"

namespace kestrova {

namespace {

const char* const kNotices = "org.freedesktop.Notifications";
const char* const kNoticesPath = "/org/freedesktop/Notifications";
const char* const kNoticesInterface = "org.freedesktop.Notifications";

}  // namespace

BatteryNotices::BatteryNotices(MainWindow& window, Fallback fallback, QObject* parent)
    : QObject(parent), window_(window), fallback_(std::move(fallback)) {
    connect(&window, &MainWindow::batteryShown, this, &BatteryNotices::OnBattery);
}

QString BatteryNotices::Text(int level) {
    if (level <= LowBatteryAlerts::kLastMark) {
        return dialog::Tr(kLastBatteryText).arg(level);
    }
    return dialog::Tr(kLowBatteryText).arg(level);
}

void BatteryNotices::OnBattery(int level, bool wired) {
    const int mark = alerts_.OnLevel(level, wired);
    if (mark != 0) {
        Send(Text(level), mark == LowBatteryAlerts::kLastMark);
    } else if (wired || level > LowBatteryAlerts::kFirstMark) {
        window_.SetNotice(MainWindow::Notice::Battery, QString());  // charged, or charging
    }
}

void BatteryNotices::SendElsewhere(const QString& title, const QString& text) {
    // An empty fallback is tested first, since calling an empty std::function throws.
    if (!fallback_ || !fallback_(title, text)) {
        window_.SetNotice(MainWindow::Notice::Battery, text);
    }
}

void BatteryNotices::Send(const QString& text, bool last) {
    const QString title = dialog::Tr(kTitle);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        SendElsewhere(title, text);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kNotices), QString::fromLatin1(kNoticesPath),
                                                       QString::fromLatin1(kNoticesInterface), QStringLiteral("Notify"));
    // The urgency goes in as uchar because the service expects a D-Bus byte; an int would travel
    // as a 32-bit integer.
    QVariantMap hints;
    // Normal at the first mark; critical at the last, which stays until it is dismissed.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(last ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kestrova-config"));
    // An id of 0 asks for a new notice, and -1 leaves the display time to the service.
    call << QStringLiteral("kestrova-config") << shownId_ << QStringLiteral("kestrova-config") << title << text
         << QStringList() << hints << -1;
    // As a child of this object, the watcher dies with it, so a late reply cannot reach a
    // destroyed object.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, title, text](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            SendElsewhere(title, text);
        } else {
            shownId_ = reply.value();
        }
        done->deleteLater();
    });
}

}  // namespace kestrova

#include "moc_battery_notices.cpp"
