/*
 * Keeps each named configuration as a .json file in one folder. Every operation that takes a name
 * first runs NameProblem, since the name becomes part of a path. Save creates the folder if needed
 * and replaces the file in one step, Load works on a copy of the caller's record, and List parses
 * each candidate to tell the usable files from the damaged ones. Save, Load, Rename and Delete
 * return an error text for the user, where an empty string means success.
 */
#include "profiles.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bounded_file.h"
#include "record_json.h"

namespace kestrova {

namespace {

constexpr std::size_t kLongestName = 100;
const char* const kSuffix = ".json";

// Describes the errno of the call that just failed, so it has to come right after that call.
std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Makes the folder and those above it, for the user alone.
bool MakeFolder(const std::string& path) {
    std::string built;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = path.find('/', from);
        // Takes one more component each round: "/a/b" gives "", "/a" and "/a/b". The empty prefix
        // before the leading slash is skipped, and EEXIST is accepted because the upper folders
        // usually exist already.
        built = path.substr(0, slash == std::string::npos ? path.size() : slash);
        if (!built.empty() && ::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
        from = slash + 1;
    }
    struct stat info {};
    // mkdir also gives EEXIST for a plain file of that name, so this makes sure that a folder is
    // really there. stat follows links, so a link to a folder will do.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// lstat does not follow links, so even a symbolic link that leads nowhere counts as existing and
// its name as taken.
bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF): a name the window shows must come back to the same bytes.
bool IsUtf8(const std::string& text) {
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
        // A sequence cut off by the end of the text is refused before the loop below could read
        // past it.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            value = (value << 6) | (next & 0x3F);
        }
        // Indexed by length: the smallest value that needs that many bytes. C0 80 decodes to 0,
        // less than 0x80, and is refused as overlong.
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
    // A relative or empty value is ignored, so the folder does not depend on the working
    // directory; the .config folder under HOME is used instead.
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
    if (name[0] == '.') {
        return "the name may not start with a dot";
    }
    for (const char c : name) {
        if (c == '/' || c == '\\') {
            return "the name may not hold / or \\";
        }
        // Without the cast, where char is signed, the bytes of a multi-byte UTF-8 character would
        // be negative and pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "the name may not hold control characters";
        }
    }
    if (!IsUtf8(name)) {
        return "the name is not valid UTF-8 text";
    }
    return {};
}

ProfileStore::Listing ProfileStore::List() const {
    Listing listing;
    DIR* folder = ::opendir(folder_.c_str());
    if (folder == nullptr) {
        return listing;  // none saved yet
    }
    const std::size_t suffix = std::strlen(kSuffix);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string file = entry->d_name;
        // The "<=" also drops a file called just ".json", which would leave an empty name.
        if (file.size() <= suffix || file.compare(file.size() - suffix, suffix, kSuffix) != 0) {
            continue;
        }
        const std::string name = file.substr(0, file.size() - suffix);
        // A file whose name the other methods would refuse is left out, since it could not be
        // loaded, renamed or deleted through this class.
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
    // readdir gives no particular order; sorting keeps the lists the same from call to call.
    std::sort(listing.names.begin(), listing.names.end());
    std::sort(listing.damaged.begin(), listing.damaged.end());
    return listing;
}

std::string ProfileStore::Save(const std::string& name, const SettingsRecord& record, bool* replaced) const {
    if (std::string wrong = NameProblem(name); !wrong.empty()) {
        return wrong;
    }
    if (!MakeFolder(folder_)) {
        return SystemError(folder_);
    }
    // Written to a file of its own beside, then moved over: a configuration always holds
    // one whole save, even when two programs save the same name at once.
    const std::string path = PathOf(name);
    // Asked before the write, because afterwards the path exists either way. It is set even if the
    // write then fails, so it means something only together with an empty result.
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
    // Reached only when reading, parsing and applying all succeeded; an earlier return leaves the
    // caller's record as it was.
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
    // rename would silently replace an existing target, so a taken name is refused first. Renaming
    // to the same name is let through and changes nothing.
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
    // unlink itself tells whether the file was there, so no check beforehand is needed, which
    // another program could make out of date.
    if (::unlink(PathOf(name).c_str()) != 0) {
        return errno == ENOENT ? "no configuration is called \"" + name + "\"" : SystemError(PathOf(name));
    }
    return {};
}

}  // namespace kestrova
