// What kestrova-ctl prints: its exit statuses, the lines of settings and status (as text
// or JSON), and its errors, with the progress line taken away before any of them.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {
struct SettingKey;
struct SettingsRecord;
}  // namespace kestrova

namespace kestrova::ctl {

class Progress;

enum Exit { kDone = 0, kUsage = 1, kNoDevice = 2, kNotTaken = 3 };
// pair: the dongle was in pairing mode, but no mouse made itself known in time.
constexpr int kNotPaired = 1;

// The progress line of the command running, if any (null when none).
void ShowProgressOn(Progress* progress);
// Standard output, with the progress line cleared first.
std::ostream& Out();
// Says "kestrova-ctl: <message>" on stderr and returns `status`.
int Fail(int status, const std::string& message);

void PrintLines(const std::vector<std::pair<std::string, std::string>>& lines, bool json);
void PrintSettings(const SettingsRecord& record, const std::vector<const SettingKey*>& keys, bool json);
// Every key with the values it takes.
void PrintKeys();

}  // namespace kestrova::ctl
