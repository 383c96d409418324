// The tray icon alone (kestrova-config --tray): a client of the owner of the mouse on the
// session bus, building no window until it is opened. The icon, its tool tip and the
// configurations follow the owner's properties as they are announced; a configuration
// chosen is the owner's to write. While no owner runs, the service is started.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "tray_picture.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kestrova {

class TrayClient : public QObject {
    Q_OBJECT
public:
    // `openWindow` opens the window (it takes the mouse over while it is open); `quit`
    // ends the tool, asking first where the window holds changes not yet applied.
    TrayClient(QString autostartPath, std::function<void()> openWindow, std::function<void()> quit,
               QObject* parent = nullptr);
    ~TrayClient() override;

    void Show();
    QString ToolTip() const { return toolTip_; }
    TrayLook Look() const { return look_; }
    QMenu* Menu() const { return menu_; }
    QStringList Configurations() const { return configurations_; }

private slots:
    void OnPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    // Reads every property anew (at the start, and when another program owns the name).
    void ReadAll();
    void Take(const QVariantMap& properties);
    void Refresh();
    // The owner, started when none runs.
    void StartOwner();
    void LoadConfiguration(const QString& name);

    std::function<void()> openWindow_;
    std::function<void()> quit_;
    QString autostartPath_;
    QSystemTrayIcon* icon_;
    QMenu* menu_;
    QAction* autostart_;
    QVariantMap properties_;
    QStringList configurations_;
    QString toolTip_;
    TrayLook look_;
};

}  // namespace kestrova
