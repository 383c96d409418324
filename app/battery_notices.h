// Warns the user of a low battery through the desktop's notification service
// (org.freedesktop.Notifications), once per mark; where no service answers, through
// `fallback` (the tray's message). Never waits for the service.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "device/battery_alerts.h"

namespace kestrova {

class MainWindow;

class BatteryNotices : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Kestrova battery low";

    using Fallback = std::function<void(const QString& title, const QString& text)>;
    BatteryNotices(MainWindow& window, Fallback fallback, QObject* parent = nullptr);

    // What the notice says at a level.
    static QString Text(int level);

private:
    void OnBattery(int level, bool wired);
    void Send(const QString& text);

    LowBatteryAlerts alerts_;
    Fallback fallback_;
};

}  // namespace kestrova
