/*
 * Turns focus changes into configuration writes, one at a time. Focus records a wish, and Due
 * hands it out once it has settled and nothing holds it back. After Due returns a configuration
 * the caller must report back through Written or Deferred, since Due returns nothing more until
 * then. The caller passes in the time, so no clock is read here.
 */
#include "device/session/focus_follower.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

std::string ExecutableOfProcess(std::uint32_t pid) {
    if (pid == 0) {
        return {};
    }
    const std::string process = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (::stat(process.c_str(), &info) != 0 || info.st_uid != ::getuid()) {
        return {};
    }
    char target[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t length = ::readlink((process + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return {};
    }
    const std::string path(target, static_cast<std::size_t>(length));
    return path.substr(path.rfind('/') + 1);
}

FocusFollower::Wish FocusFollower::Choose(std::uint64_t since) const {
    const FocusChoice choice = ConfigurationFor(rules_, focusedId_, focusedExecutable_);
    const std::string application = focusedId_.empty() ? focusedExecutable_ : focusedId_;
    return {choice.configuration, choice.rule != nullptr ? application : std::string(), since};
}

void FocusFollower::SetRules(FocusRules rules) {
    rules_ = std::move(rules);
    // The application that has the focus asks anew under the new rules, at once: the
    // user changed them, not the focus.
    if (wish_) {
        // With a start time of 0 the wish counts as settled once the clock has reached settleMs_.
        wish_ = Choose(0);
    }
}

void FocusFollower::Focus(const std::string& applicationId, const std::string& executable, std::uint64_t now) {
    focusedId_ = applicationId;
    focusedExecutable_ = executable;
    Wish wish = Choose(now);
    if (wish_ && wish_->configuration == wish.configuration) {
        // The same configuration, asked again: its settle time goes on.
        wish_->application = wish.application;
        return;
    }
    wish_ = std::move(wish);
}

void FocusFollower::FocusLeft(std::uint64_t now) {
    // With a settle time of 1000, a wish made at 5000 is given up when the focus leaves at 5400
    // but stays from 6000 on.
    if (wish_ && now < wish_->since + settleMs_ && !(held_ && held_->configuration == wish_->configuration)) {
        wish_ = held_;
    }
}

void FocusFollower::Deferred() {
    writing_ = false;
    held_ = heldBefore_;
}

std::optional<std::string> FocusFollower::Due(std::uint64_t now) {
    if (!wish_ || wish_->configuration.empty() || rules_.paused || writing_ || editing_) {
        return std::nullopt;
    }
    if (now < wish_->since + settleMs_) {
        return std::nullopt;
    }
    if (held_ && held_->configuration == wish_->configuration) {
        return std::nullopt;
    }
    writing_ = true;
    heldBefore_ = held_;
    // Recorded before the write has ended, so a focus that returns to the earlier configuration
    // meanwhile differs from held_ and is written back afterwards. Deferred undoes this from
    // heldBefore_.
    held_ = *wish_;
    return wish_->configuration;
}

void FocusFollower::Written(bool held) {
    writing_ = false;
    if (!held) {
        // After a failed write no configuration counts as held, so even the earlier one is written
        // again when next wished for.
        held_.reset();
        // A write that failed is not tried again until the focus asks anew.
        wish_.reset();
    }
}

std::optional<std::uint64_t> FocusFollower::NextCheck() const {
    if (!wish_ || wish_->configuration.empty() || rules_.paused) {
        return std::nullopt;
    }
    return wish_->since + settleMs_;
}

FocusFollower::Status FocusFollower::Now() const {
    Status status;
    status.paused = rules_.paused;
    if (held_) {
        status.active = held_->configuration;
        status.application = held_->application;
    }
    status.waitingForEdits = editing_ && wish_ && !wish_->configuration.empty() &&
                             (!held_ || held_->configuration != wish_->configuration);
    return status;
}

}  // namespace kestrova
