// The events script: every kind of line, the errors that name their line, and playing
// events on the simulated devices.
#include "device/commands.h"
#include "device/sim/event_script.h"
#include "device/transport.h"
#include "fixture.h"

namespace kestrova::testing {
namespace {

using sim::ScriptEvent;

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
        "800 report 01 b4 5 00 00 00 00 FF\n");
    ASSERT_EQ(script.error, "");
    ASSERT_EQ(script.events.size(), 8u);
    EXPECT_EQ(script.events[0].kind, ScriptEvent::Kind::Plug);
    EXPECT_EQ(script.events[0].device, sim::Device::Dongle);
    EXPECT_EQ(script.events[1].atMs, 150u);
    EXPECT_EQ(script.events[1].device, sim::Device::Mouse);
    EXPECT_EQ(script.events[5].kind, ScriptEvent::Kind::HoldButtons);
    EXPECT_EQ(script.events[6].level, 100);
    EXPECT_EQ(script.events[7].report, (std::array<std::uint8_t, 8>{1, 0xB4, 5, 0, 0, 0, 0, 0xFF}));
}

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
    };
    for (const auto& c : cases) {
        const sim::EventScript script = sim::ParseEventScript(c.text);
        EXPECT_EQ(script.error, c.error) << c.text;
        EXPECT_TRUE(script.events.empty());
    }
}

class EventPlayTest : public DeviceTest {};

TEST_F(EventPlayTest, EventsActOnTheSimulatedDevices) {
    const sim::EventScript script = sim::ParseEventScript("0 plug dongle\n1 sleep\n2 battery 33\n");
    ASSERT_EQ(script.error, "");
    for (const ScriptEvent& event : script.events) {
        sim::PlayEvent(sim, event);
    }
    ASSERT_TRUE(OpenDevice(kVendorId, kDongleProductId));
    EXPECT_EQ(LinkCheck(), status::kMouseAsleep);
    sim::PlayEvent(sim, sim::ParseEventScript("3 wake\n").events.at(0));
    std::uint8_t level = 0;
    ASSERT_EQ(ReadBattery(350, level), 1);
    EXPECT_EQ(level, 33);
}

}  // namespace
}  // namespace kestrova::testing
