// Shared fixture: a device session of the test's own on the simulated device and the
// test clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/link/clock.h"
#include "device/session/device_session.h"
#include "device/sim/simulated_hid.h"

namespace kestrova::testing {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the given device's command interface and forgets the frames and waits so far.
    void OpenAndClear(std::uint16_t productId);
    // Reads the configuration block into the session, and on success decodes it into
    // the user's record as the tool does.
    CommandResult ReadBlock(unsigned waitMs);

    TestClock clock;
    sim::SimulatedHid sim;
    // Declared after the simulated device, so that its link closes first.
    DeviceSession session;
};

// A folder of the test's own under $TMPDIR (or /tmp), made empty and removed with all it
// holds when the test ends, so that tests running side by side never share a file.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A 64-byte request frame as the tool must send it.
std::vector<std::uint8_t> Frame(std::uint8_t command, std::uint8_t subCode = 0, std::uint8_t length = 0,
                                std::uint8_t chunk = 0, const std::vector<std::uint8_t>& payload = {});

}  // namespace kestrova::testing
