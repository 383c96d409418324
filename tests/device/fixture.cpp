/*
 * Puts each device test on a simulated device and a test clock, and makes scratch folders and
 * expected frames. SetUp joins the session to both before the test body runs; the body plugs a
 * device in and opens the link, and TearDown closes it. ReadBlock decodes the settings only when
 * the read succeeded.
 */
#include "fixture.h"

#include <cstdlib>
#include <filesystem>

#include "device/link/commands.h"

namespace kestrova::testing {

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kestrova-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
        return;
    }
    // Set only once the folder exists, so after a failure the destructor removes nothing.
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

void DeviceTest::SetUp() {
    session.Use(sim, clock);
}

void DeviceTest::TearDown() {
    session.link.Close();
}

void DeviceTest::OpenAndClear(std::uint16_t productId) {
    ASSERT_TRUE(session.link.Open(kVendorId, productId));
    sim.TakeFrames(sim::Device::Mouse);
    sim.TakeFrames(sim::Device::Dongle);
    clock.ClearWaits();
}

CommandResult DeviceTest::ReadBlock(unsigned waitMs) {
    const CommandResult read = ReadConfigBlock(session.link, waitMs, session.configBlock);
    if (read == result::kDone) {
        DecodeSettings(session.configBlock, session.workingSettings);
    }
    return read;
}

std::vector<std::uint8_t> Frame(std::uint8_t command, std::uint8_t subCode, std::uint8_t length,
                                std::uint8_t chunk, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> frame(64, 0);
    frame[0] = 0xA1;
    frame[1] = command;
    frame[2] = subCode;
    frame[3] = length;
    frame[6] = chunk;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // The payload starts at byte 16, so at most 48 bytes fit into the 64.
        frame[16 + i] = payload[i];
    }
    return frame;
}

}  // namespace kestrova::testing
