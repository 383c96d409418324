// The tray icon: the battery level and the connection at a glance, with a tool tip in
// the status band's words, and a menu to open the window, start with the session, or
// quit. It follows the window's status band: no reading of its own.
#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>

#include "tray_picture.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kestrova {

class MainWindow;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kOpenCaption = "Open";
    static constexpr const char* kConfigurationsCaption = "Configurations";
    static constexpr const char* kAutostartCaption = "Start with the session";
    static constexpr const char* kQuitCaption = "Quit";

    // `autostartPath`: the user's autostart entry that "Start with the session" writes.
    TrayIcon(MainWindow& window, QString autostartPath, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon in the tray.
    void Show();
    QString ToolTip() const { return toolTip_; }
    // What the icon shows, and its picture at one of the tray's sizes.
    TrayLook Look() const { return look_; }
    QImage IconImage(int size) const { return DrawTrayPicture(look_, size); }
    QMenu* Menu() const { return menu_; }
    QAction* AutostartAction() const { return autostart_; }
    // A message from the tray, where the desktop shows one.
    void ShowMessage(const QString& title, const QString& text);

private:
    void Refresh();
    void OnAutostartToggled(bool on);

    MainWindow& window_;
    QString autostartPath_;
    QSystemTrayIcon* icon_;
    QMenu* menu_;
    QAction* autostart_;
    QString toolTip_;
    TrayLook look_;
};

// The tool tip's lines: the title, the connection as the band says it (empty: none
// answers), the battery while a mouse answers, and what switching by application chose.
QString TrayToolTip(const QString& connection, const QString& battery, bool answering, const QString& switching);
// "Start with the session" toggled: the entry written or removed, the action's tick kept
// true to the file, and a failure said.
void ToggleAutostart(QAction* action, const QString& path, bool on);

// The autostart entry of the user's session: $XDG_CONFIG_HOME/autostart (or
// ~/.config/autostart), kestrova-config.desktop.
QString AutostartEntryPath();
// The Exec line's value that starts `program`, quoted and escaped as desktop entries
// require; empty when no entry can name the program (a line break in its path).
QString AutostartExec(const QString& program);
// Writes the entry that starts `program` (the service) with the session, or removes it;
// why it could not be written or removed, or empty.
QString SetAutostart(const QString& path, const QString& program, bool on);

}  // namespace kestrova
