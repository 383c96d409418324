/*
 * Stores each settings record as a JSON file named after the configuration, and keeps a limited
 * number of dated copies in a second store reached through Kept(). Names become file names, so the
 * methods that take one check it with NameProblem before they touch the disk. Keep works on the
 * second store with the same List, Save and Delete, and orders its files by modification time,
 * which it sets itself where the clock is too coarse. Load looks in the main folder first and then
 * among the kept copies.
 */
#include "device/files/profiles.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/files/bounded_file.h"
#include "device/files/record_json.h"

namespace kestrova {

namespace {

constexpr std::size_t kLongestName = 100;
const char* const kSuffix = ".json";

bool PathExists(const std::string& path) {
    // lstat looks at the name itself, so even a link that leads nowhere counts as taken.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF): a name the window shows must come back to the same bytes.
bool IsUtf8(const std::string& text) {
    // Each lead byte gives the length and the first bits, and each following byte adds six more.
    // For C3 A9 the value starts as 3 and becomes (3 << 6) | 0x29 = 0xE9, which is a valid
    // two-byte character.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            value = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            value = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            value = byte & 0x07;
        } else {
            return false;
        }
        // Checked before the loop below reads on, so a character cut off at the end of the text is
        // refused.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // Indexed by length: the smallest value that needs that many bytes. C0 AF decodes to 0x2F,
        // below 0x80, and is refused as overlong.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string ProfileStore::DefaultFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over, so the folder does not depend on where the
    // program was started.
    std::string base = config != nullptr && config[0] == '/' ? config : "";
    if (base.empty()) {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/kestrova-config/profiles";
}

std::string ProfileStore::NameProblem(const std::string& name) {
    if (name.empty()) {
        return "a configuration needs a name";
    }
    if (name.size() > kLongestName) {
        return "the name is longer than 100 characters";
    }
    // This also rules out "." and "..", and keeps names from becoming hidden files.
    if (name[0] == '.') {
        return "the name may not start with a dot";
    }
    for (const char c : name) {
        if (c == '/' || c == '\\') {
            return "the name may not hold / or \\";
        }
        // Without the cast, the bytes of UTF-8 letters would be negative where char is signed and
        // would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "the name may not hold control characters";
        }
    }
    if (!IsUtf8(name)) {
        return "the name is not valid UTF-8 text";
    }
    return {};
}

namespace {

// "13 Dec 14:02", in English whatever the locale: a name scripts can type.
std::string KeptTime(std::time_t when) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    // There are no seconds and no year, so two copies can get the same text; Keep then adds a
    // number.
    std::snprintf(text, sizeof text, "%d %s %02d:%02d", local.tm_mday, kMonths[local.tm_mon % 12], local.tm_hour,
                  local.tm_min);
    return text;
}

}  // namespace

namespace {

// Dates the file after every other kept one, even where the clock's steps are coarser
// than the saves: the time of the file orders the kept settings.
void MakeNewest(const std::string& path, timespec newest) {
    struct stat saved {};
    if (::lstat(path.c_str(), &saved) == 0 &&
        (saved.st_mtim.tv_sec < newest.tv_sec ||
         (saved.st_mtim.tv_sec == newest.tv_sec && saved.st_mtim.tv_nsec <= newest.tv_nsec))) {
        timespec later = newest;
        // One nanosecond past the newest, with the carry: 5 s 999999999 ns becomes 6 s 0 ns. A
        // file already later than the newest keeps its time.
        if (++later.tv_nsec >= 1000000000) {
            later.tv_nsec = 0;
            ++later.tv_sec;
        }
        const timespec times[2] = {later, later};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

}  // namespace

// One pass over the kept copies finds both the newest time and a copy with the same contents. If
// there is such a copy, it is only dated anew and its name returned, with `fresh` false. Otherwise
// a new one is named, saved and dated, and the oldest ones are removed. An empty return means the
// save failed and `error` says why.
std::string ProfileStore::Keep(const std::string& change, const SettingsRecord& record, std::time_t when,
                               std::string& error, bool* fresh) const {
    const ProfileStore kept = Kept();
    error.clear();
    if (fresh != nullptr) {
        *fresh = false;
    }
    timespec newest{0, 0};
    // Compared as text with each file, so a copy counts as the same only if it is byte for byte
    // what Save would write now.
    const std::string asSaved = RecordToJson(record);
    std::string same;
    for (const std::string& other : kept.List().names) {
        struct stat info {};
        if (::lstat(kept.PathOf(other).c_str(), &info) == 0 &&
            (info.st_mtim.tv_sec > newest.tv_sec ||
             (info.st_mtim.tv_sec == newest.tv_sec && info.st_mtim.tv_nsec > newest.tv_nsec))) {
            newest = info.st_mtim;
        }
        std::string text;
        // Once a match is found no more files are read here, but the loop goes on, because the
        // newest time must cover all of them.
        if (same.empty() && ReadBoundedFile(kept.PathOf(other), kLargestBackup, text, FileKinds::RegularOnly).empty() &&
            text == asSaved) {
            same = other;
        }
    }
    if (!same.empty()) {
        MakeNewest(kept.PathOf(same), newest);
        return same;
    }
    // A name has room for 100 bytes: a long change is cut, between whole characters.
    std::string what = change;
    if (what.size() > 70) {
        // 67 bytes and the dots make 70. With ", " and a time of at most 12 bytes that is 84,
        // which leaves 16 of the 100 for a number such as " (2)".
        std::size_t cut = 67;
        // A byte of the form 10xxxxxx continues a character, so the cut moves back until it stands
        // at the start of one.
        while (cut > 0 && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        what = what.substr(0, cut) + "...";
    }
    const std::string base = what + ", " + KeptTime(when);
    std::string name = base;
    // Exists is false for a name that NameProblem refuses, so the loop ends for those too, and
    // Save below reports the problem.
    for (int number = 2; kept.Exists(name); ++number) {
        name = base + " (" + std::to_string(number) + ")";
    }
    if (error = kept.Save(name, record); !error.empty()) {
        return {};
    }
    if (fresh != nullptr) {
        *fresh = true;
    }
    // Must come before KeptNames: the removal goes by file time, and a new copy that tied with an
    // older one could otherwise be sorted behind it and deleted.
    MakeNewest(kept.PathOf(name), newest);
    // The oldest beyond the last few go.
    const std::vector<std::string> names = KeptNames();
    // The names come newest first, so those from index kKeptCount on are the oldest. A failed
    // Delete is passed over; the file is tried again when the next new copy is kept.
    for (std::size_t i = kKeptCount; i < names.size(); ++i) {
        kept.Delete(names[i]);
    }
    return name;
}

std::vector<std::string> ProfileStore::KeptNames() const {
    const ProfileStore kept = Kept();
    std::vector<std::pair<std::int64_t, std::string>> dated;
    // List leaves damaged files out of `names`, so they neither count towards the limit nor get
    // removed by it.
    for (const std::string& name : kept.List().names) {
        struct stat info {};
        if (::lstat(kept.PathOf(name).c_str(), &info) == 0) {
            dated.emplace_back(static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, name);
        }
    }
    std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        // Newest first; equal times fall back to the name, so that the order does not depend on
        // how the folder is read.
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    std::vector<std::string> names;
    for (auto& [time, name] : dated) {
        names.push_back(std::move(name));
    }
    return names;
}

// Every candidate is read and parsed in full, so a name in `names` was loadable at that moment.
// Files that fail go to `damaged` with the reason, and a folder that cannot be opened gives an
// empty listing.
ProfileStore::Listing ProfileStore::List() const {
    Listing listing;
    DIR* folder = ::opendir(folder_.c_str());
    if (folder == nullptr) {
        return listing;  // none saved yet
    }
    const std::size_t suffix = std::strlen(kSuffix);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string file = entry->d_name;
        // The <= also skips a file called just ".json", whose name would be empty.
        if (file.size() <= suffix || file.compare(file.size() - suffix, suffix, kSuffix) != 0) {
            continue;
        }
        const std::string name = file.substr(0, file.size() - suffix);
        // Such a file could not be loaded or deleted by name, so it is left out altogether and not
        // shown as damaged.
        if (!NameProblem(name).empty()) {
            continue;
        }
        std::string text;
        Backup backup;
        std::string wrong = ReadBoundedFile(PathOf(name), kLargestBackup, text, FileKinds::RegularOnly);
        if (wrong.empty()) {
            wrong = ParseBackup(text, backup);
        }
        if (wrong.empty()) {
            listing.names.push_back(name);
        } else {
            listing.damaged.emplace_back(name, wrong);
        }
    }
    ::closedir(folder);
    std::sort(listing.names.begin(), listing.names.end());
    std::sort(listing.damaged.begin(), listing.damaged.end());
    return listing;
}

std::string ProfileStore::Save(const std::string& name, const SettingsRecord& record, bool* replaced) const {
    if (std::string wrong = NameProblem(name); !wrong.empty()) {
        return wrong;
    }
    if (!MakeUserFolder(folder_)) {
        return SystemError(folder_);
    }
    // Written to a file of its own beside, then moved over: a configuration always holds
    // one whole save, even when two programs save the same name at once.
    const std::string path = PathOf(name);
    // Asked before the write, as afterwards the path exists in either case. On the early returns
    // above, `replaced` is not set.
    if (replaced != nullptr) {
        *replaced = PathExists(path);
    }
    return ReplaceFileAtomically(path, RecordToJson(record));
}

std::string ProfileStore::Load(const std::string& name, SettingsRecord& record, ConnectionKind kind) const {
    if (std::string wrong = NameProblem(name); !wrong.empty()) {
        return wrong;
    }
    const std::string path = PathOf(name);
    // A configuration of the user's hides a kept copy with the same name. The call goes one store
    // down only when the name exists there, so an unknown name ends at the message below.
    if (!PathExists(path) && Kept().Exists(name)) {
        return Kept().Load(name, record, kind);
    }
    if (!PathExists(path)) {
        return "no configuration is called \"" + name + "\"";
    }
    std::string text;
    if (std::string wrong = ReadBoundedFile(path, kLargestBackup, text, FileKinds::RegularOnly); !wrong.empty()) {
        return "\"" + name + "\" " + wrong;
    }
    Backup backup;
    if (std::string wrong = ParseBackup(text, backup); !wrong.empty()) {
        return "\"" + name + "\" is damaged: " + wrong;
    }
    // Over the cable the mouse reports at 1000 Hz whatever it keeps for wireless: the
    // rate kept stays, as when the user works the report rate list.
    SettingsRecord loaded = record;
    const bool wired = kind == ConnectionKind::Wired;
    if (std::string wrong = ApplyBackup(backup, loaded, wired ? ConnectionKind::None : kind); !wrong.empty()) {
        return "\"" + name + "\": " + wrong;
    }
    if (wired) {
        loaded.pollingRate = record.pollingRate;
    }
    record = loaded;
    return {};
}

bool ProfileStore::Exists(const std::string& name) const {
    return NameProblem(name).empty() && PathExists(PathOf(name));
}

std::string ProfileStore::Rename(const std::string& from, const std::string& to) const {
    for (const std::string* name : {&from, &to}) {
        if (std::string wrong = NameProblem(*name); !wrong.empty()) {
            return wrong;
        }
    }
    if (!PathExists(PathOf(from))) {
        return "no configuration is called \"" + from + "\"";
    }
    // rename would silently replace the target, so a taken name is refused first. Renaming to the
    // same name is let through and changes nothing.
    if (from != to && PathExists(PathOf(to))) {
        return "a configuration is already called \"" + to + "\"";
    }
    if (::rename(PathOf(from).c_str(), PathOf(to).c_str()) != 0) {
        return SystemError(PathOf(to));
    }
    return {};
}

std::string ProfileStore::Delete(const std::string& name) const {
    if (std::string wrong = NameProblem(name); !wrong.empty()) {
        return wrong;
    }
    if (::unlink(PathOf(name).c_str()) != 0) {
        // The missing file is recognised from unlink's own error, with no separate check
        // beforehand. Unlike Load, this looks only in this store's folder, not among the kept
        // copies.
        return errno == ENOENT ? "no configuration is called \"" + name + "\"" : SystemError(PathOf(name));
    }
    return {};
}

}  // namespace kestrova
