/*
 * Names virtual-key codes and converts them to and from the usage IDs that keyboard actions store.
 * Both conversions read the same two tables, first the runs of consecutive codes and then the
 * single pairs, one forwards and the other backwards. The two tables share no code and no usage,
 * so the order of the searches does not alter a result; a new entry has to keep it so. A code in
 * neither table passes through as it is.
 */
#include "device/protocol/key_tables.h"

#include <array>
#include <utility>

namespace kestrova {

namespace {

struct KeyName {
    std::uint16_t virtualKey;
    const char* name;
};

// Every named key. Some names carry a trailing blank, as the device's tool always showed them.
constexpr KeyName kNames[] = {
    {0x01, "Left Button"}, {0x02, "Right Button"}, {0x04, "Middle Button"},
    {0x08, "BACK"}, {0x09, "TAB"}, {0x0C, "CLEAR"}, {0x0D, "ENTER"},
    {0x13, "PAUSE"}, {0x14, "CAPS LOCK"}, {0x1B, "ESC"},
    {0x20, "SPACE"}, {0x21, "PAGE UP"}, {0x22, "PAGE DOWN"}, {0x23, "END"}, {0x24, "HOME"},
    {0x25, "LEFT ARROW"}, {0x26, "UP ARROW "}, {0x27, "RIGHT ARROW"}, {0x28, "DOWN ARROW"},
    {0x29, "SELECT"}, {0x2A, "PRINT"}, {0x2B, "EXECUTE"}, {0x2C, "PRINT SCREEN"}, {0x2D, "INS"},
    {0x2E, "DEL"}, {0x2F, "HELP"},
    {0x30, "0"}, {0x31, "1"}, {0x32, "2"}, {0x33, "3"}, {0x34, "4"},
    {0x35, "5"}, {0x36, "6"}, {0x37, "7"}, {0x38, "8"}, {0x39, "9"},
    {0x41, "A"}, {0x42, "B"}, {0x43, "C"}, {0x44, "D"}, {0x45, "E"}, {0x46, "F"}, {0x47, "G"},
    {0x48, "H"}, {0x49, "I"}, {0x4A, "J"}, {0x4B, "K"}, {0x4C, "L"}, {0x4D, "M"}, {0x4E, "N"},
    {0x4F, "O"}, {0x50, "P"}, {0x51, "Q"}, {0x52, "R"}, {0x53, "S"}, {0x54, "T"}, {0x55, "U"},
    {0x56, "V"}, {0x57, "W"}, {0x58, "X"}, {0x59, "Y"}, {0x5A, "Z"},
    {0x5B, "Left Window"}, {0x5C, "Right Window"}, {0x5D, "Application"},
    // The keypad digits are named as the main row's.
    {0x60, "0"}, {0x61, "1"}, {0x62, "2"}, {0x63, "3"}, {0x64, "4"},
    {0x65, "5"}, {0x66, "6"}, {0x67, "7"}, {0x68, "8"}, {0x69, "9"},
    {0x6A, "*"}, {0x6B, "+"}, {0x6D, "-"}, {0x6E, "."}, {0x6F, "/"},
    {0x70, "F1"}, {0x71, "F2"}, {0x72, "F3"}, {0x73, "F4"}, {0x74, "F5"}, {0x75, "F6"},
    {0x76, "F7"}, {0x77, "F8"}, {0x78, "F9"}, {0x79, "F10"}, {0x7A, "F11"}, {0x7B, "F12"},
    {0x7C, "F13"}, {0x7D, "F14"}, {0x7E, "F15"}, {0x7F, "F16"}, {0x80, "F17"}, {0x81, "F18"},
    {0x82, "F19"}, {0x83, "F20"}, {0x84, "F21"}, {0x85, "F22"}, {0x86, "F23"}, {0x87, "F24"},
    {0x90, "NUM LOCK"}, {0x91, "SCROLL LOCK"},
    {0xA0, "Left SHIFT"}, {0xA1, "Right SHIFT"}, {0xA2, "Left CONTROL"}, {0xA3, "Right CONTROL"},
    {0xA4, "Left ALT"}, {0xA5, "Right ALT"},
    {0xA6, "Browser Back"}, {0xA7, "Browser Forward"}, {0xA8, "Browser Refresh"},
    {0xAE, "Volume Down"}, {0xAF, "Volume Up "},
    {0xBA, ";"}, {0xBB, "+"}, {0xBC, ","}, {0xBD, "-"}, {0xBE, "."}, {0xBF, "/"}, {0xC0, "`"},
    {0xDB, "["}, {0xDC, "\\"}, {0xDD, "]"}, {0xDE, "'"},
    {0xFF, "Fn"},
};
// The array takes its size from its rows, so a row lost or added in an edit stops the build here
// until the count is changed too.
static_assert(std::size(kNames) == 129);

// One key outside the runs. The 0 keys are here because 0 precedes 1 among the virtual-key codes
// but follows 9 among the usages: 0x30 pairs with 0x27, while 1 to 9 take 0x1E to 0x26.
struct Usage {
    std::uint16_t virtualKey;
    std::uint16_t usage;
};

// Keys whose usage is not a run of the letters, digits or function keys.
constexpr Usage kUsages[] = {
    {0x30, 0x27}, {0x0D, 0x28}, {0x1B, 0x29}, {0x08, 0x2A}, {0x09, 0x2B}, {0x20, 0x2C},
    {0xBD, 0x2D}, {0xBB, 0x2E}, {0xDB, 0x2F}, {0xDD, 0x30}, {0xDC, 0x31},
    {0xBA, 0x33}, {0xDE, 0x34}, {0xC0, 0x35}, {0xBC, 0x36}, {0xBE, 0x37}, {0xBF, 0x38},
    {0x14, 0x39}, {0x2C, 0x46}, {0x91, 0x47}, {0x13, 0x48}, {0x03, 0x48},
    {0x2D, 0x49}, {0x24, 0x4A}, {0x21, 0x4B}, {0x2E, 0x4C}, {0x23, 0x4D}, {0x22, 0x4E},
    {0x27, 0x4F}, {0x25, 0x50}, {0x28, 0x51}, {0x26, 0x52}, {0x90, 0x53},
    {0x6F, 0x54}, {0x6A, 0x55}, {0x6D, 0x56}, {0x6B, 0x57}, {0x60, 0x62}, {0x6E, 0x63},
    {0x5D, 0x65}, {0xAF, 0x80}, {0xAE, 0x81},
    {0xA2, 0xE0}, {0xA0, 0xE1}, {0xA4, 0xE2}, {0x5B, 0xE3},
    {0xA3, 0xE4}, {0xA1, 0xE5}, {0xA5, 0xE6}, {0x5C, 0xE7},
};

// Runs of consecutive codes with consecutive usages: first code, last code, first usage.
struct UsageRun {
    std::uint16_t first;
    std::uint16_t last;
    std::uint16_t usage;
};
// A run's last usage is implied by its length: F1 to F12 span 11 steps, so their usages end at
// 0x3A + 0x0B = 0x45.
constexpr UsageRun kUsageRuns[] = {
    {0x41, 0x5A, 0x04},  // A to Z
    {0x31, 0x39, 0x1E},  // 1 to 9
    {0x70, 0x7B, 0x3A},  // F1 to F12
    {0x61, 0x69, 0x59},  // keypad 1 to 9
};

}  // namespace

std::string VirtualKeyName(std::uint16_t virtualKey) {
    // A code that is not listed, 0 included, gives an empty string; ActionKnown and KeyOfName rely
    // on that to reject codes without a name.
    for (const KeyName& entry : kNames) {
        if (entry.virtualKey == virtualKey) {
            return entry.name;
        }
    }
    return {};
}

std::uint16_t VirtualKeyToUsage(std::uint16_t virtualKey) {
    for (const UsageRun& run : kUsageRuns) {
        if (virtualKey >= run.first && virtualKey <= run.last) {
            // F5 is 0x74, four past the run's 0x70, so it becomes 0x3A + 4 = 0x3E.
            return static_cast<std::uint16_t>(run.usage + (virtualKey - run.first));
        }
    }
    for (const Usage& entry : kUsages) {
        if (entry.virtualKey == virtualKey) {
            return entry.usage;
        }
    }
    // Browser Back, 0xA6, has no usage here and is stored as 0xA6; the reverse lookup finds no
    // entry for it either and gives 0xA6 back.
    return virtualKey;
}

std::uint16_t UsageToVirtualKey(std::uint16_t usage) {
    for (const UsageRun& run : kUsageRuns) {
        // Usage 0x1D is 25 past 0x04 and still among the letters, giving 0x5A, Z; 0x1E already
        // starts the digits.
        if (usage >= run.usage && usage <= run.usage + (run.last - run.first)) {
            return static_cast<std::uint16_t>(run.first + (usage - run.usage));
        }
    }
    // The first code listed for a usage wins: PAUSE for 0x48.
    for (const Usage& entry : kUsages) {
        if (entry.usage == usage) {
            return entry.virtualKey;
        }
    }
    return usage;
}

}  // namespace kestrova
