// The window's flows and their outcomes as they cross the bus: whatever the encoder
// writes comes back whole, and anything cut short, lengthened or of another version is
// refused whole rather than read in part.
#include <gtest/gtest.h>

#include "device/session/window_flows.h"

namespace kestrova {
namespace {

// Round-trips window flows and outcomes through their encoders and decoders, then damages the
// encoded bytes to see them refused. SomeOutcome supplies a well-filled sample with values chosen
// to show up lost or narrowed fields. The first test compares the decoded fields with that sample.
// The second cuts the bytes at each length and overwrites single bytes at fixed offsets, so it
// depends on the layout and on the sample holding exactly three changes.
WindowOutcome SomeOutcome() {
    WindowOutcome outcome;
    outcome.changes = {{ViewChange::Kind::EnableDeviceControls, 0, true},
                       {ViewChange::Kind::ShowReportedRate, 4, true},
                       {ViewChange::Kind::LoadSettingsPages}};
    outcome.state.openDevice = ConnectionKind::Wireless;
    outcome.state.mouseConnection = ConnectionKind::None;
    outcome.state.openProduct = 0x1234;
    outcome.state.batteryLevel = 85;
    // More than 16 bits can hold: a counter narrowed on the way would come back as 70000 - 65536 =
    // 4464.
    outcome.state.batteryReports = 70000;
    outcome.state.mouseFirmware = 0x0105;
    outcome.state.deviceSettings.cpiLevels[3] = {1, 26000, 50};
    outcome.state.workingSettings.buttons[7] = {3, 4, 0xBEEF, 0x0102, 1};
    outcome.state.workingSettings.reservedBlock[19] = 0xAA;
    outcome.startedWith.liftOffDistance = 2;
    outcome.kept = "Before Factory Reset (2)";
    outcome.keptProblem = "the folder is full";
    outcome.done = true;
    return outcome;
}

TEST(WindowFlowsTest, FlowsAndOutcomesComeBackWhole) {
    WindowFlow flow{WindowFlow::Kind::Apply, SomeOutcome().state.workingSettings, "Before loading \"Game\""};
    const std::optional<WindowFlow> flowBack = DecodeWindowFlow(EncodeWindowFlow(flow));
    ASSERT_TRUE(flowBack);
    EXPECT_EQ(flowBack->kind, flow.kind);
    EXPECT_FALSE(SettingsDiffer(flowBack->wanted, flow.wanted));
    EXPECT_EQ(flowBack->keepAs, flow.keepAs);

    const WindowOutcome outcome = SomeOutcome();
    const std::optional<WindowOutcome> back = DecodeWindowOutcome(EncodeWindowOutcome(outcome));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->changes, outcome.changes);
    EXPECT_EQ(back->state.Connection(), ConnectionKind::Wireless);
    EXPECT_FALSE(back->state.MouseAnswers());
    EXPECT_EQ(back->state.openProduct, 0x1234);
    EXPECT_EQ(back->state.batteryLevel, std::optional<std::uint8_t>(85));
    EXPECT_EQ(back->state.batteryReports, 70000u);
    EXPECT_EQ(back->state.mouseFirmware, std::optional<std::uint16_t>(0x0105));
    // SomeOutcome never sets this one, so an absent value must come back absent and not as zero.
    EXPECT_EQ(back->state.dongleFirmware, std::nullopt);
    EXPECT_FALSE(SettingsDiffer(back->state.deviceSettings, outcome.state.deviceSettings));
    EXPECT_FALSE(SettingsDiffer(back->state.workingSettings, outcome.state.workingSettings));
    // Compared directly, so that the check doesn't depend on SettingsDiffer looking at the
    // reserved bytes.
    EXPECT_EQ(back->state.workingSettings.reservedBlock[19], 0xAA);
    EXPECT_EQ(back->startedWith.liftOffDistance, 2);
    EXPECT_EQ(back->kept, outcome.kept);
    EXPECT_EQ(back->keptProblem, outcome.keptProblem);
    EXPECT_TRUE(back->done);
}

TEST(WindowFlowsTest, AnythingNotWholeIsRefused) {
    const std::vector<std::uint8_t> flow = EncodeWindowFlow({WindowFlow::Kind::Pair, {}, "x"});
    const std::vector<std::uint8_t> outcome = EncodeWindowOutcome(SomeOutcome());
    // Runs from no bytes at all up to one byte short of the whole; the length is printed to show
    // which cut was wrongly accepted.
    for (std::size_t length = 0; length < flow.size(); ++length) {
        EXPECT_FALSE(DecodeWindowFlow({flow.begin(), flow.begin() + static_cast<std::ptrdiff_t>(length)})) << length;
    }
    for (std::size_t length = 0; length < outcome.size(); ++length) {
        EXPECT_FALSE(DecodeWindowOutcome({outcome.begin(), outcome.begin() + static_cast<std::ptrdiff_t>(length)}))
            << length;
    }
    // Takes the bytes by value, so each check damages a fresh copy. at() throws if an offset lies
    // past the end, where plain indexing would write outside the vector.
    const auto changed = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
        bytes.at(at) = value;
        return bytes;
    };
    std::vector<std::uint8_t> longer = outcome;
    longer.push_back(0);
    // All the fields are intact here, so the decoder has to notice the byte left over after the
    // last one.
    EXPECT_FALSE(DecodeWindowOutcome(longer));
    EXPECT_FALSE(DecodeWindowOutcome(changed(outcome, 0, 2)));     // another version
    EXPECT_FALSE(DecodeWindowOutcome(changed(outcome, 3, 0x7F)));  // no such change
    // The count of changes starts at byte 1. Raising it makes the decoder expect entries that the
    // data doesn't hold.
    EXPECT_FALSE(DecodeWindowOutcome(changed(outcome, 1, 0xFF)));  // more changes than sent
    EXPECT_FALSE(DecodeWindowFlow(changed(flow, 1, 9)));            // no such flow
    // The state's first byte: a device that is none of the three.
    EXPECT_FALSE(DecodeWindowOutcome(changed(outcome, 3 + 3 * 6, 0x33)));
}

}  // namespace
}  // namespace kestrova
