// The simulated dongle's link, pairing and hotplug behaviour that the tool relies on.
#include "device/link/commands.h"
#include "device/link/transport.h"
#include "fixture.h"

namespace kestrova::testing {
namespace {

using sim::Device;

// Exercises the simulated mouse and dongle, both directly and through commands sent over
// session.link. A test sets any starting state on sim first, then plugs a device in, and then
// sends commands or looks at what the simulator raised or lists. The handler installed in SetUp
// appends hotplug events to the events member in order of arrival. The hotplug test reads that
// list straight after plugging, so events have to be delivered before Plug and Unplug return.
class SimulatorTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        sim.SetHandler([this](const HotplugEvent& event) { events.push_back(event); });
    }
    std::vector<HotplugEvent> events;
};

TEST_F(SimulatorTest, PluggingRaisesOneEventPerInterfaceWithKernelNames) {
    sim.Plug(Device::Mouse);
    sim.Plug(Device::Dongle);
    sim.Unplug(Device::Mouse);
    // One plug or unplug raises three events: 0 to 2 add the mouse, 3 to 5 add the dongle and 6 to
    // 8 remove the mouse, which makes 9. A removal repeats the name given at the plug and uses up
    // no number, so the second plug of the mouse takes 0007 to 0009.
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].name, "0003:5A17:4C32.0001");
    EXPECT_EQ(events[3].name, "0003:5A17:4C30.0004");
    EXPECT_EQ(events[6].kind, HotplugEvent::Kind::Removal);
    EXPECT_EQ(events[6].name, "0003:5A17:4C32.0001");
    sim.Plug(Device::Mouse);
    EXPECT_EQ(events.back().name, "0003:5A17:4C32.0009");  // the kernel numbers on
}

TEST_F(SimulatorTest, SleepingMouseAnswersOnlyAfterLinkRecover) {
    sim.SetMouseAsleep(true);
    sim.Plug(Device::Dongle);
    OpenAndClear(kDongleProductId);
    DeviceInfoData info{};
    EXPECT_EQ(ReadDongleInfo(session.link, info), 1);  // the dongle itself always answers
    EXPECT_EQ(LinkCheck(session.link), status::kMouseAsleep);
    EXPECT_NE(ReadDeviceInfo(session.link, 350, info), 1);
    EXPECT_EQ(LinkRecover(session.link), 1);
    EXPECT_EQ(LinkCheck(session.link), 1);
    EXPECT_EQ(ReadDeviceInfo(session.link, 350, info), 3);  // still coming up: busy through both polls
    EXPECT_EQ(ReadDeviceInfo(session.link, 350, info), 1);
}

TEST_F(SimulatorTest, PairingTakesPairingModeAndTheThreeButtons) {
    sim.SetPaired(false);
    sim.Plug(Device::Dongle);
    OpenAndClear(kDongleProductId);
    EXPECT_EQ(LinkCheck(session.link), status::kNotPaired);
    EXPECT_EQ(LinkRecover(session.link), 1);  // the dongle restarts its radio, with nobody to find
    DeviceInfoData info{};
    EXPECT_EQ(ReadDeviceInfo(session.link, 350, info), status::kNotPaired);
    sim.HoldThreeButtons();  // not in pairing mode: nothing happens
    EXPECT_NE(LinkCheck(session.link), 1);
    EXPECT_EQ(StartPairing(session.link), 1);
    EXPECT_TRUE(sim.PairingMode());
    sim.HoldThreeButtons();
    EXPECT_FALSE(sim.PairingMode());
    EXPECT_EQ(LinkCheck(session.link), 1);
}

TEST_F(SimulatorTest, DongleReportsTheProductIdItIsToldTo) {
    sim.SetReportedProductId(0x4C33);
    sim.Plug(Device::Dongle);
    OpenAndClear(kDongleProductId);
    DeviceInfoData info{};
    ASSERT_EQ(ReadDeviceInfo(session.link, 350, info), 1);
    // The link was found under kDongleProductId, so 0x4C33 can only have come from the answer's
    // data.
    EXPECT_EQ(DeviceInfoProductId(info), 0x4C33);
}

TEST_F(SimulatorTest, InputReadEndsWithAnErrorWhenTheDeviceGoes) {
    sim.Plug(Device::Dongle);
    std::unique_ptr<HidConnection> input;
    int error = 0;
    for (const auto& entry : sim.Enumerate(kVendorId, kDongleProductId)) {
        if (entry.usagePage == kInputUsagePage) {
            input = sim.Open(entry, error);
        }
    }
    ASSERT_NE(input, nullptr);
    std::uint8_t report[8] = {};
    // Nothing is queued, so no bytes come back. A byte count of zero means only that no report
    // came; Succeeded tells that the device has gone.
    EXPECT_EQ(input->ReadInput(report, 8, 1).bytes, 0);
    sim.Unplug(Device::Dongle);
    EXPECT_FALSE(input->ReadInput(report, 8, 1000).Succeeded());
}

TEST_F(SimulatorTest, ScenariosNameEveryStartingState) {
    for (const std::string& name : sim::ScenarioNames()) {
        // A new simulator for each name keeps one scenario's state from leaking into the next.
        sim::SimulatedHid fresh;
        EXPECT_TRUE(sim::ApplyScenario(fresh, name)) << name;
    }
    EXPECT_FALSE(sim::ApplyScenario(sim, "nonsense"));
}

}  // namespace
}  // namespace kestrova::testing
