// The HID log's line format, through the logging decorator over the simulated device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "device/link/commands.h"
#include "device/link/hid_log.h"
#include "device/link/transport.h"
#include "fixture.h"

namespace kestrova::testing {
namespace {

// Opens the file anew on each call, so a test can look at it while the log is still open and see
// what has been flushed.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Each byte brings its own leading space, so the result can follow an event's name directly; the
// four characters of pair hold the space, two digits and the ending null.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char pair[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, " %02x", byte);
        text += pair;
    }
    return text;
}

class HidLogTest : public DeviceTest {
protected:
    ScratchFolder scratch;
    std::string path = scratch / "hid.log";
};

// The logging backend sits between the session and the simulated device, so ordinary link calls
// produce the lines. Time comes from the test clock: the open and the request are stamped 1532,
// ReadBattery then waits 300 on that clock, and the answer is stamped 1832.
TEST_F(HidLogTest, WritesOneFlushedLinePerEvent) {
    HidLog log(path, clock);
    ASSERT_TRUE(log.Valid());
    LoggingBackend logging(sim, log);
    session.Use(logging, clock);
    sim.Plug(sim::Device::Mouse);
    sim.SetBatteryLevel(0x42);

    clock.Advance(1532);
    ASSERT_TRUE(session.link.Open(kVendorId, kMouseProductId));
    std::uint8_t level = 0;
    ASSERT_EQ(ReadBattery(session.link, 300, level), 1);
    sim.FailTransfers(sim::Device::Mouse, 1, EACCES, sim::Transfer::Send);
    EXPECT_EQ(LinkCheck(session.link), 0xFF);

    // Every line is on disk before the log is closed.
    auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "1532 4c32 open");
    EXPECT_EQ(lines[1], "1532 4c32 set_feature" + Hex(Frame(0xB4)));
    std::vector<std::uint8_t> answer(64, 0);
    answer[0] = 0xA1;
    answer[1] = 0x01;
    answer[16] = 0x42;
    EXPECT_EQ(lines[2], "1832 4c32 get_feature" + Hex(answer));
    EXPECT_EQ(lines[3], "1832 4c32 set_feature error=" + std::to_string(EACCES));

    session.link.Close();
    lines = Lines(path);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "1832 4c32 close");
    // log and logging die with the test body, before TearDown closes the link, so the session must
    // be put back on the simulated device first.
    session.Use(sim, clock);
}

TEST_F(HidLogTest, LogsFailedOpensAndInputReports) {
    HidLog log(path, clock);
    LoggingBackend logging(sim, log);
    sim.AddUnopenableCommandInterface(sim::Device::Dongle, EACCES);
    sim.Plug(sim::Device::Dongle);
    int error = 0;
    const auto entries = logging.Enumerate(kVendorId, kDongleProductId);
    std::unique_ptr<HidConnection> input;
    for (const auto& entry : entries) {
        // The interface that cannot be opened is recognised by "held" in its path; its failed open
        // still has to leave a line with the error.
        if (entry.path.find("held") != std::string::npos) {
            EXPECT_EQ(logging.Open(entry, error), nullptr);
        }
        if (entry.usagePage == kInputUsagePage) {
            input = logging.Open(entry, error);
        }
    }
    ASSERT_NE(input, nullptr);
    sim.QueueInputReport(sim::Device::Dongle, {0x01, 0xB4, 0x50, 0, 0, 0, 0, 0});
    std::uint8_t report[8] = {};
    EXPECT_EQ(input->ReadInput(report, 8, 0).bytes, 8);
    EXPECT_EQ(input->ReadInput(report, 8, 0).bytes, 0);  // nothing waiting: no line
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "0 4c30 open");  // the input interface is listed first
    EXPECT_EQ(lines[1], "0 4c30 open error=" + std::to_string(EACCES));
    EXPECT_EQ(lines[2], "0 4c30 input 01 b4 50 00 00 00 00 00");
    input.reset();
}

TEST_F(HidLogTest, AFifoWithoutReaderIsRefusedAtOnce) {
    const std::string fifo = scratch / "hid.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    HidLog log(fifo, clock);  // returns at once instead of waiting for a reader
    EXPECT_FALSE(log.Valid());
    EXPECT_NE(log.OpenError().find("FIFO"), std::string::npos);
}

TEST_F(HidLogTest, TruncatesOnlyWhenAskedTo) {
    {
        // The inner scope closes the stream, which puts its line into the file before the log
        // opens it.
        std::ofstream old(path);
        old << "from an earlier run\n";
    }
    HidLog log(path, clock);
    ASSERT_TRUE(log.Valid());
    EXPECT_EQ(Lines(path).size(), 1u);
    log.Truncate();
    log.Write(0x4c32, "open", nullptr, 0, 0);
    EXPECT_EQ(Lines(path), std::vector<std::string>{"0 4c32 open"});
}

TEST_F(HidLogTest, TheFirstFailedWriteIsReportedOnceAndTheLogStops) {
    // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the log is valid and
    // the error first shows in Write. The second write must not report again.
    HidLog log("/dev/full", clock);
    ASSERT_TRUE(log.Valid());
    std::vector<std::string> reports;
    log.SetFailureHandler([&](const std::string& message) { reports.push_back(message); });
    log.Write(0x4c32, "open", nullptr, 0, 0);
    log.Write(0x4c32, "close", nullptr, 0, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("/dev/full"), std::string::npos);
    EXPECT_NE(reports[0].find(std::strerror(ENOSPC)), std::string::npos);
}

// A log on a FIFO, with the reading end in the test's hands.
class HidLogOnAPipe : public HidLogTest {
protected:
    void SetUp() override {
        HidLogTest::SetUp();
        fifo = scratch / "hid.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The reading end is opened before a log is made, because the log refuses a FIFO that has
        // no reader. O_NONBLOCK lets this open return without a writer and lets ReadAll stop at an
        // empty pipe instead of waiting.
        reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
    }
    void TearDown() override {
        // -1 means that the test has closed the reader itself; closing the old number again could
        // hit another file.
        if (reader >= 0) {
            ::close(reader);
        }
    }
    std::string ReadAll() {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }
    std::string fifo;
    int reader = -1;
};

TEST_F(HidLogOnAPipe, AReaderThatStopsReadingNeverHoldsAWriterUp) {
    HidLog log(fifo, clock);
    ASSERT_TRUE(log.Valid());
    std::vector<std::string> reports;
    log.SetFailureHandler([&](const std::string& message) { reports.push_back(message); });
    const std::vector<std::uint8_t> frame(64, 0xA1);
    // Far more than the pipe holds and than may wait: every write returns at once,
    // and the log gives up once, saying why.
    for (int i = 0; i < 20000 && reports.empty(); ++i) {
        // A line here is 211 bytes (18 of text, 64 times 3 of hex, a line break), so the loop
        // offers up to about 4.2 MB, and it ends at the first report.
        log.Write(0x4c32, "set_feature", frame.data(), static_cast<int>(frame.size()), 0);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("does not keep up"), std::string::npos);
    log.Write(0x4c32, "close", nullptr, 0, 0);
    EXPECT_EQ(reports.size(), 1u);
}

// Nobody reads during the thousand writes, so what the pipe cannot take must wait in the log; the
// end of the block destroys the log while the thread drains the pipe. The clock moves by 1 before
// each write, so line n starts with n and a lost, torn or swapped line shows.
TEST_F(HidLogOnAPipe, LinesThatWaitedArriveWholeAndInOrder) {
    std::string text;
    std::atomic<bool> closed{false};
    std::thread drain;
    {
        HidLog log(fifo, clock);
        ASSERT_TRUE(log.Valid());
        bool failed = false;
        log.SetFailureHandler([&](const std::string&) { failed = true; });
        const std::vector<std::uint8_t> frame(64, 0x5A);
        for (int i = 0; i < 1000; ++i) {  // about 200 KB, three pipes full
            clock.Advance(1);
            log.Write(0x4c32, "get_feature", frame.data(), static_cast<int>(frame.size()), 0);
        }
        EXPECT_FALSE(failed);
        // The reader catches up while the log closes.
        drain = std::thread([&] {
            while (!closed) {
                text += ReadAll();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    closed = true;
    // Only after the join may this thread touch text again; the last ReadAll then takes what
    // arrived after the thread's final pass.
    drain.join();
    text += ReadAll();
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        ASSERT_EQ(line.rfind(std::to_string(count + 1) + " 4c32 get_feature 5a", 0), 0u) << line;
    }
    EXPECT_EQ(count, 1000);
}

// Writing to a pipe without a reader raises SIGPIPE, which by default ends the process; the log
// has to survive that and report EPIPE through its handler.
TEST_F(HidLogOnAPipe, AReaderThatWentAwayIsReportedNotFatal) {
    HidLog log(fifo, clock);
    ASSERT_TRUE(log.Valid());
    std::vector<std::string> reports;
    log.SetFailureHandler([&](const std::string& message) { reports.push_back(message); });
    ::close(reader);
    reader = -1;
    log.Write(0x4c32, "open", nullptr, 0, 0);  // without the fix the process ends here
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(std::strerror(EPIPE)), std::string::npos);
}

}  // namespace
}  // namespace kestrova::testing
