// Named configurations: whole settings saved under a name, one file each in the
// backup format of kestrova-ctl export, under $XDG_CONFIG_HOME/kestrova-config/profiles
// (or ~/.config/...). A name is checked before any file is touched; a damaged file is
// reported by name and never loaded in part.
#pragma once

#include <ctime>

#include <string>
#include <vector>

#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"

namespace kestrova {

class ProfileStore {
public:
    // The user's folder of named configurations.
    static std::string DefaultFolder();
    explicit ProfileStore(std::string folder) : folder_(std::move(folder)) {}
    const std::string& Folder() const { return folder_; }

    // Why a name cannot be used, or empty: it must not be empty, hold a path separator
    // or a control character, start with a dot, be longer than 100 bytes, or be other
    // than UTF-8 text.
    static std::string NameProblem(const std::string& name);

    struct Listing {
        std::vector<std::string> names;  // sorted
        // A file that is not a readable configuration (a FIFO, a device or a link among
        // them, which are never opened), with what is wrong with it.
        std::vector<std::pair<std::string, std::string>> damaged;
    };
    Listing List() const;

    // Each returns an error text, or empty when it was done. `replaced` tells whether a
    // configuration of that name was there before.
    std::string Save(const std::string& name, const SettingsRecord& record, bool* replaced = nullptr) const;
    // What `record` becomes with the configuration on top of it, under the rules of the
    // connection in use (over the cable the report rate kept for wireless stays).
    // On any error the record is left as it was.
    std::string Load(const std::string& name, SettingsRecord& record, ConnectionKind kind) const;
    std::string Rename(const std::string& from, const std::string& to) const;
    std::string Delete(const std::string& name) const;

    // Settings kept before a change that replaces them (a factory reset, a loaded
    // configuration, an import), so that it can be undone: the last kKeptCount, in a
    // folder of their own beside the user's, each named for the change and the local
    // time ("Before Factory Reset, 13 Dec 14:02"). Load finds them by name too.
    static constexpr std::size_t kKeptCount = 10;
    ProfileStore Kept() const { return ProfileStore(folder_ + "/automatic"); }
    // Keeps `record`: the name it was kept under, or empty with `error` set. Settings
    // already kept are not kept twice: their copy becomes the newest and its name is
    // given, with `fresh` false.
    std::string Keep(const std::string& change, const SettingsRecord& record, std::time_t when, std::string& error,
                     bool* fresh = nullptr) const;
    // The names kept, newest first.
    std::vector<std::string> KeptNames() const;

    // Whether something stands at the name's file (a damaged file counts).
    bool Exists(const std::string& name) const;
    std::string PathOf(const std::string& name) const { return folder_ + "/" + name + ".json"; }

private:
    std::string folder_;
};

}  // namespace kestrova
