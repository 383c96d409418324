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

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

}  // namespace

BatteryNotices::BatteryNotices(MainWindow& window, Fallback fallback, QObject* parent)
    : QObject(parent), fallback_(std::move(fallback)) {
    connect(&window, &MainWindow::batteryShown, this, &BatteryNotices::OnBattery);
}

QString BatteryNotices::Text(int level) {
    if (level <= LowBatteryAlerts::kLastMark) {
        return dialog::Tr("The mouse has %1 % of its battery left and will soon stop: plug in its cable.")
            .arg(level);
    }
    return dialog::Tr("The mouse has %1 % of its battery left: charge it soon.").arg(level);
}

void BatteryNotices::OnBattery(int level, bool wired) {
    if (alerts_.OnLevel(level, wired) != 0) {
        Send(Text(level));
    }
}

void BatteryNotices::Send(const QString& text) {
    const QString title = dialog::Tr(kTitle);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (fallback_) {
            fallback_(title, text);
        }
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    call << QStringLiteral("kestrova-config") << 0u << QStringLiteral("kestrova-config") << title << text
         << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, title, text](QDBusPendingCallWatcher* done) {
        if (done->isError() && fallback_) {
            fallback_(title, text);
        }
        done->deleteLater();
    });
}

}  // namespace kestrova
