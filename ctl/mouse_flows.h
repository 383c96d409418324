// kestrova-ctl's exchanges with the mouse, one by one on the session: connecting (the
// cable, else the dongle and the mouse behind it), reading the configuration, the status,
// pairing, and writing what differs with a report of what changed. Each returns an exit
// status (output.h), having said what went wrong.
#pragma once

#include <functional>
#include <string>

#include "device/device_session.h"

namespace kestrova::ctl {

// Names a plugged mouse or dongle that this user may not open, with the way to the udev
// rule (`installedRule`: where it is installed, or empty); empty when there is none.
std::string AccessProblem(const DeviceSession& session, const std::string& installedRule,
                          std::string* device = nullptr);
// Connects to the mouse, wired or through the dongle; an exit status and message when
// there is none to talk to.
int Connect(DeviceSession& session, const std::string& installedRule, std::string& problem);
int ReadSettings(DeviceSession& session, std::string& problem);
// Writes what differs, then tells what changed, or which write was not taken.
int WriteAndReport(DeviceSession& session, const SettingsRecord& wanted);
// Puts the dongle into pairing mode and waits for a mouse; `during` runs at each poll
// with the milliseconds waited.
int Pair(DeviceSession& session, unsigned timeoutSeconds, const std::function<void(unsigned)>& during);
// What the window's status band shows; 0 when a mouse answers, 2 when none does.
int Status(DeviceSession& session, const std::string& installedRule, bool json);

}  // namespace kestrova::ctl
