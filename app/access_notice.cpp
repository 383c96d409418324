// The notice for a mouse or dongle this user may not open, fitted to where the udev
// rule is installed on this machine.
#include <QFileInfo>

#include "main_window.h"
#include "device/files/udev_rule.h"
#include "dialog/translate.h"

namespace kestrova {

namespace {

// With the commands every program of the tool gives (they apply the rule to the devices
// plugged in already).
const char* const kAccessNoticeInstall = "The %1 is plugged in, but this user may not open it. Install the udev rule: %2";
// The rule is there, but the device was plugged in (or the user logged in) before it.
const char* const kAccessNoticeReplug =
    "The %1 is plugged in, but this user may not open it. The udev rule %2 is installed in %3: "
    "unplug the %1 and plug it in again, or log in again.";

}  // namespace

QString MainWindow::AccessNotice(const char* device) const {
    const std::string rule = environment_.installedUdevRule ? environment_.installedUdevRule() : std::string();
    if (rule.empty()) {
        return dialog::Tr(kAccessNoticeInstall).arg(dialog::Tr(device), QString::fromLatin1(kUdevRuleInstallCommands));
    }
    const QFileInfo file(QString::fromStdString(rule));
    return dialog::Tr(kAccessNoticeReplug).arg(dialog::Tr(device), file.fileName(), file.path());
}

}  // namespace kestrova
