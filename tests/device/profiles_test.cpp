/*
 * Drives ProfileStore on real files: records go in through Save or Keep, and come back through
 * Load, List, KeptNames or a direct look at the folder. Each test makes its own store over the
 * fixture's folder path, which does not exist until a first save creates it, so tests that plant
 * files of their own save something first. Success is an empty string and any other text is the
 * problem, which is why results are compared with "". Later tests put links, a FIFO and competing
 * processes in the store's way, with time limits so that a blocked call ends as a failure.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <cstdlib>
#include <fstream>
#include <string>

#include "device/files/profiles.h"
#include "device/files/record_json.h"
#include "fixture.h"

namespace kestrova::testing {
namespace {

// Supplies the paths, a sample record and a way to plant files. The store's folder is deliberately
// not created here: BadNamesTouchNothing checks that it is still absent at its end.
class ProfileStoreTest : public ::testing::Test {
protected:
    // stat follows links and every failure counts as absent, so a dangling link reads as false.
    static bool Exists(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0;
    }
    // Goes round the store to plant files it did not make. An ofstream creates no folders and its
    // failure is not reported here, so the folder must already exist.
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ + "/" + name) << text;
    }

    // A record with something unusual in every part, as a mouse may hold it.
    static SettingsRecord Unusual() {
        SettingsRecord record;
        // Defaults first, so that the fields not named below have known values too.
        ResetSettingsToDefaults(record);
        record.pollingRate = 0x02;
        record.angleSnapping = 1;
        record.cpiLevelCount = 3;
        // X and Y differ on purpose: 1250 and 800 would not survive a store that kept one number
        // for both.
        record.cpiLevels[1] = {1, 1250, 800};
        record.buttons[4].clickFilter = 25;
        record.buttons[0].clickFilter = 0xF1;
        // The high bit over 30 gives 0x9E, so the whole byte has to survive, not just its low
        // seven bits.
        record.deepSleepTime = 0x80 | 30;
        record.sensorByte13 = 0x5A;
        // The reserved block starts at byte 15 of the mouse's block, so this is byte 18; it must
        // be kept although the defaults never set it.
        record.reservedBlock[3] = 0x77;
        return record;
    }

    // The order of these three members matters: initialisers run in declaration order, and each
    // path is built from the member above it.
    ScratchFolder scratch_;
    std::string root_ = scratch_.Path();
    std::string folder_ = root_ + "/config/kestrova-config/profiles";
};

// Settings kept before a replacing change: named for it and the time, the newest ten,
// found by Load under that name, and never mixed into the user's own list.
TEST_F(ProfileStoreTest, KeptSettingsAreTheLastTenAndLoadByName) {
    const ProfileStore store(folder_);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // One fixed time for every call, read in UTC, makes the names predictable on any machine and
    // forces all twelve into the same minute.
    const std::time_t when = 1797170520;  // 13 Dec 2026 14:02 UTC
    std::vector<std::string> kept;
    // Twelve is two more than the store keeps, so the first two have to be dropped.
    for (int i = 0; i < 12; ++i) {
        SettingsRecord record = Unusual();
        // Marks each record by its number: 100 for the first, 650 for the twelfth.
        record.cpiLevels[0].cpiX = static_cast<std::uint16_t>(100 + 50 * i);
        std::string error;
        kept.push_back(store.Keep("Before Factory Reset", record, when, error));
        ASSERT_EQ(error, "");
    }
    EXPECT_EQ(kept[0], "Before Factory Reset, 13 Dec 14:02");
    // The second name made in the same minute gets a number instead of replacing the first.
    EXPECT_EQ(kept[1], "Before Factory Reset, 13 Dec 14:02 (2)");
    const std::vector<std::string> names = store.KeptNames();
    ASSERT_EQ(names.size(), ProfileStore::kKeptCount);
    // Newest first: kept[11] leads and kept[2] ends the list, since kept[0] and kept[1] were
    // pushed out.
    EXPECT_EQ(names.front(), kept[11]);
    EXPECT_EQ(names.back(), kept[2]);
    EXPECT_TRUE(store.List().names.empty());
    EXPECT_TRUE(store.List().damaged.empty());

    SettingsRecord loaded;
    ResetSettingsToDefaults(loaded);
    ASSERT_EQ(store.Load(kept[11], loaded, ConnectionKind::Wireless), "");
    // 650 belongs to the twelfth record alone, so the name led to the right file and not to a
    // neighbour from the same minute.
    EXPECT_EQ(loaded.cpiLevels[0].cpiX, 100 + 50 * 11);
    EXPECT_NE(store.Load(kept[0], loaded, ConnectionKind::Wireless), "");  // gone with the eleventh

    // A change named after a long configuration still makes a name that can be kept.
    std::string error;
    // The reason alone is 107 characters, over the 100 a name may have even before the time is
    // added, so Keep has to shorten it.
    const std::string name = store.Keep("Before loading \"" + std::string(90, 'x') + "\"", Unusual(), when, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(ProfileStore::NameProblem(name), "");
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(ProfileStoreTest, ARecordComesBackByteForByte) {
    const ProfileStore store(folder_);
    const SettingsRecord saved = Unusual();
    ASSERT_EQ(store.Save("Game", saved), "");
    std::ifstream file(folder_ + "/Game.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Comparing with the serialiser's own output shows that Save adds nothing to the text and
    // loses nothing.
    EXPECT_EQ(text, RecordToJson(saved));
    struct stat info {};
    ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    SettingsRecord loaded;
    // Load works on a record that already holds settings, so it is given defaults, which differ
    // from the saved record in many places.
    ResetSettingsToDefaults(loaded);
    ASSERT_EQ(store.Load("Game", loaded, ConnectionKind::Wireless), "");
    EXPECT_EQ(EncodeSettingsImage(loaded), EncodeSettingsImage(saved));
    EXPECT_EQ(loaded.reservedBlock, saved.reservedBlock);

    // Loaded over the cable, the report rate the mouse keeps for wireless stays.
    SettingsRecord wired;
    ResetSettingsToDefaults(wired);
    // Differs from the saved 0x02, so a wired load that replaced the rate would show.
    wired.pollingRate = 0x08;
    ASSERT_EQ(store.Load("Game", wired, ConnectionKind::Wired), "");
    EXPECT_EQ(wired.pollingRate, 0x08);
    // With the one exempt field made equal, the images must match: a wired load leaves out nothing
    // else.
    wired.pollingRate = saved.pollingRate;
    EXPECT_EQ(EncodeSettingsImage(wired), EncodeSettingsImage(saved));
    EXPECT_EQ(store.List().names, std::vector<std::string>{"Game"});
}

TEST_F(ProfileStoreTest, BadNamesTouchNothing) {
    const ProfileStore store(folder_);
    SettingsRecord record = Unusual();
    // Empty, with a separator, climbing out of the folder, hidden, with a control character, with
    // a backslash, and one character too long.
    for (const std::string& name : {std::string(), std::string("a/b"), std::string("../up"), std::string(".hidden"),
                                   std::string("tab\there"), std::string("back\\slash"), std::string(101, 'x')}) {
        SCOPED_TRACE(name);
        EXPECT_NE(ProfileStore::NameProblem(name), "");
        EXPECT_NE(store.Save(name, record), "");
        EXPECT_NE(store.Load(name, record, ConnectionKind::Wireless), "");
        EXPECT_NE(store.Delete(name), "");
        EXPECT_NE(store.Rename(name, "ok"), "");
    }
    // Even the refused saves left no folder behind, so the name is checked before anything is
    // created.
    EXPECT_FALSE(Exists(folder_));
    EXPECT_EQ(ProfileStore::NameProblem("Desktop, 800 CPI"), "");
    EXPECT_EQ(ProfileStore::NameProblem(std::string(100, 'x')), "");
}

TEST_F(ProfileStoreTest, ADamagedFileIsNamedAndNeverLoadedInPart) {
    const ProfileStore store(folder_);
    // This save also creates the folder that the planted files below need.
    ASSERT_EQ(store.Save("Good", Unusual()), "");
    Write("Broken.json", "{\"format\": 2, \"settings\": {\"angle-snapping\": ");
    std::string text = RecordToJson(Unusual());
    // A backup whose first value reads and whose second is out of range.
    const std::size_t at = text.find("\"cpi.levels\": \"3\"");
    // Without this check a changed JSON layout would make the replace below throw for a position
    // past the end.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string("\"cpi.levels\": \"3\"").size(), "\"cpi.levels\": \"9\"");
    Write("Range.json", text);
    Write("notes.txt", "not a configuration");

    const ProfileStore::Listing listing = store.List();
    EXPECT_EQ(listing.names, std::vector<std::string>{"Good"});
    // notes.txt appears in neither list: a file without the .json ending is not taken for a
    // configuration at all.
    ASSERT_EQ(listing.damaged.size(), 2u);
    EXPECT_EQ(listing.damaged[0].first, "Broken");
    EXPECT_EQ(listing.damaged[1].first, "Range");

    SettingsRecord record;
    ResetSettingsToDefaults(record);
    const SettingsImage before = EncodeSettingsImage(record);
    for (const char* name : {"Broken", "Range"}) {
        const std::string wrong = store.Load(name, record, ConnectionKind::Wireless);
        EXPECT_NE(wrong.find(name), std::string::npos) << wrong;
        // The whole image is compared, so values read before the bad one must not have reached the
        // caller's record.
        EXPECT_EQ(EncodeSettingsImage(record), before);
    }
    EXPECT_NE(store.Load("Missing", record, ConnectionKind::Wireless), "");
}

TEST_F(ProfileStoreTest, RenameAndDelete) {
    const ProfileStore store(folder_);
    ASSERT_EQ(store.Save("One", Unusual()), "");
    ASSERT_EQ(store.Save("Two", Unusual()), "");
    EXPECT_NE(store.Rename("One", "Two"), "");  // never over another
    EXPECT_NE(store.Rename("Three", "Four"), "");
    EXPECT_EQ(store.Rename("One", "Desktop"), "");
    // Names come back sorted, not in the order they were saved or renamed.
    EXPECT_EQ(store.List().names, (std::vector<std::string>{"Desktop", "Two"}));
    EXPECT_EQ(store.Delete("Two"), "");
    EXPECT_NE(store.Delete("Two"), "");
    EXPECT_EQ(store.List().names, std::vector<std::string>{"Desktop"});
}

// Whatever stands among the configurations, listing and loading never wait on it: a FIFO
// (or a link to one, or to a device) is named as damaged and never opened for reading.
TEST_F(ProfileStoreTest, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    const ProfileStore store(folder_);
    ASSERT_EQ(store.Save("Good", Unusual()), "");
    // Opening a FIFO to read normally blocks until a writer comes, and none does here.
    ASSERT_EQ(::mkfifo((folder_ + "/Pipe.json").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((folder_ + "/Pipe.json").c_str(), (folder_ + "/PipeLink.json").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (folder_ + "/Zero.json").c_str()), 0);
    // The target is a good configuration, yet the link is expected among the damaged: being a link
    // is enough.
    ASSERT_EQ(::symlink((folder_ + "/Good.json").c_str(), (folder_ + "/GoodLink.json").c_str()), 0);

    // Runs on its own thread so that the wait for it can be limited to five seconds.
    auto listed = std::async(std::launch::async, [&store] { return store.List(); });
    if (listed.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the blocked open go so that the test ends, failed.
        ::close(::open((folder_ + "/Pipe.json").c_str(), O_WRONLY | O_NONBLOCK));
        // FAIL returns from the test, and the future's destructor then waits for the thread, so
        // the blocked reader has to be released first.
        FAIL() << "listing waited on a FIFO";
    }
    const ProfileStore::Listing listing = listed.get();
    EXPECT_EQ(listing.names, std::vector<std::string>{"Good"});
    std::vector<std::string> damaged;
    for (const auto& [name, why] : listing.damaged) {
        damaged.push_back(name);
    }
    EXPECT_EQ(damaged, (std::vector<std::string>{"GoodLink", "Pipe", "PipeLink", "Zero"}));

    SettingsRecord record;
    ResetSettingsToDefaults(record);
    for (const char* name : {"Pipe", "PipeLink", "Zero"}) {
        // The worker loads into its own copy, so no load touches the shared record.
        auto loaded = std::async(std::launch::async, [&store, &record, name] {
            SettingsRecord copy = record;
            return store.Load(name, copy, ConnectionKind::Wireless);
        });
        if (loaded.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ::close(::open((folder_ + "/Pipe.json").c_str(), O_WRONLY | O_NONBLOCK));
            FAIL() << "loading " << name << " waited";
        }
        EXPECT_NE(loaded.get(), "") << name;
    }
}

// Saves of one name from several programs at once: each succeeds, and the file always
// holds one whole save. A link at the name is replaced, never written through.
TEST_F(ProfileStoreTest, ConcurrentSavesAndLinksNeverDamageAFile) {
    const ProfileStore store(folder_);
    ASSERT_EQ(store.Save("Shared", Unusual()), "");
    std::vector<pid_t> writers;
    for (int writer = 0; writer < 3; ++writer) {
        // Processes and not threads, so nothing held in memory can keep the writers apart.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SettingsRecord record = Unusual();
            // Each writer saves a different level count, 1 to 3, so the competing contents are not
            // identical.
            record.cpiLevelCount = static_cast<std::uint8_t>(writer + 1);
            for (int round = 0; round < 60; ++round) {
                // A child leaves through _exit, with 1 for a failed save, so that it never runs
                // the fixture's destructors or the rest of the test.
                if (!store.Save("Shared", record).empty()) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        writers.push_back(child);
    }
    int damagedReads = 0;
    // Listing while the writers are at work would count a half-written file as damaged.
    for (int round = 0; round < 100; ++round) {
        damagedReads += static_cast<int>(store.List().damaged.size());
    }
    for (const pid_t child : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    EXPECT_EQ(damagedReads, 0);
    const ProfileStore::Listing listing = store.List();
    EXPECT_EQ(listing.names, std::vector<std::string>{"Shared"});  // no leftovers listed
    EXPECT_TRUE(listing.damaged.empty());

    const std::string target = root_ + "/elsewhere.txt";
    std::ofstream(target) << "keep me";
    ASSERT_EQ(::symlink(target.c_str(), (folder_ + "/Linked.json").c_str()), 0);
    bool replaced = false;
    ASSERT_EQ(store.Save("Linked", Unusual(), &replaced), "");
    EXPECT_TRUE(replaced);
    std::ifstream kept(target);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "keep me");
    struct stat info {};
    // lstat looks at the name itself; stat would follow a link and report a regular file either
    // way.
    ASSERT_EQ(::lstat((folder_ + "/Linked.json").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    ASSERT_EQ(store.Save("Fresh", Unusual(), &replaced), "");
    // The flag was left true by the save before, so Save must also clear it when nothing stood at
    // the name.
    EXPECT_FALSE(replaced);
}

TEST_F(ProfileStoreTest, NamesAreUtf8Text) {
    EXPECT_EQ(ProfileStore::NameProblem("Über Spiel €"), "");
    // In order: bytes UTF-8 never uses, a sequence cut short, an overlong form of the slash, a
    // surrogate, and a code point above U+10FFFF.
    for (const std::string& bad : {std::string("\xff\xfe"), std::string("a\xc3"), std::string("\xc0\xaf"),
                                  std::string("\xed\xa0\x80"), std::string("\xf4\x90\x80\x80")}) {
        EXPECT_NE(ProfileStore::NameProblem(bad), "") << bad;
    }
}

}  // namespace
}  // namespace kestrova::testing
