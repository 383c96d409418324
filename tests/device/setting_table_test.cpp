// The setting table and the block's field table as the rest of the tool relies on them:
// every word a key offers is one it takes, numbers go to the nearest value a key takes,
// and no two fields of the block or of one write's payload share a byte.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "device/protocol/button_actions.h"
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

TEST(SettingTableTest, NumbersGoToTheNearestValueAKeyTakesOrAreRefusedWithIt) {
    struct Case {
        const char* key;
        std::uint64_t typed;
        unsigned nearest;
    };
    const Case cases[] = {
        {"cpi.1.x", 0, 50},        {"cpi.1.x", 74, 50},       {"cpi.1.x", 75, 100},
        {"cpi.1.x", 26024, 26000}, {"cpi.1.x", std::numeric_limits<std::uint64_t>::max(), 26000},
        {"filter.back", 0, 0},     {"filter.back", 30, 25},   {"cpi.1.x", 1250, 1250},   {"power-saving", 0, 1},
        {"power-saving", 121, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.typed));
        const SettingKey& key = *FindKey(c.key);
        EXPECT_EQ(NearestAllowed(key, c.typed), c.nearest);
        // The key itself, given the number as text (by kestrova-ctl, a backup, the bus),
        // takes it only as it is, and otherwise names the nearest and leaves the record.
        if (c.typed < 1000000) {
            SettingsRecord record;
            ResetSettingsToDefaults(record);
            const SettingsRecord before = record;
            const std::string wrong = key.set(record, std::to_string(c.typed), ConnectionKind::Wireless);
            if (c.typed == c.nearest) {
                EXPECT_EQ(wrong, "");
                EXPECT_EQ(key.number(record), c.nearest);
            } else {
                const std::string nearest = "; the nearest is " + std::to_string(c.nearest);
                EXPECT_EQ(wrong.substr(wrong.size() - std::min(wrong.size(), nearest.size())), nearest) << wrong;
                EXPECT_EQ(key.get(record), key.get(before));
            }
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

// A record set up through the keys, from the defaults.
SettingsRecord RecordWith(std::initializer_list<std::pair<const char*, const char*>> values) {
    SettingsRecord record;
    ResetSettingsToDefaults(record);
    for (const auto& [name, value] : values) {
        EXPECT_EQ(FindKey(name)->set(record, value, ConnectionKind::Wireless), "") << name;
    }
    return record;
}

// What a whole configuration says: every saved key with its value, as an export does.
KeyValues WholeConfiguration(const SettingsRecord& record) {
    KeyValues values;
    for (const SettingKey& key : SettingKeys()) {
        if (key.saved) {
            values.emplace_back(&key, key.get(record));
        }
    }
    return values;
}

TEST(SettingValuesTest, AWholeConfigurationWithSpdtModesIsTakenInAnyOrderOverAnySettings) {
    const SettingsRecord saved = RecordWith({{"filter.left", "5"}, {"spdt.right", "speed"}, {"filter.middle", "12"}});
    const SettingsRecord mice[] = {
        RecordWith({}),
        saved,
        RecordWith({{"spdt.right", "safe"}, {"spdt.left", "speed"}}),
        RecordWith({{"spdt.left", "safe"}, {"filter.right", "20"}, {"left-handed", "on"}}),
    };
    KeyValues values = WholeConfiguration(saved);
    KeyValues reversed(values.rbegin(), values.rend());
    for (const KeyValues* order : {&values, &reversed}) {
        for (const SettingsRecord& mouse : mice) {
            SettingsRecord record = mouse;
            const SetProblem wrong = SetValues(record, *order, ConnectionKind::Wireless, SetScope::WholeConfiguration);
            ASSERT_EQ(wrong.key, nullptr) << wrong.key->name << " " << wrong.text;
            for (const SettingKey& key : SettingKeys()) {
                EXPECT_EQ(key.get(record), key.get(saved)) << key.name;
            }
            EXPECT_EQ(record.buttons[1].clickFilter, 0xF1);
        }
    }
}

TEST(SettingValuesTest, OnlyASetOfAFilterItsModeHidesIsRefused) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> set;
        const char* refused;  // the key refused, or null
        const char* filter;   // filter.right after the set
        const char* mode;     // spdt.right after the set
    };
    const Case cases[] = {
        {{{"filter.right", "5"}}, "filter.right", "8", "speed"},
        {{{"filter.right", "5"}, {"spdt.right", "off"}}, nullptr, "5", "off"},
        {{{"spdt.right", "off"}, {"filter.right", "5"}}, nullptr, "5", "off"},
        {{{"filter.right", "5"}, {"spdt.right", "safe"}}, "filter.right", "8", "speed"},
        {{{"spdt.right", "safe"}}, nullptr, "8", "safe"},
        {{{"spdt.right", "fast"}, {"filter.right", "5"}}, "spdt.right", "8", "speed"},
    };
    for (const Case& c : cases) {
        SettingsRecord record = RecordWith({{"spdt.right", "speed"}});
        KeyValues values;
        for (const auto& [name, value] : c.set) {
            values.emplace_back(FindKey(name), value);
        }
        const SetProblem wrong = SetValues(record, values, ConnectionKind::Wireless, SetScope::Keys);
        SCOPED_TRACE(c.set.front().first + std::string("=") + c.set.front().second);
        EXPECT_EQ(wrong.key != nullptr ? wrong.key->name : "", c.refused != nullptr ? c.refused : "");
        EXPECT_EQ(FindKey("filter.right")->get(record), c.filter);
        EXPECT_EQ(FindKey("spdt.right")->get(record), c.mode);
    }
    // A whole configuration's filter under a mode it leaves on is still checked.
    SettingsRecord record = RecordWith({{"spdt.right", "speed"}});
    const SetProblem wrong = SetValues(record, {{FindKey("filter.right"), "many"}}, ConnectionKind::Wireless,
                                       SetScope::WholeConfiguration);
    EXPECT_EQ(wrong.key, FindKey("filter.right"));
}

TEST(SettingValuesTest, AnOverlongValueIsRefusedUnread) {
    std::string manyModifiers;
    for (int i = 0; i < 13000; ++i) {
        manyModifiers += "CTRL+";
    }
    manyModifiers += "A";
    for (const SettingKey& key : SettingKeys()) {
        SettingsRecord record;
        ResetSettingsToDefaults(record);
        const SettingsRecord before = record;
        EXPECT_NE(key.set(record, manyModifiers, ConnectionKind::Wireless).find("no value is longer than 64"),
                  std::string::npos)
            << key.name;
        EXPECT_EQ(record.buttons[4].actionType, before.buttons[4].actionType);
    }
    ButtonBinding binding{};
    EXPECT_NE(ParseAction(std::string(1 << 20, 'x'), binding), "");
    // The longest an action is in words is well within the bound.
    ASSERT_EQ(ParseAction("Shift+CTRL+Win+Alt+UP ARROW", binding), "");
    EXPECT_EQ(binding.actionCode, modifier::kCtrl | modifier::kShift | modifier::kAlt | modifier::kWin);
}

}  // namespace
}  // namespace kestrova::testing
