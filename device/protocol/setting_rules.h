// The rules of the settings that the window's pages and kestrova-ctl both follow, each
// written once: report-rate codes, click filters and SPDT modes, which button entry a
// filter or a row belongs to, the left-handed exchange, and the battery text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/protocol/settings.h"

namespace kestrova::rules {

// Report rates, in the order the window lists them.
inline constexpr std::array<std::uint8_t, 3> kReportRateCodes = {0x08, 0x04, 0x02};
inline constexpr std::array<int, 3> kReportRatesHz = {1000, 2000, 4000};
// The list entry of a stored code; a code the mouse should not hold shows as 4000 Hz.
int ReportRateEntry(std::uint8_t code);
std::uint8_t ReportRateCode(int entry);
// The cable's only rate: the stored rate is the wireless link's.
inline constexpr std::uint8_t kWiredReportRateCode = 0x08;

// Click filters: 0 to 25 ms; a stored value the page cannot show is shown as 8.
inline constexpr std::uint8_t kLargestFilter = 25;
inline constexpr std::uint8_t kShownForOddFilter = 8;
std::uint8_t ClampFilter(std::uint32_t value);
// The SPDT modes of the left and right buttons, kept in their filter byte.
inline constexpr std::uint8_t kSpdtSpeedMode = 0xF1;
inline constexpr std::uint8_t kSpdtSafeMode = 0xF0;
bool IsSpdtMode(std::uint8_t filter);

// Entries of the button table.
inline constexpr std::size_t kLeftButtonEntry = 0;
inline constexpr std::size_t kRightButtonEntry = 1;
inline constexpr std::size_t kCpiButtonEntry = 5;
// The filters in the window's order, with the button entry each belongs to.
inline constexpr std::size_t kFilterCount = 5;
inline constexpr std::array<std::size_t, kFilterCount> kFilterEntries = {0, 1, 2, 4, 3};
inline constexpr std::array<const char*, kFilterCount> kFilterNames = {"left", "right", "middle", "forward", "back"};
// The filters that have an SPDT mode: the first two.
inline constexpr std::size_t kSpdtFilterCount = 2;

// The right button gives the left click: the mouse is set up for the left hand.
bool IsLeftHanded(const SettingsRecord& record);
// Switches hands as the window's check box does: the first row's action moves to the
// entry it now edits, the other gives the left click, and going left-handed exchanges
// the two filters.
void SetLeftHanded(SettingsRecord& record, bool leftHanded);

// The battery level as the status band shows it: on the cable the mouse charges until
// it is full ("Charging"), otherwise the level, at most 100, as "85%".
std::string BatteryText(std::uint8_t level, bool wired);

}  // namespace kestrova::rules
