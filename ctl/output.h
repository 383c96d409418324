// What kestrova-ctl prints: its exit statuses, the lines of settings and status (as text
// or JSON), and its errors, with the progress line taken away before any of them.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "device/bus/bus_service.h"
#include "device/session/client_commands.h"

namespace kestrova {
struct SettingKey;
struct SettingsRecord;
}  // namespace kestrova

namespace kestrova::ctl {

class Progress;

enum Exit { kDone = kClientDone, kUsage = kClientUsage, kNoDevice = kClientNoDevice, kNotTaken = kClientNotTaken };
constexpr int kNotPaired = kClientNotPaired;

// The progress line of the command running, if any (null when none).
void ShowProgressOn(Progress* progress);
// Standard output, with the progress line cleared first.
std::ostream& Out();
// Says "kestrova-ctl: <message>" on stderr and returns `status`.
int Fail(int status, const std::string& message);
// Where the settings a change replaced were kept: the name profile load takes to undo
// it, on stdout; why nothing could be kept, on stderr.
void PrintKept(const std::string& kept, const std::string& problem);

void PrintLines(const std::vector<std::pair<std::string, std::string>>& lines, bool json);
// How status prints for a status bar: the status lines on one line ("key = value; ..."),
// one JSON object with the same keys every time (the battery a number, charging apart,
// null for what is not known), waybar's JSON (text, alt, tooltip, class, percentage), or
// the short text alone ("85%", "asleep", "absent") for i3blocks and polybar.
enum class StatusFormat { Lines, Json, Waybar, Plain };
// The status as `format` prints it, on one line: from the status lines and the owner's
// properties (which carry the battery as a number).
std::string StatusLine(const TextLines& lines, const BusProperties& properties, StatusFormat format);
// Prints StatusLine and flushes it: a status bar reads it at once.
void PrintFollowedStatus(const TextLines& lines, const BusProperties& properties, StatusFormat format);
void PrintSettings(const SettingsRecord& record, const std::vector<const SettingKey*>& keys, bool json);
// The keys a write changed, "key = now (was before)", then what failed or is to be
// told beside; the write's exit status.
int PrintWriteReport(const WriteReport& report);
// Every key with the values it takes.
void PrintKeys();

}  // namespace kestrova::ctl
