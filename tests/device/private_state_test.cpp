// Where the user's guards live when the session gives no runtime directory, and what
// happens when another user, or a link, stands where they should be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "device/files/device_lock.h"
#include "device/link/hid_backend.h"
#include "device/files/instance_lock.h"
#include "device/link/transport.h"
#include "fixture.h"

namespace kestrova::testing {
namespace {

class PrivateStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("XDG_STATE_HOME");
        ::setenv("HOME", (root_ + "/home").c_str(), 1);
        ASSERT_EQ(::mkdir((root_ + "/home").c_str(), 0755), 0);
    }
    ScratchFolder scratch_;
    std::string root_ = scratch_.Path();
};

// Devices at paths a test makes: what the real backend lists as /dev/hidrawN.
class NodeBackend final : public HidBackend {
public:
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t, std::uint16_t productId) override {
        std::vector<HidInterfaceInfo> entries;
        for (const auto& [path, product] : nodes) {
            if (product == productId) {
                entries.push_back({path, kVendorId, product, 0xFF01, 0x0002});
            }
        }
        return entries;
    }
    std::unique_ptr<HidConnection> Open(const HidInterfaceInfo&, int& error) override {
        error = ENODEV;
        return nullptr;
    }
    std::vector<std::pair<std::string, std::uint16_t>> nodes;
};

bool LockedElsewhere(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    ::close(descriptor);
    return locked;
}

TEST_F(PrivateStateTest, WithoutARuntimeDirectoryTheGuardsLiveUnderTheHome) {
    std::string problem;
    EXPECT_EQ(PrivateInstanceDirectory(&problem), root_ + "/home/.local/state/kestrova-config") << problem;
    struct stat info {};
    ASSERT_EQ(::stat((root_ + "/home/.local/state/kestrova-config").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ::setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    EXPECT_EQ(PrivateInstanceDirectory(&problem), root_ + "/state/kestrova-config") << problem;
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(), InstanceLock::Outcome::Acquired);
    EXPECT_EQ(lock.Directory(), root_ + "/state/kestrova-config");
    EXPECT_TRUE(InstanceLock::HeldByAnyone());
}

// Another user who makes the folder first (open to all) gets no guard of ours: the tool
// says so instead of using it.
TEST_F(PrivateStateTest, AFolderAnotherUserMadeIsNeverUsed) {
    ::setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    const std::string folder = root_ + "/state/kestrova-config";
    ASSERT_EQ(::mkdir((root_ + "/state").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const uid_t other = ::getuid() == 0 ? 65534 : ::getuid() + 1;
    if (::chown(folder.c_str(), other, other) != 0) {
        GTEST_SKIP() << "this user cannot give a folder to another";
    }
    std::string problem;
    EXPECT_EQ(PrivateInstanceDirectory(&problem), "");
    EXPECT_NE(problem.find(folder), std::string::npos) << problem;
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(), InstanceLock::Outcome::Unavailable);
}

TEST_F(PrivateStateTest, ALockFileThatCannotBeMadeIsSaidAndNodesStillLocked) {
    ::setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    const std::string folder = PrivateInstanceDirectory();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(::symlink((root_ + "/elsewhere").c_str(), (folder + "/kestrova-config.device.lock").c_str()), 0);

    NodeBackend backend;
    // The lock takes only device nodes; a test's files stand in for them under /dev/shm.
    char nodes[] = "/dev/shm/kestrova-nodes-XXXXXX";
    if (::mkdtemp(nodes) == nullptr) {
        GTEST_SKIP() << "no /dev/shm here";
    }
    const std::string mouseNode = std::string(nodes) + "/hidraw1";
    const std::string dongleNode = std::string(nodes) + "/hidraw2";
    for (const std::string& path : {mouseNode, dongleNode}) {
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    }
    backend.nodes = {{mouseNode, kMouseProductId}};

    DeviceLock lock;
    EXPECT_TRUE(lock.TryAcquire(backend));
    EXPECT_NE(lock.Problem().find("kestrova-config.device.lock"), std::string::npos) << lock.Problem();
    EXPECT_EQ(::access((root_ + "/elsewhere").c_str(), F_OK), -1);  // never made through the link
    EXPECT_TRUE(LockedElsewhere(mouseNode));
    EXPECT_FALSE(LockedElsewhere(dongleNode));

    // The dongle plugged in later is locked too; the mouse unplugged is let go.
    backend.nodes = {{dongleNode, kDongleProductId}};
    EXPECT_TRUE(lock.LockNewNodes(backend));
    EXPECT_TRUE(LockedElsewhere(dongleNode));
    EXPECT_FALSE(LockedElsewhere(mouseNode));
    lock.Release();
    EXPECT_FALSE(LockedElsewhere(dongleNode));
    std::filesystem::remove_all(nodes);
}

}  // namespace
}  // namespace kestrova::testing
