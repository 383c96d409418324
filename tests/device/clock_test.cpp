#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "device/link/clock.h"

namespace kestrova {
namespace {

// A waiter hears every move of virtual time, from Advance and from a flow's sleeps on
// another thread, and nothing once it has let go; real time tells no one.
TEST(ClockTest, VirtualTimeTellsItsWaitersUntilTheyLetGo) {
    TestClock clock;
    std::atomic<int> told{0};
    std::shared_ptr<void> handle = clock.WhenAdvanced([&told] { ++told; });
    ASSERT_NE(handle, nullptr);
    clock.Advance(10);
    std::thread worker([&clock] { clock.Sleep(5); });
    worker.join();
    EXPECT_EQ(told.load(), 2);
    EXPECT_EQ(clock.NowMs(), 15u);
    handle.reset();
    clock.Advance(1);
    EXPECT_EQ(told.load(), 2);

    // A handle may outlive its clock.
    auto gone = std::make_unique<TestClock>();
    std::shared_ptr<void> kept = gone->WhenAdvanced([] {});
    gone.reset();
    kept.reset();

    RealClock real;
    EXPECT_EQ(real.WhenAdvanced([&told] { ++told; }), nullptr);
}

}  // namespace
}  // namespace kestrova
