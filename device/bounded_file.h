// Reads a file the user names, never more than a limit: a file that is larger (or a
// device or pipe that goes on) is refused before it costs memory.
#pragma once

#include <cstddef>
#include <string>

namespace kestrova {

// The file's whole text, or an error text ("cannot be read: ...", "is larger than ...").
// "-" reads standard input.
std::string ReadBoundedFile(const std::string& path, std::size_t limit, std::string& text);

}  // namespace kestrova
