/*
 * Recognises the mouse and its dongle by the ID texts inside a kernel device name. NameCarries
 * ignores case, while IsMouseName and IsDongleName need the exact upper-case texts.
 */
#include "device/link/device_names.h"

#include <algorithm>
#include <cctype>

namespace kestrova {

namespace {

// In "0003:5A17:4C32.000A" the vendor text is found at 5 and the mouse text at 10, so both count;
// a name that begins with "5A17" gives position 0 and is refused.
bool FoundAfterFirstCharacter(const std::string& name, const std::string& text) {
    const std::size_t position = name.find(text);
    return position != std::string::npos && position > 0;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

bool NameCarries(const std::string& name, const std::string& text) {
    return Upper(name).find(Upper(text)) != std::string::npos;
}

bool IsMouseName(const std::string& name) {
    return FoundAfterFirstCharacter(name, kVendorIdText) && FoundAfterFirstCharacter(name, kMouseIdText);
}

bool IsDongleName(const std::string& name) {
    return FoundAfterFirstCharacter(name, kVendorIdText) && FoundAfterFirstCharacter(name, kDongleIdText);
}

}  // namespace kestrova
