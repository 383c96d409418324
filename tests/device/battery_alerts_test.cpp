#include <gtest/gtest.h>

#include <vector>

#include "device/session/battery_alerts.h"

namespace kestrova::testing {
namespace {

struct BatteryReport {
    int level;
    bool wired;
    int told;  // the mark told for it, 0 for none
};

struct AlertCase {
    const char* name;
    std::vector<BatteryReport> reports;
};

class LowBatteryAlertsTest : public ::testing::TestWithParam<AlertCase> {};

TEST_P(LowBatteryAlertsTest, TellsEachMarkOnceUntilCharged) {
    LowBatteryAlerts alerts;
    int index = 0;
    for (const BatteryReport& report : GetParam().reports) {
        EXPECT_EQ(alerts.OnLevel(report.level, report.wired), report.told) << "report " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, LowBatteryAlertsTest,
    ::testing::Values(
        AlertCase{"FallingSlowly", {{40, false, 0}, {16, false, 0}, {15, false, 15}, {14, false, 0}, {9, false, 0},
                                    {5, false, 5}, {4, false, 0}, {1, false, 0}}},
        AlertCase{"FoundAlreadyEmpty", {{3, false, 5}, {12, false, 0}, {2, false, 0}}},
        // The level wavers about the mark: no second warning.
        AlertCase{"Wavering", {{15, false, 15}, {17, false, 0}, {15, false, 0}, {20, false, 0}, {14, false, 0}}},
        // Charged on the cable, then back to low: both marks again.
        AlertCase{"ChargedOnTheCable", {{10, false, 15}, {5, false, 5}, {5, true, 0}, {12, false, 15}, {5, false, 5}}},
        // Reporting well above the first mark means it was charged elsewhere.
        AlertCase{"ChargedElsewhere", {{14, false, 15}, {26, false, 0}, {15, false, 15}}},
        AlertCase{"NearlyChargedIsNotCharged", {{14, false, 15}, {25, false, 0}, {15, false, 0}}}),
    [](const ::testing::TestParamInfo<AlertCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova::testing
