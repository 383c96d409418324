// Discovery, and the send and read retry and busy rules with their exact waits.
#include <cerrno>

#include "device/link/transport.h"
#include "fixture.h"

namespace kestrova::testing {
namespace {

using sim::Device;
using Waits = std::vector<unsigned>;

// Checks how session.link finds a device and how it sends and reads feature reports when transfers
// fail, answer busy or come back short. The tests prepare faults on the simulator, make one or
// more link calls, and then compare the result, the frames the device received and the exact list
// of waits the test clock recorded. The waits serve as evidence of the path taken, since each
// retry or poll rule leaves its own sequence. Discovery is covered by plain tests, and the send
// and read rules by two tables of cases.
class TransportTest : public DeviceTest {};

TEST_F(TransportTest, DiscoveryOpensOnlyTheCommandInterfaceOfTheRequestedProduct) {
    sim.Plug(Device::Mouse);
    sim.Plug(Device::Dongle);
    ASSERT_TRUE(session.link.Open(kVendorId, kMouseProductId));
    EXPECT_EQ(session.link.OpenProductId(), kMouseProductId);
    EXPECT_EQ(sim.OpenConnections(Device::Mouse), 1);
    EXPECT_EQ(sim.OpenConnections(Device::Dongle), 0);

    // The handle answers commands, which only the command interface does.
    const auto frame = Frame(0x0E);
    EXPECT_TRUE(session.link.SendFeatureReport(frame.data()));
    EXPECT_EQ(sim.TakeFrames(Device::Mouse).size(), 1u);

    ASSERT_TRUE(session.link.Open(kVendorId, kDongleProductId));
    // Opening another product drops the handle held before, so the link holds one device at a
    // time.
    EXPECT_EQ(sim.OpenConnections(Device::Mouse), 0);
    EXPECT_EQ(sim.OpenConnections(Device::Dongle), 1);
}

TEST_F(TransportTest, DiscoverySkipsAnInterfaceThatCannotBeOpened) {
    // The unopenable interface is added before the plug, so that discovery meets one command
    // interface it can't open and one it can. The refusal must not end the search.
    sim.AddUnopenableCommandInterface(Device::Mouse, EACCES);
    sim.Plug(Device::Mouse);
    ASSERT_TRUE(session.link.Open(kVendorId, kMouseProductId));
    EXPECT_EQ(sim.OpenConnections(Device::Mouse), 1);
    EXPECT_FALSE(session.link.AccessDeniedAtLastDiscovery(kMouseProductId));  // another one opened
}

TEST_F(TransportTest, DiscoveryTellsARefusedPermissionFromOtherFailures) {
    sim.Plug(Device::Mouse);
    sim.Plug(Device::Dongle);
    for (int error : {EACCES, EPERM}) {
        sim.SetCommandInterfaceOpenError(Device::Mouse, error);
        EXPECT_FALSE(session.link.Open(kVendorId, kMouseProductId));
        EXPECT_TRUE(session.link.AccessDeniedAtLastDiscovery(kMouseProductId));
        EXPECT_FALSE(session.link.AccessDeniedAtLastDiscovery(kDongleProductId));
    }
    // The loop's last pass left a refusal recorded for the mouse. EBUSY must replace it, because
    // the answer describes the latest discovery and only EACCES and EPERM count as a refused
    // permission.
    sim.SetCommandInterfaceOpenError(Device::Mouse, EBUSY);
    EXPECT_FALSE(session.link.Open(kVendorId, kMouseProductId));
    EXPECT_FALSE(session.link.AccessDeniedAtLastDiscovery(kMouseProductId));
}

TEST_F(TransportTest, CollectionsOfOneNodeShareItsPath) {
    sim.SetInterfaceLayout(sim::InterfaceLayout::Shared);
    sim.Plug(Device::Mouse);
    const std::vector<HidInterfaceInfo> entries = sim.Enumerate(kVendorId, kMouseProductId);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_NE(entries[0].path, entries[1].path);
    // With a shared path, the path alone can't tell the command collection from the input one; the
    // usage page does.
    EXPECT_EQ(entries[1].path, entries[2].path);
    EXPECT_EQ(entries[1].usagePage, kCommandUsagePage);
    EXPECT_EQ(entries[2].usagePage, kInputUsagePage);

    // The one node answers commands, and a second handle on it reads input reports.
    ASSERT_TRUE(session.link.Open(kVendorId, kMouseProductId));
    const auto frame = Frame(0x0E);
    EXPECT_TRUE(session.link.SendFeatureReport(frame.data()));
    int error = 0;
    std::unique_ptr<HidConnection> input = sim.Open(entries[2], error);
    ASSERT_NE(input, nullptr);
    sim.QueueInputReport(Device::Mouse, {1, 0xB4, 50, 0, 0, 0, 0, 0});
    std::uint8_t report[8] = {};
    EXPECT_EQ(input->ReadInput(report, 8, 100).bytes, 8);
    EXPECT_EQ(report[1], 0xB4);
}

TEST_F(TransportTest, NoMatchLeavesNoHandleAndTransfersFailWithoutTouchingAnyDevice) {
    sim.Plug(Device::Dongle);
    EXPECT_FALSE(session.link.Open(kVendorId, kMouseProductId));
    EXPECT_EQ(session.link.IsOpen(), false);
    const auto frame = Frame(0x0E);
    EXPECT_FALSE(session.link.SendFeatureReport(frame.data()));
    std::uint8_t buffer[64] = {0xA1};
    EXPECT_FALSE(session.link.ReadFeatureReport(100, 64, buffer));
    EXPECT_TRUE(sim.TakeFrames(Device::Dongle).empty());
    // The send fails without a wait. The read adds its 50 although there is no handle, and the
    // delay of 100 passed to it doesn't show up as a wait.
    EXPECT_EQ(clock.Waits(), Waits({50}));  // the read's pause after any failure
}

TEST_F(TransportTest, DiscoveryTwiceKeepsExactlyOneHandle) {
    sim.Plug(Device::Mouse);
    ASSERT_TRUE(session.link.Open(kVendorId, kMouseProductId));
    ASSERT_TRUE(session.link.Open(kVendorId, kMouseProductId));
    // The second discovery must release the first handle; otherwise the count would be 2 and Close
    // would leave one open.
    EXPECT_EQ(sim.OpenConnections(Device::Mouse), 1);
    session.link.Close();
    EXPECT_EQ(sim.OpenConnections(Device::Mouse), 0);
    EXPECT_EQ(session.link.IsOpen(), false);
}

// One row of the send table. The simulator fails the first `failures` sends with `error`;
// `attempts` counts the frames that reached it, failed ones included, and `waits` lists the pauses
// expected between or after them.
struct SendCase {
    const char* name;
    int failures;
    int error;
    bool sent;
    int attempts;
    Waits waits;
};

class SendRetryTest : public DeviceTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendRetryTest, RetriesOnlyRetryableErrorsWithTheSameBytes) {
    const SendCase& c = GetParam();
    sim.Plug(Device::Mouse);
    OpenAndClear(kMouseProductId);
    // Failures are set up only after opening, so nothing done while opening can use them up.
    sim.FailTransfers(Device::Mouse, c.failures, c.error, sim::Transfer::Send);
    auto frame = Frame(0x14, 0x0F, 0x1C, 0, {1, 2, 3, 4, 5});
    const auto original = frame;
    EXPECT_EQ(session.link.SendFeatureReport(frame.data()), c.sent);
    // A retry must neither alter the caller's buffer nor send anything else: the frame is compared
    // here, and each recorded attempt below.
    EXPECT_EQ(frame, original);
    const auto frames = sim.TakeFrames(Device::Mouse);
    ASSERT_EQ(static_cast<int>(frames.size()), c.attempts);
    for (const auto& sent : frames) {
        EXPECT_EQ(sent, original);
    }
    EXPECT_EQ(clock.Waits(), c.waits);
}

// A send makes at most four attempts, and its waits are one fewer than its failures, because the
// first retry follows at once. Two EPROTO failures give three attempts and one wait of 50; with
// EINVAL throughout, four attempts fail and leave three waits. EACCES and ENODEV end the send
// after one attempt with no wait.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendRetryTest,
    ::testing::Values(SendCase{"FirstTry", 0, 0, true, 1, {}},
                      SendCase{"InvalidParameterAlwaysFails", 10, EINVAL, false, 4, {50, 50, 50}},
                      SendCase{"RecoversOnSecondRetry", 2, EPROTO, true, 3, {50}},
                      SendCase{"AccessDeniedIsFinal", 10, EACCES, false, 1, {}},
                      SendCase{"UnpluggedIsFinal", 10, ENODEV, false, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the read table. `busyPolls` is how many reads in a row are answered busy, the first
// read included, and `status` is the answer's second byte, compared only when the read is expected
// to succeed.
struct ReadCase {
    const char* name;
    int failures;
    int error;
    int busyPolls;
    bool read;
    std::uint8_t status;
    Waits waits;
};

class ReadRetryTest : public DeviceTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadRetryTest, FollowsTheRetryAndBusyRules) {
    const ReadCase& c = GetParam();
    sim.Plug(Device::Mouse);
    OpenAndClear(kMouseProductId);
    const auto frame = Frame(0x0E);
    // The command goes out before the faults are set, so the read has an answer to fetch and the
    // faults meet only the read.
    ASSERT_TRUE(session.link.SendFeatureReport(frame.data()));
    sim.FailTransfers(Device::Mouse, c.failures, c.error, sim::Transfer::Read);
    sim.AnswerBusy(Device::Mouse, c.busyPolls);
    std::uint8_t buffer[64] = {0xA1};
    EXPECT_EQ(session.link.ReadFeatureReport(100, 64, buffer), c.read);
    if (c.read) {
        EXPECT_EQ(buffer[1], c.status);
    }
    EXPECT_EQ(clock.Waits(), c.waits);
}

// Unlike a send, a read pauses 50 after each failure, the first and the final one included, and
// gives up after three attempts. Busy polls wait the caller's delay plus 200, then plus 400: with
// 100 that is 300 and 500. If the answer is still busy after the second poll, the read counts as
// successful and hands back status 3, so callers must check the status themselves.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRetryTest,
    ::testing::Values(ReadCase{"FirstTry", 0, 0, 0, true, 1, {}},
                      ReadCase{"NonRetryableStillPauses", 5, EACCES, 0, false, 0, {50}},
                      ReadCase{"RetryableRecovers", 1, EPIPE, 0, true, 1, {50}},
                      ReadCase{"RetryableGivesUpAfterTwoMore", 5, EIO, 0, false, 0, {50, 50, 50}},
                      ReadCase{"BusyOnceThenDone", 0, 0, 1, true, 1, {300}},
                      ReadCase{"BusyTwiceThenDone", 0, 0, 2, true, 1, {300, 500}},
                      ReadCase{"BusyThroughout", 0, 0, 5, true, 3, {300, 500}},
                      // A read that recovered from a transport error is not examined for busy.
                      ReadCase{"RetriedReadNotPolled", 1, EPROTO, 3, true, 3, {50}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransportTest, AShortAnswerFailsTheReadWithoutRetry) {
    sim.Plug(Device::Mouse);
    OpenAndClear(kMouseProductId);
    sim.QueueRawAnswer(Device::Mouse, {0xA1, 0x01, 0x77});
    std::vector<std::uint8_t> buffer(64, 0);
    buffer[0] = 0xA1;
    EXPECT_FALSE(session.link.ReadFeatureReport(100, 64, buffer.data()));
    // The status byte says done, yet 3 bytes instead of 64 fail the read. A single 50 shows that
    // there was no retry, since a retried failure would have left more.
    EXPECT_EQ(clock.Waits(), Waits({50}));
}

TEST_F(TransportTest, AShortAnswerToABusyPollFailsTheRead) {
    sim.Plug(Device::Mouse);
    OpenAndClear(kMouseProductId);
    std::vector<std::uint8_t> busyFull(64, 0x55);
    busyFull[0] = 0xA1;
    busyFull[1] = 0x03;
    sim.QueueRawAnswer(Device::Mouse, busyFull);
    sim.QueueRawAnswer(Device::Mouse, {0xA1, 0x01});
    // Two short answers are needed because a short first poll doesn't end the polling. The full
    // busy answer leads to a wait of 20 + 200 = 220 and a short poll, then to 20 + 400 = 420 and
    // another short one, after which the read fails without the usual pause of 50.
    sim.QueueRawAnswer(Device::Mouse, {0xA1, 0x01});
    std::vector<std::uint8_t> buffer(64, 0);
    buffer[0] = 0xA1;
    EXPECT_FALSE(session.link.ReadFeatureReport(20, 64, buffer.data()));
    EXPECT_EQ(clock.Waits(), Waits({220, 420}));
}

TEST_F(TransportTest, DeviceThatVanishesFailsAtOnce) {
    sim.Plug(Device::Mouse);
    OpenAndClear(kMouseProductId);
    sim.Unplug(Device::Mouse);
    const auto frame = Frame(0x0E);
    EXPECT_FALSE(session.link.SendFeatureReport(frame.data()));
    std::uint8_t buffer[64] = {0xA1};
    EXPECT_FALSE(session.link.ReadFeatureReport(100, 64, buffer));
    // Only the read's pause is here: the send to a vanished device gives up without waiting.
    EXPECT_EQ(clock.Waits(), Waits({50}));
    // Plugged again, the old handle stays dead until the next discovery.
    sim.Plug(Device::Mouse);
    EXPECT_FALSE(session.link.SendFeatureReport(frame.data()));
    ASSERT_TRUE(session.link.Open(kVendorId, kMouseProductId));
    EXPECT_TRUE(session.link.SendFeatureReport(frame.data()));
}

}  // namespace
}  // namespace kestrova::testing
