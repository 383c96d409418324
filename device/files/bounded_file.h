// Reads a file the user names, never more than a limit: a file that is larger (or a
// device or pipe that goes on) is refused before it costs memory. Files the tool finds
// in its own folders are read more strictly still: only a regular file, never through a
// symbolic link, and never waiting on whatever stands at the name.
#pragma once

#include <cstddef>
#include <string>

namespace kestrova {

enum class FileKinds {
    // Whatever the user named on the command line: a pipe or a link is what they meant.
    Named,
    // A regular file only, opened without blocking and without following a link.
    RegularOnly,
};

// The file's whole text, or an error text ("cannot be read: ...", "is larger than ...").
// "-" reads standard input.
std::string ReadBoundedFile(const std::string& path, std::size_t limit, std::string& text,
                            FileKinds kinds = FileKinds::Named);

// Writes `text` to a new file beside `path`, made for this process alone (never through a
// link, never one another program is writing), and renames it over `path`: the name always
// holds one whole write. An error text, or empty.
std::string ReplaceFileAtomically(const std::string& path, const std::string& text, unsigned mode = 0600);

// Makes the folder and those above it that are missing, for the user alone; whether the
// folder stands there now.
bool MakeUserFolder(const std::string& path);

}  // namespace kestrova
