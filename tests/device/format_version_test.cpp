// Firmware version texts.
#include <gtest/gtest.h>

#include "device/protocol/format_version.h"

namespace kestrova::testing {
namespace {

// The hex digits are read as decimal up to the first letter, then divided by 100: 0x0250 gives
// 2.50, while 0x01A3 stops after 01 and gives 0.01.
TEST(FormatVersionTest, ShowsTheHexDigitsAsADecimalNumberOfHundredths) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x0103, "1.03"}, {0x0120, "1.20"}, {0x01A3, "0.01"}, {0x0000, "0.00"},
        {0x0250, "2.50"}, {0xFFFF, "0.00"}, {0x9999, "99.99"}, {0x1A00, "0.01"}};
    for (const auto& [version, text] : cases) {
        EXPECT_EQ(FormatVersion(version), text) << version;
    }
}

}  // namespace
}  // namespace kestrova::testing
