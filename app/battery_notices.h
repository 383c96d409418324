// Warns the user of a low battery through the desktop's notification service
// (org.freedesktop.Notifications), once per mark, the last mark as critical and in place
// of the first; where no service answers, through `fallback` (the tray's message), and
// where there is none either, in the window's status band. Never waits for the service.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "device/session/battery_alerts.h"

namespace kestrova {

class MainWindow;

class BatteryNotices : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTitle = kLowBatteryTitle;

    // True when it showed the warning.
    using Fallback = std::function<bool(const QString& title, const QString& text)>;
    BatteryNotices(MainWindow& window, Fallback fallback, QObject* parent = nullptr);

    // What the notice says at a level.
    static QString Text(int level);

private:
    void OnBattery(int level, bool wired);
    void Send(const QString& text, bool last);
    void SendElsewhere(const QString& title, const QString& text);

    MainWindow& window_;
    LowBatteryAlerts alerts_;
    Fallback fallback_;
    // The id the service gave the last warning, which the next one replaces.
    uint shownId_ = 0;
};

}  // namespace kestrova
