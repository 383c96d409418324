// The events script: every kind of line, the errors that name their line, and playing
// events on the simulated devices.
#include <cerrno>

#include "device/link/commands.h"
#include "device/sim/event_script.h"
#include "device/link/transport.h"
#include "fixture.h"

namespace kestrova::testing {
namespace {

using sim::ScriptEvent;

// Fifteen lines give thirteen events: the comment and the blank line give none, so an event's
// index is its line number less three. The battery line is the ninth, for example, and is checked
// as events[6].
TEST(EventScriptTest, ReadsEveryKindOfLine) {
    const sim::EventScript script = sim::ParseEventScript(
        "# a comment\n"
        "\n"
        "0 plug dongle\n"
        "  150 unplug wired\n"
        "300 sleep\n"
        "400 wake\n"
        "500 move\n"
        "600 hold-buttons\n"
        "700 battery 100\n"
        "800 report 01 b4 5 00 00 00 00 FF\n"
        "900 fail 2 EPIPE\n"
        "910 busy 3\n"
        "920 short 17\n"
        "930 reject 5\n"
        "940 unplug-during\n");
    ASSERT_EQ(script.error, "");
    // The size is asserted, not just expected, because the checks below index as far as 12 and
    // would read past the end of a shorter list.
    ASSERT_EQ(script.events.size(), 13u);
    EXPECT_EQ(script.events[8].kind, ScriptEvent::Kind::Fail);
    EXPECT_EQ(script.events[8].count, 2);
    EXPECT_EQ(script.events[8].error, EPIPE);
    // Kinds share fields: the 17 of "short" goes to count, as the 2 of "fail" does, while the
    // status of "reject" goes to level, which also holds the battery's 100.
    EXPECT_EQ(script.events[10].count, 17);
    EXPECT_EQ(script.events[11].level, 5);
    EXPECT_EQ(script.events[12].kind, ScriptEvent::Kind::UnplugDuring);
    EXPECT_EQ(script.events[0].kind, ScriptEvent::Kind::Plug);
    EXPECT_EQ(script.events[0].device, sim::Device::Dongle);
    EXPECT_EQ(script.events[1].atMs, 150u);
    EXPECT_EQ(script.events[1].device, sim::Device::Mouse);
    EXPECT_EQ(script.events[5].kind, ScriptEvent::Kind::HoldButtons);
    EXPECT_EQ(script.events[6].level, 100);
    // Hex bytes may have one digit or two, in either case: "5" is read as 0x05 and "FF" as 0xFF.
    EXPECT_EQ(script.events[7].report, (std::array<std::uint8_t, 8>{1, 0xB4, 5, 0, 0, 0, 0, 0xFF}));
}

// Lines are counted from 1, and where a word is wrong the message quotes it. The first text has a
// good line before the wrong one, so it shows both that the count moves on and that the event
// already read is dropped.
TEST(EventScriptTest, AWrongLineIsNamedWithWhatIsWrong) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 move\nsoon move\n", "line 2: \"soon\" is not a time in milliseconds"},
        {"-5 move\n", "line 1: \"-5\" is not a time in milliseconds"},
        {"10 jump\n", "line 1: \"jump\" is not an event"},
        {"10\n", "line 1: an event is missing after the time"},
        {"10 plug mouse\n", "line 1: \"mouse\" is neither \"wired\" nor \"dongle\""},
        {"10 plug\n", "line 1: \"plug\" takes 1 argument, not 0"},
        {"10 move now\n", "line 1: \"move\" takes 0 arguments, not 1"},
        {"10 battery 101\n", "line 1: the battery level \"101\" is not a number from 0 to 100"},
        {"10 report 01 b4\n", "line 1: \"report\" takes 8 arguments, not 2"},
        {"10 report 01 b4 zz 0 0 0 0 0\n", "line 1: \"zz\" is not a byte in hex"},
        {"10 report 01 b4 100 0 0 0 0 0\n", "line 1: \"100\" is not a byte in hex"},
        {"10 fail 1 EWHAT\n", "line 1: \"EWHAT\" is not an error name such as EIO"},
        {"10 fail 0 EIO\n", "line 1: \"0\" is not a number of transfers"},
        {"10 reject 300\n", "line 1: the status \"300\" is not a number from 0 to 255"},
        {"10 short\n", "line 1: \"short\" takes 1 argument, not 0"},
    };
    for (const auto& c : cases) {
        const sim::EventScript script = sim::ParseEventScript(c.text);
        EXPECT_EQ(script.error, c.error) << c.text;
        EXPECT_TRUE(script.events.empty());
    }
}

// One event asked for over the bus: a script's line without its time, and nothing more.
TEST(EventScriptTest, OneEventToPlayAtOnce) {
    const struct {
        const char* event;
        const char* error;
    } cases[] = {
        {"unplug wired", ""},
        {"  battery 42", ""},
        {"battery 420", "the battery level \"420\" is not a number from 0 to 100"},
        {"jump", "\"jump\" is not an event"},
        {"", "no event"},
        {"# only a comment", "no event"},
        {"plug wired\n0 sleep", "one event, on one line"},
        {"move\r", "one event, on one line"},
    };
    for (const auto& c : cases) {
        const sim::EventScript one = sim::ParseOneEvent(c.event);
        EXPECT_EQ(one.error, c.error) << c.event;
        EXPECT_EQ(one.events.size(), one.error.empty() ? 1U : 0U) << c.event;
    }
    EXPECT_EQ(sim::ParseOneEvent("battery 42").events.at(0).level, 42);
    // The 201 letters hold no line break, so it is their length that is refused, and before the
    // word is looked up: otherwise the message would say that it is not an event.
    EXPECT_EQ(sim::ParseOneEvent(std::string(201, 'm')).error, "one event, on one line");
}

// Gives these tests a suite name of their own, because GoogleTest does not allow TEST and TEST_F
// under one name.
class EventPlayTest : public DeviceTest {};

TEST_F(EventPlayTest, EventsActOnTheSimulatedDevices) {
    const sim::EventScript script = sim::ParseEventScript("0 plug dongle\n1 sleep\n2 battery 33\n");
    ASSERT_EQ(script.error, "");
    // Events are handed over in order, without waiting for their times.
    for (const ScriptEvent& event : script.events) {
        sim::PlayEvent(sim, event);
    }
    ASSERT_TRUE(session.link.Open(kVendorId, kDongleProductId));
    EXPECT_EQ(LinkCheck(session.link), status::kMouseAsleep);
    // The 33 was set while the mouse slept; reading it after the wake shows that the level
    // outlasts the sleep.
    sim::PlayEvent(sim, sim::ParseEventScript("3 wake\n").events.at(0));
    std::uint8_t level = 0;
    ASSERT_EQ(ReadBattery(session.link, 350, level), 1);
    EXPECT_EQ(level, 33);
}

TEST_F(EventPlayTest, FaultsActOnTheNextTransfersOfTheDeviceInUse) {
    sim.Plug(sim::Device::Mouse);
    ASSERT_TRUE(session.link.Open(kVendorId, kMouseProductId));
    const auto play = [&](const char* line) { sim::PlayEvent(sim, sim::ParseEventScript(line).events.at(0)); };

    play("0 reject 5\n");  // refused, and not carried out
    // Copied after the fault is set and before the write, so that equality below shows the refused
    // write left the mouse's block alone.
    const sim::Block before = sim.MouseBlock();
    AdvancedPayload payload = EncodeAdvancedPayload(session.workingSettings);
    payload[0] = 1;
    EXPECT_EQ(WriteAdvancedSettings(session.link, payload, 500), 5);
    EXPECT_EQ(sim.MouseBlock(), before);

    play("0 short 17\n");
    EXPECT_EQ(ReadBlock(110), 2);

    play("0 fail 1 EPIPE\n");  // a stalled request, retried once
    DeviceInfoData info{};
    EXPECT_EQ(ReadDeviceInfo(session.link, 150, info), 1);

    std::vector<HotplugEvent> announced;
    sim.SetHandler([&](const HotplugEvent& event) { announced.push_back(event); });
    play("0 unplug-during\n");
    EXPECT_EQ(ReadDeviceInfo(session.link, 150, info), 0);  // the request went out, the answer never came
    EXPECT_TRUE(announced.empty());           // the removal comes after the exchange
    // Announcements wait in the simulated device until Dispatch hands them to the handler.
    sim.Dispatch();
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_EQ(announced[0].kind, HotplugEvent::Kind::Removal);
}

}  // namespace
}  // namespace kestrova::testing
