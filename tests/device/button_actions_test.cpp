// The button action table through the 7-byte entry encoding and its captions, the
// caption rule's odd entries, and the key tables.
#include <gtest/gtest.h>

#include "device/protocol/button_actions.h"
#include "device/protocol/key_tables.h"
#include "device/protocol/settings.h"

namespace kestrova::testing {
namespace {

// Button bindings and key codes are checked in both directions, from the in-memory form to the
// stored one and back. The first test takes the actions of the table through encoding, a config
// block, decoding and captions, so a disagreement between any two of these steps shows up there.
// Hand-written entries then pin captions the table cannot reach, and the key tests follow a
// virtual key to its usage and back, including the codes that come back as a different key.
TEST(ButtonActionTest, EveryActionRoundTripsThroughItsEntryAndCaption) {
    for (const ButtonAction& action : kButtonActions) {
        SCOPED_TRACE(action.text);
        SettingsRecord record;
        ResetSettingsToDefaults(record);
        // A keyboard and a fixed CPI action carry values of their own.
        const std::uint16_t param1 = action.type == action::kFixedCpi ? 800 : action.type == action::kKeyboard ? 0x04 : action.param1;
        // The axes differ, 800 and 1600, so that swapped parameters would show in the bytes and in
        // the caption.
        const std::uint16_t param2 = action.type == action::kFixedCpi ? 1600 : action.param2;
        // For a keyboard action the code byte carries the modifier mask and param1 the key's
        // usage, so kCtrl with 0x04 must read CTRL+A.
        const std::uint8_t code = action.type == action::kKeyboard ? modifier::kCtrl : action.code;
        SetAction(record.buttons[2], action.type, code, param1, param2);
        record.buttons[2].clickFilter = 11;

        const ButtonPayload payload = EncodeButtonPayload(record);
        // Parameters are stored low byte first: 800 is 0x0320 and becomes 0x20, 0x03. The click
        // filter is the seventh byte.
        const std::uint8_t expected[7] = {action.type, code, static_cast<std::uint8_t>(param1 & 0xFF),
                                          static_cast<std::uint8_t>(param1 >> 8), static_cast<std::uint8_t>(param2 & 0xFF),
                                          static_cast<std::uint8_t>(param2 >> 8), 11};
        // Entries are seven bytes each, so button 2 starts at 2 * 7 = 14.
        EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), payload.begin() + 14));

        ConfigBlock block{};
        // The button entries start at byte 55 of the config block, which puts button 2 at 69.
        std::copy(payload.begin(), payload.end(), block.begin() + 55);
        SettingsRecord decoded;
        DecodeSettings(block, decoded);
        EXPECT_TRUE(SameAction(decoded.buttons[2], record.buttons[2]));
        EXPECT_EQ(decoded.buttons[2].clickFilter, 11);

        const std::optional<std::string> caption = ActionCaption(decoded.buttons[2]);
        ASSERT_TRUE(caption.has_value());
        if (action.type == action::kFixedCpi) {
            EXPECT_EQ(*caption, "X: 800, Y: 1600");
        } else if (action.type == action::kKeyboard) {
            EXPECT_EQ(*caption, "CTRL+A");
        } else {
            EXPECT_EQ(*caption, action.text);
            EXPECT_TRUE(TakenAsItStands(action));
        }
    }
}

TEST(ButtonActionTest, TheCaptionRuleForOddEntries) {
    struct Case {
        ButtonBinding binding;
        std::optional<std::string> caption;
    };
    // Each binding lists type, code, param1, param2 and click filter; nullopt means no caption can
    // be derived. Modifier bits add up: 0x05 is CTRL (0x01) plus Alt (0x04). Equal axes shorten to
    // one number, as in CPI: 800.
    const Case cases[] = {
        {{0x00, 0x20, 0, 0, 8}, std::nullopt},          // an unknown button bit
        {{0x05, 0x01, 0, 0, 8}, std::nullopt},          // an unknown kind
        {{0x09, 0xF2, 0, 0, 8}, std::nullopt},          // a CPI function other than the loop
        {{0xFF, 0x12, 0x3456, 0x789A, 8}, "DISABLE"},   // whatever the fields hold
        {{0x00, 0x02, 7, 9, 8}, "RIGHT CLICK"},         // parameters are not looked at
        {{0x18, 0x94, 0, 0, 8}, "EXPLORER"},
        {{0x0C, 0x00, 800, 800, 8}, "CPI: 800"},
        {{0x02, 0x0F, 0x04, 0, 8}, "Shift+CTRL+Win+Alt+A"},
        {{0x02, 0x05, 0x3E, 0, 8}, "CTRL+Alt+F5"},
        {{0x02, 0x01, 0x00, 0, 8}, "CTRL+"},            // a usage without a name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.value_or("(keeps its caption)"));
        EXPECT_EQ(ActionCaption(c.binding), c.caption);
    }
}

TEST(KeyTableTest, TheExamplesOfTheTables) {
    struct Case {
        std::uint16_t virtualKey;
        const char* name;
        std::uint16_t usage;
        const char* nameAfterReload;
    };
    // A key without a usage of its own is stored under its virtual key code, and reading it back
    // finds whichever key owns that usage: CLEAR, 0x0C, returns as I.
    const Case cases[] = {
        {0x74, "F5", 0x3E, "F5"},
        {0x60, "0", 0x62, "0"},            // keypad 0
        {0x30, "0", 0x27, "0"},            // main-row 0
        {0x7C, "F13", 0x7C, "F13"},        // stored as its own code
        {0x80, "F17", 0x80, "Volume Up "},  // 0x80 is also Volume Up's usage
        {0x0C, "CLEAR", 0x0C, "I"},        // 0x0C is also I's usage
        {0x13, "PAUSE", 0x48, "PAUSE"},
        {0x03, "", 0x48, "PAUSE"},
        {0xA6, "Browser Back", 0xA6, "Browser Back"},
        {0xA7, "Browser Forward", 0xA7, "Browser Forward"},
        {0x26, "UP ARROW ", 0x52, "UP ARROW "},
        {0xA5, "Right ALT", 0xE6, "Right ALT"},
        {0x5B, "Left Window", 0xE3, "Left Window"},
        {0x6B, "+", 0x57, "+"},
        {0xBB, "+", 0x2E, "+"},
        {0x5A, "Z", 0x1D, "Z"},
        {0x39, "9", 0x26, "9"},
        {0x69, "9", 0x61, "9"},
        {0x7B, "F12", 0x45, "F12"},
        {0xFF, "Fn", 0xFF, "Fn"},
        {0x0A, "", 0x0A, "G"},             // unnamed, and stored as G's usage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.virtualKey);
        EXPECT_EQ(VirtualKeyName(c.virtualKey), c.name);
        EXPECT_EQ(VirtualKeyToUsage(c.virtualKey), c.usage);
        EXPECT_EQ(VirtualKeyName(UsageToVirtualKey(c.usage)), c.nameAfterReload);
    }
    // A code above 0xFF has no name; it is not cut to its low byte 0x41, the A key. A usage the
    // table does not know comes back unchanged.
    EXPECT_EQ(VirtualKeyName(0x141), "");
    EXPECT_EQ(UsageToVirtualKey(0x1234), 0x1234);
}

TEST(KeyTableTest, EveryUsageTheTableProducesLeadsBackToANamedKey) {
    int named = 0;
    // The counter is wider than a byte because a std::uint8_t could never pass 0xFF and end the
    // loop.
    for (std::uint16_t key = 0; key <= 0xFF; ++key) {
        if (VirtualKeyName(key).empty()) {
            continue;
        }
        ++named;
        const std::uint16_t usage = VirtualKeyToUsage(key);
        // Codes stored unchanged are left out, as they may belong to another key's usage.
        if (usage != key) {
            EXPECT_FALSE(VirtualKeyName(UsageToVirtualKey(usage)).empty()) << key;
        }
    }
    // Pins the number of named keys, so adding or dropping a name means changing it here.
    EXPECT_EQ(named, 129);
}

}  // namespace
}  // namespace kestrova::testing
