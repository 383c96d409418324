// Switching by the application in use: which configuration a focused application asks
// for, the rules file as the user's folders may hold it, and when the follower writes on
// the test clock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "device/files/focus_rules.h"
#include "device/session/focus_follower.h"
#include "fixture.h"

namespace kestrova::testing {
namespace {

TEST(FocusRulesTest, TheFirstMatchingRuleOrTheDefault) {
    FocusRules rules;
    rules.rules = {{"steam_app_*", "Games"}, {"org.KDE.krita", "Drawing"}, {"fire?ox", "Browsing"}};
    rules.fallback = "Desktop";
    struct Case {
        const char* id;
        const char* executable;
        const char* configuration;
        bool byRule;
    };
    const Case cases[] = {
        {"steam_app_730", "cs2", "Games", true},
        {"ORG.kde.KRITA", "", "Drawing", true},          // case is ignored
        {"", "firefox", "Browsing", true},               // the executable's name where no id is told
        {"org.gnome.Terminal", "bash", "Desktop", false},
        {"steam", "steam", "Desktop", false},            // a pattern matches the whole id
        {"", "", "Desktop", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "/" + c.executable);
        const FocusChoice choice = ConfigurationFor(rules, c.id, c.executable);
        EXPECT_EQ(choice.configuration, c.configuration);
        EXPECT_EQ(choice.rule != nullptr, c.byRule);
    }
}

class FocusRuleStoreTest : public ::testing::Test {
protected:
    ScratchFolder scratch_;
    std::string path_ = scratch_ / "config/kestrova-config/rules.json";
    FocusRuleStore store_{path_};
};

TEST_F(FocusRuleStoreTest, NoFileIsNoRulesAndASaveComesBackWhole) {
    FocusRules rules;
    rules.rules = {{"x", "y"}};
    ASSERT_EQ(store_.Load(rules), "");
    EXPECT_EQ(rules, FocusRules{});

    FocusRules saved;
    saved.rules = {{"steam_app_*", "Games \"1\""}, {"krita", "Drawing"}};
    saved.fallback = "Desktop";
    saved.paused = true;
    ASSERT_EQ(store_.Save(saved), "");
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    FocusRules read;
    ASSERT_EQ(store_.Load(read), "");
    EXPECT_EQ(read, saved);
}

TEST_F(FocusRuleStoreTest, WhatIsNotARulesFileIsNamedAndLeavesTheRules) {
    ASSERT_EQ(store_.Save(FocusRules{}), "");
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "is not JSON"},
        {R"({"format": "something else", "version": 1})", "is not a rules file"},
        {R"({"format": "kestrova-config rules", "version": 1, "rules": [{"application": ""}]})", "rule 1"},
        {R"({"format": "kestrova-config rules", "version": 1, "rules": [{"application": "", "configuration": "A"}]})",
         "needs the id"},
        {R"({"format": "kestrova-config rules", "version": 1, "paused": "yes"})", "paused"},
    };
    for (const auto& [text, said] : cases) {
        SCOPED_TRACE(text);
        std::ofstream(path_) << text;
        FocusRules rules;
        rules.fallback = "kept";
        const std::string wrong = store_.Load(rules);
        EXPECT_NE(wrong.find(said), std::string::npos) << wrong;
        EXPECT_EQ(rules.fallback, "kept");
    }
    // A FIFO at the name is not opened, so nothing waits for a writer.
    ASSERT_EQ(::unlink(path_.c_str()), 0);
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    FocusRules rules;
    EXPECT_NE(store_.Load(rules), "");
}

// The follower's decisions as a transcript: at each time, a focus or an event, then
// what is due.
TEST(FocusFollowerTest, WritesOnlyASettledWishThatDiffersOneAtATime) {
    FocusRules rules;
    rules.rules = {{"game", "Games"}, {"paint", "Drawing"}};
    rules.fallback = "Desktop";
    FocusFollower follower;
    follower.SetRules(rules);
    const auto due = [&](std::uint64_t now) { return follower.Due(now).value_or("-"); };

    follower.Focus("game", "", 0);
    EXPECT_EQ(due(999), "-");  // not settled yet
    EXPECT_EQ(follower.NextCheck(), 1000u);
    EXPECT_EQ(due(1000), "Games");
    EXPECT_EQ(due(1001), "-");  // running: nothing more
    follower.Written(true);
    EXPECT_EQ(due(1100), "-");  // the mouse holds it
    EXPECT_EQ(follower.Now().active, "Games");
    EXPECT_EQ(follower.Now().application, "game");

    // Going through windows writes nothing; back where it was, nothing is due.
    follower.Focus("paint", "", 2000);
    follower.Focus("terminal", "", 2300);
    follower.Focus("game", "", 2600);
    EXPECT_EQ(due(5000), "-");

    // While a write runs the newest wish wins; those in between are never written.
    follower.Focus("paint", "", 6000);
    EXPECT_EQ(due(7000), "Drawing");
    follower.Focus("terminal", "", 7100);
    follower.Focus("game", "", 7200);
    follower.Focus("terminal", "", 7300);
    EXPECT_EQ(due(8500), "-");
    follower.Written(true);
    EXPECT_EQ(due(8500), "Desktop");
    follower.Written(true);
    EXPECT_EQ(follower.Now().application, "");

    // Unapplied edits hold it back until they are gone; a pause too.
    follower.Focus("game", "", 10000);
    follower.SetUserEditing(true);
    EXPECT_EQ(due(12000), "-");
    EXPECT_TRUE(follower.Now().waitingForEdits);
    follower.SetUserEditing(false);
    rules.paused = true;
    follower.SetRules(rules);
    EXPECT_EQ(due(12000), "-");
    rules.paused = false;
    follower.SetRules(rules);
    EXPECT_EQ(due(12000), "Games");

    // A write that failed is not tried again until the focus asks anew.
    follower.Written(false);
    EXPECT_EQ(due(20000), "-");
    follower.Focus("paint", "", 20000);
    EXPECT_EQ(due(21000), "Drawing");
}

TEST(FocusFollowerTest, NoApplicationGivesUpAnUnsettledWishAndKeepsWhatIsHeld) {
    FocusRules rules;
    rules.rules = {{"game", "Games"}, {"paint", "Drawing"}};
    rules.fallback = "Desktop";
    FocusFollower follower;
    follower.SetRules(rules);
    const auto due = [&](std::uint64_t now) { return follower.Due(now).value_or("-"); };
    follower.Focus("game", "", 0);
    EXPECT_EQ(due(1000), "Games");
    follower.Written(true);
    // Nothing has the focus for a moment, then the tool's window: nothing is due.
    follower.FocusLeft(2000);
    EXPECT_EQ(due(9000), "-");
    // Paint had the focus for a third of a second before: its wish is given up.
    follower.Focus("paint", "", 10000);
    follower.FocusLeft(10330);
    EXPECT_EQ(due(12000), "-");
    EXPECT_EQ(follower.Now().active, "Games");
    // A wish that settled, held back by the user's changes, still counts.
    follower.Focus("paint", "", 13000);
    follower.SetUserEditing(true);
    follower.FocusLeft(14500);
    follower.SetUserEditing(false);
    EXPECT_EQ(due(15000), "Drawing");
    // Deferred as it was to start: the mouse still holds Games, and Drawing waits on.
    follower.Deferred();
    EXPECT_EQ(follower.Now().active, "Games");
    EXPECT_EQ(due(15001), "Drawing");
}

TEST(FocusFollowerTest, NoDefaultLeavesTheMouseAsItIs) {
    FocusRules rules;
    rules.rules = {{"game", "Games"}};
    FocusFollower follower;
    follower.SetRules(rules);
    follower.Focus("terminal", "", 0);
    EXPECT_FALSE(follower.Due(5000));
    EXPECT_FALSE(follower.NextCheck());
}

}  // namespace
}  // namespace kestrova::testing
