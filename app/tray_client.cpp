/*
 * Shows the mouse's state in a tray icon without a window, from properties another process
 * publishes on the session bus. GetAll replies and PropertiesChanged signals both end in Take(),
 * which merges them into properties_; Refresh() then derives the icon and tool tip from that map.
 * When the name's owner changes, the properties are read anew, and when it has no owner the map is
 * cleared and a service is asked for. The menu acts through the two callbacks, the rules file, the
 * autostart entry and a bus call that loads a configuration.
 */
#include "tray_client.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>

#include "device/bus/bus_client.h"
#include "device/bus/bus_names.h"
#include "device/files/focus_rules.h"
#include "device/protocol/setting_rules.h"
#include "dialog/translate.h"
#include "main_window.h"
#include "owner_bus_names.h"
#include "service_link.h"
#include "tray_icon.h"

namespace kestrova {

namespace {

using owner_bus::kService;
using owner_bus::kPath;
using owner_bus::kInterface;
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

TrayClient::TrayClient(QString autostartPath, std::function<void()> openWindow, std::function<void()> quit,
                       QObject* parent)
    : QObject(parent),
      openWindow_(std::move(openWindow)),
      quit_(std::move(quit)),
      autostartPath_(std::move(autostartPath)),
      icon_(new QSystemTrayIcon(this)),
      menu_(new QMenu()) {
    QAction* open = menu_->addAction(dialog::Tr(TrayIcon::kOpenCaption));
    connect(open, &QAction::triggered, this, [this] { openWindow_(); });
    QMenu* configurations = menu_->addMenu(dialog::Tr(TrayIcon::kConfigurationsCaption));
    // Filled each time it opens, since configurations_ may have changed in between. Each action
    // copies its name, because it runs after the loop has ended and the list may have been
    // replaced.
    connect(configurations, &QMenu::aboutToShow, this, [this, configurations] {
        configurations->clear();
        for (const QString& name : configurations_) {
            configurations->addAction(name, this, [this, name] { LoadConfiguration(name); });
        }
        if (configurations->isEmpty()) {
            configurations->addAction(dialog::Tr(MainWindow::kNoneSavedCaption))->setEnabled(false);
        }
    });
    QAction* pause = menu_->addAction(dialog::Tr("Pause Switching by Application"));
    pause->setCheckable(true);
    // The tick is read from the rules file whenever the menu opens, as other programs can change
    // it. setChecked() does not emit triggered, so this does not write the file back.
    connect(menu_, &QMenu::aboutToShow, pause, [pause] {
        pause->setChecked(FocusRuleStore(FocusRuleStore::DefaultPath()).Paused());
    });
    connect(pause, &QAction::triggered, this, [this](bool paused) {
        if (const std::string wrong = FocusRuleStore(FocusRuleStore::DefaultPath()).SetPaused(paused); !wrong.empty()) {
            icon_->showMessage(dialog::Tr(TrayIcon::kConfigurationsCaption),
                               dialog::Tr("The rules of switching by application were not saved: %1")
                                   .arg(QString::fromStdString(wrong)),
                               QSystemTrayIcon::Warning);
        }
    });
    menu_->addSeparator();
    autostart_ = menu_->addAction(dialog::Tr(TrayIcon::kAutostartCaption));
    autostart_->setCheckable(true);
    // Set before the connection below: toggled also fires for a change made by code, and showing
    // the entry's presence must not rewrite it.
    autostart_->setChecked(QFileInfo::exists(autostartPath_));
    connect(autostart_, &QAction::toggled, this, [this](bool on) { ToggleAutostart(autostart_, autostartPath_, on); });
    menu_->addSeparator();
    QAction* quitAction = menu_->addAction(dialog::Tr(TrayIcon::kQuitCaption));
    connect(quitAction, &QAction::triggered, this, [this] { quit_(); });
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            openWindow_();
        }
    });

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Subscribed before the first read, so a change that comes while the read is under way is not
    // missed. The slot is named by a string, so its signature must stay in step with the
    // declaration.
    bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
    // Another owner (the window taking the mouse over, the service having it back, a
    // service started anew) shows its own state: read whole. No owner: one is started.
    auto* owner = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& now) {
                if (now.isEmpty()) {
                    properties_.clear();
                    Refresh();
                    StartOwner();
                } else {
                    ReadAll();
                }
            });
    // The first Refresh() gives the icon a picture and tool tip before any answer has come. If the
    // read below finds no owner yet, its error is ignored and the owner watcher reads again once
    // one appears.
    Refresh();
    StartOwner();
    ReadAll();
}

// QSystemTrayIcon does not take ownership of its context menu, and the menu was made without a
// parent, so it is deleted here.
TrayClient::~TrayClient() {
    delete menu_;
}

void TrayClient::Show() {
    icon_->show();
}

void TrayClient::StartOwner() {
    StartServiceIfNone(QDBusConnection::sessionBus(), this);
}

// Asks without blocking the event loop. On success the map is emptied first, so a property the new
// owner does not have cannot survive from the old one; on an error the last known values stay.
void TrayClient::ReadAll() {
    QDBusMessage getAll = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("GetAll"));
    getAll << kInterface;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(getAll), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<QVariantMap> reply = *done;
        if (!reply.isError()) {
            properties_.clear();
            Take(reply.value());
        }
        done->deleteLater();
    });
}

void TrayClient::OnPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    // PropertiesChanged is one signal for all interfaces at a path, so those of other interfaces
    // are dropped.
    if (interface == kInterface) {
        Take(changed);
    }
}

// Merges, because a change signal carries just what changed: with BatteryLevel 80 known, a signal
// holding Charging alone leaves the 80 in place.
void TrayClient::Take(const QVariantMap& properties) {
    for (auto property = properties.begin(); property != properties.end(); ++property) {
        properties_.insert(property.key(), property.value());
    }
    configurations_ = properties_.value(QStringLiteral("Configurations")).toStringList();
    Refresh();
}

// Properties not in the map fall back to "does not answer" and level -1, which is how the tray
// looks while no owner runs. An empty connection becomes "N/A" in TrayToolTip().
void TrayClient::Refresh() {
    const bool answering = properties_.value(QStringLiteral("MouseAnswers")).toBool();
    const bool wired = properties_.value(QStringLiteral("Connection")).toString() == QStringLiteral("wired");
    const int level = properties_.value(QStringLiteral("BatteryLevel"), -1).toInt();
    const QString connection = !answering ? QString() : wired ? dialog::Tr("Wired") : dialog::Tr("Wireless");
    // A negative level means none is known and gives no battery text. The cap comes before the
    // narrowing cast: 300 would otherwise wrap to 44 in eight bits, where it now reads as 100.
    const QString battery =
        level < 0 ? QString()
                  : dialog::Tr(rules::BatteryText(static_cast<std::uint8_t>(std::min(level, 100)), wired).c_str());
    toolTip_ = TrayToolTip(connection, battery, answering, QString());
    look_ = TrayLook{answering, level, properties_.value(QStringLiteral("Charging")).toBool()};
    icon_->setIcon(TrayIconFor(look_));
    icon_->setToolTip(toolTip_);
}

void TrayClient::LoadConfiguration(const QString& name) {
    QDBusMessage load = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("LoadConfiguration"));
    load << name;
    // The call may take up to 60 seconds before it counts as failed, and the tray stays usable
    // meanwhile. A failure is shown as a message; success says nothing here.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(load, 60000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* done) {
        if (done->isError()) {
            // Both values go into one arg() call, so a name that itself holds "%2" is not taken
            // for a placeholder.
            icon_->showMessage(dialog::Tr(TrayIcon::kConfigurationsCaption),
                               dialog::Tr("The configuration \u201c%1\u201d was not loaded: %2.")
                                   .arg(name, done->error().message()),
                               QSystemTrayIcon::Warning);
        }
        done->deleteLater();
    });
}

}  // namespace kestrova

#include "moc_tray_client.cpp"
