// The setting table and the block's field table as the rest of the tool relies on them:
// every word a key offers is one it takes, numbers go to the nearest value a key takes,
// and no two fields of the block or of one write's payload share a byte.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "device/protocol/setting_table.h"
#include "device/protocol/settings.h"

namespace kestrova::testing {
namespace {

TEST(SettingTableTest, EveryWordAKeyOffersIsTakenAndReadBack) {
    for (const SettingKey& key : SettingKeys()) {
        for (const std::string& word : key.choices) {
            if (word == "fixed:" || (key.kind == KeyKind::Timer && word == "off")) {
                continue;  // a fixed CPI needs its numbers; a timer's off is read below
            }
            SCOPED_TRACE(key.name + "=" + word);
            SettingsRecord record;
            ResetSettingsToDefaults(record);
            // An SPDT mode would refuse the filter; the filters are read from the defaults.
            ASSERT_EQ(key.set(record, word, ConnectionKind::Wireless), "");
            EXPECT_EQ(key.get(record), word);
        }
        if (key.kind == KeyKind::Number || key.kind == KeyKind::Timer) {
            EXPECT_TRUE(key.number) << key.name;
        }
    }
}

TEST(SettingTableTest, ATimerOffKeepsItsMinutes) {
    const SettingKey& timer = *FindKey("deep-sleep");
    SettingsRecord record;
    ResetSettingsToDefaults(record);
    ASSERT_EQ(timer.set(record, "42", ConnectionKind::Wireless), "");
    ASSERT_EQ(timer.set(record, "off", ConnectionKind::Wireless), "");
    EXPECT_EQ(timer.get(record), "off");
    EXPECT_EQ(timer.number(record), 42u);
}

TEST(SettingTableTest, NumbersGoToTheNearestValueAKeyTakes) {
    struct Case {
        const char* key;
        std::uint64_t typed;
        unsigned nearest;
    };
    const Case cases[] = {
        {"cpi.1.x", 0, 50},        {"cpi.1.x", 74, 50},       {"cpi.1.x", 75, 100},
        {"cpi.1.x", 26024, 26000}, {"cpi.1.x", std::numeric_limits<std::uint64_t>::max(), 26000},
        {"filter.back", 0, 0},     {"filter.back", 30, 25},   {"power-saving", 0, 1},
        {"power-saving", 121, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.typed));
        const SettingKey& key = *FindKey(c.key);
        EXPECT_EQ(NearestAllowed(key, c.typed), c.nearest);
        // The key itself stores the same value for the number typed.
        if (c.typed < 1000000) {
            SettingsRecord record;
            ResetSettingsToDefaults(record);
            ASSERT_EQ(key.set(record, std::to_string(c.typed), ConnectionKind::Wireless), "");
            EXPECT_EQ(key.number(record), c.nearest);
        }
    }
}

TEST(BlockFieldsTest, NoTwoFieldsShareAByteOfTheBlockOrOfAPayload) {
    const std::size_t payloadLength[kBlockWriteCount] = {kSensorPayloadLength, kAdvancedPayloadLength,
                                                        kButtonPayloadLength};
    std::map<std::size_t, const char*> block;
    std::map<std::size_t, const char*> payloads[kBlockWriteCount];
    for (const BlockField& field : BlockFields()) {
        const char* name = field.name != nullptr ? field.name : field.part;
        for (std::size_t byte = 0; byte < field.width; ++byte) {
            EXPECT_TRUE(block.emplace(field.offset + byte, name).second) << name << " at " << field.offset + byte;
            EXPECT_LT(field.offset + byte, kSettingsImageLength) << name;
            for (std::size_t write = 0; write < kBlockWriteCount; ++write) {
                const int at = field.payloadOffset[write];
                if (at == kNotCarried) {
                    continue;
                }
                const auto place = static_cast<std::size_t>(at) + byte;
                EXPECT_LT(place, payloadLength[write]) << name;
                EXPECT_TRUE(payloads[write].emplace(place, name).second) << name << " in write " << write;
            }
        }
    }
}

}  // namespace
}  // namespace kestrova::testing
