// The input reader on the simulated devices: its own handle, reports in order, the
// end when the device goes, restarting, stopping under an idle read, and the first
// report only. Run under ThreadSanitizer by CI.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/link/input_reader.h"
#include "device/link/transport.h"
#include "fixture.h"

namespace kestrova::testing {
namespace {

using sim::Device;
using Report = std::vector<std::uint8_t>;

// Collects what a reader hands over, from its thread.
class Collected {
public:
    // The handler runs on the reader's thread and keeps a pointer to this object, which must
    // therefore outlive the reading. The lock covers the list, and the notify wakes a test that is
    // in WaitFor.
    InputReader::Handler Handler() {
        return [this](const Report& report) {
            std::lock_guard lock(mutex_);
            reports_.push_back(report);
            arrived_.notify_all();
        };
    }
    // Waits until `count` reports arrived; what arrived by then.
    std::vector<Report> WaitFor(std::size_t count, std::chrono::milliseconds patience = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first wait, so reports that came earlier count. When
        // patience runs out the list is returned as it is, so callers must check its size.
        arrived_.wait_for(lock, patience, [&] { return reports_.size() >= count; });
        return reports_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Report> reports_;
};

// Polls every 10 ms, up to 500 times, so it gives up after about five seconds; the condition is
// evaluated once more at the end, and that decides the result.
bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

const InputReader::Target kDongleInput{kDongleProductId, kInputUsagePage, kInputUsage};

class InputReaderTest : public DeviceTest, public ::testing::WithParamInterface<sim::InterfaceLayout> {};

TEST_P(InputReaderTest, ReadsItsOwnHandleInArrivalOrder) {
    sim.SetInterfaceLayout(GetParam());
    sim.Plug(Device::Dongle);
    ASSERT_TRUE(session.link.Open(kVendorId, kDongleProductId));
    Collected collected;
    InputReader reader;
    ASSERT_TRUE(reader.Start(&sim, kDongleInput, collected.Handler()));
    // One connection belongs to the session's link, the other to the reader.
    EXPECT_EQ(sim.OpenConnections(Device::Dongle), 2);  // the command handle stays as it was
    // From here on the reader is inside its read, so the reports below arrive at a waiting reader.
    ASSERT_TRUE(WaitUntil([&] { return sim.WaitingReaders() == 1; }));
    sim.QueueInputReport(Device::Dongle, {1, 0xB4, 50, 0, 0, 0, 0, 0});
    sim.QueueInputReport(Device::Dongle, {1, 0x06, 8, 0, 0, 0, 0, 0});
    const std::vector<Report> reports = collected.WaitFor(2);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (Report{1, 0xB4, 50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reports[1][1], 0x06);
    // The command handle still answers commands.
    const auto frame = Frame(0x0D);
    EXPECT_TRUE(session.link.SendFeatureReport(frame.data()));
    reader.Stop();
    EXPECT_FALSE(reader.Running());
    EXPECT_EQ(sim.OpenConnections(Device::Dongle), 1);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, InputReaderTest,
                         ::testing::Values(sim::InterfaceLayout::Separate, sim::InterfaceLayout::Shared));

class InputReaderLifeTest : public DeviceTest {};

// The session's link is not opened here, so the connection count is the reader's alone: 1 after
// the device is back shows that the ended reader left no handle behind, and 1 after a further
// Start that the running reader was replaced.
TEST_F(InputReaderLifeTest, EndsWhenTheDeviceGoesAndRestartsAsExactlyOne) {
    sim.Plug(Device::Dongle);
    Collected collected;
    InputReader reader;
    ASSERT_TRUE(reader.Start(&sim, kDongleInput, collected.Handler()));
    sim.Unplug(Device::Dongle);
    EXPECT_TRUE(WaitUntil([&] { return !reader.Running(); }));
    sim.Plug(Device::Dongle);
    ASSERT_TRUE(reader.Start(&sim, kDongleInput, collected.Handler()));
    EXPECT_EQ(sim.OpenConnections(Device::Dongle), 1);
    // Restarting a running reader leaves one reader too.
    ASSERT_TRUE(reader.Start(&sim, kDongleInput, collected.Handler()));
    EXPECT_EQ(sim.OpenConnections(Device::Dongle), 1);
    EXPECT_TRUE(WaitUntil([&] { return sim.WaitingReaders() == 1; }));
    sim.QueueInputReport(Device::Dongle, {1, 0xB4, 7, 0, 0, 0, 0, 0});
    EXPECT_EQ(collected.WaitFor(1).size(), 1u);
}

TEST_F(InputReaderLifeTest, NothingToReadMeansNoReader) {
    InputReader reader;
    Collected collected;
    // With no device at all there is nothing to open; afterwards the mouse is present, but its
    // product id is not the target's.
    EXPECT_FALSE(reader.Start(&sim, kDongleInput, collected.Handler()));
    sim.Plug(Device::Mouse);  // another product
    EXPECT_FALSE(reader.Start(&sim, kDongleInput, collected.Handler()));
    EXPECT_FALSE(reader.Running());
}

TEST_F(InputReaderLifeTest, StopsPromptlyWhileNothingArrives) {
    sim.Plug(Device::Mouse);
    InputReader reader;
    Collected collected;
    ASSERT_TRUE(reader.Start(&sim, {kMouseProductId, kInputUsagePage, kInputUsage}, collected.Handler()));
    ASSERT_TRUE(WaitUntil([&] { return sim.WaitingReaders() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    // The reader is blocked in a read with nothing queued, so Stop has to end that read itself.
    // The 2 seconds are real time, not the test clock's.
    reader.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(sim.OpenConnections(Device::Mouse), 0);
}

// The last argument of Start asks for one report only. Of the two moves the first is handed over,
// and the watcher then ends by itself, without Stop.
TEST_F(InputReaderLifeTest, TheWatcherTakesTheFirstReportOfTheMouseCollectionOnly) {
    sim.Plug(Device::Dongle);
    InputReader watcher;
    Collected collected;
    ASSERT_TRUE(watcher.Start(&sim, {kDongleProductId, kMouseUsagePage, kMouseUsage}, collected.Handler(), true));
    ASSERT_TRUE(WaitUntil([&] { return sim.WaitingReaders() == 1; }));
    sim.QueueInputReport(Device::Dongle, {1, 0xB4, 7, 0, 0, 0, 0, 0});  // not its collection
    sim.MoveMouse();
    sim.MoveMouse();
    EXPECT_EQ(collected.WaitFor(1).size(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return !watcher.Running(); }));
    // Asking for two makes WaitFor use its whole 300 ms, time in which a wrongly delivered second
    // report would show.
    EXPECT_EQ(collected.WaitFor(2, std::chrono::milliseconds(300)).size(), 1u);
}

}  // namespace
}  // namespace kestrova::testing
