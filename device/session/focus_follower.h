// Follows the application in use with the mouse's configuration, by the user's rules:
// what to write and when. It decides only; the owner of the mouse writes, through the
// same commands as any other change. A focus counts once its application has held it
// for the settle time, so that going through windows writes nothing; nothing is written
// while the user has changes not yet applied (it waits for them), while switching is
// paused, or while a write runs: the newest wish wins when it ends, nothing queues up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/files/focus_rules.h"

namespace kestrova {

// The name of a process's executable (from /proc), when the process is the user's own;
// empty otherwise or when it cannot be told (0, gone, not readable).
std::string ExecutableOfProcess(std::uint32_t pid);

class FocusFollower {
public:
    static constexpr std::uint64_t kSettleMs = 1000;
    explicit FocusFollower(std::uint64_t settleMs = kSettleMs) : settleMs_(settleMs) {}

    void SetRules(FocusRules rules);
    const FocusRules& Rules() const { return rules_; }
    // The application that has the focus now, by its id and its executable's name (either
    // may be empty), at `now` (milliseconds on the owner's clock).
    void Focus(const std::string& applicationId, const std::string& executable, std::uint64_t now);
    // The focus went to no application (desktops report such a moment between two
    // windows) or to the tool's own window: a wish that has not settled yet is given up,
    // and the mouse keeps what it holds.
    void FocusLeft(std::uint64_t now);
    // Whether the user has changes in the window not yet applied.
    void SetUserEditing(bool editing) { editing_ = editing; }

    // The configuration to write now, if any; the follower then counts a write as running.
    std::optional<std::string> Due(std::uint64_t now);
    // The write Due asked for has ended; whether the mouse holds that configuration now.
    void Written(bool held);
    // The write Due asked for did not start (the user began changes meanwhile): the wish
    // waits on, and the mouse holds what it held.
    void Deferred();
    // When Due may next have something to write, if it waits for the settle time.
    std::optional<std::uint64_t> NextCheck() const;

    // What the band and the tray say.
    struct Status {
        std::string active;       // the configuration the mouse holds by the rules, or empty
        std::string application;  // the application whose rule chose it; empty: the default
        bool waitingForEdits = false;
        bool paused = false;
    };
    Status Now() const;
    // The configuration the focused application asks for, or empty.
    std::string Wished() const { return wish_ ? wish_->configuration : std::string(); }

private:
    struct Wish {
        std::string configuration;
        std::string application;  // whose rule chose it; empty: the default
        std::uint64_t since = 0;
    };
    // Which configuration the focused application asks for under the rules.
    Wish Choose(std::uint64_t since) const;
    std::string focusedId_;
    std::string focusedExecutable_;
    std::uint64_t settleMs_;
    FocusRules rules_;
    std::optional<Wish> wish_;
    std::optional<Wish> held_;
    std::optional<Wish> heldBefore_;  // while a write runs: what was held before it
    bool writing_ = false;
    bool editing_ = false;
};

}  // namespace kestrova
