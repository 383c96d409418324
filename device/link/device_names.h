// How the kernel's device names carry the vendor and product IDs: "0003:5A17:4C32.000A"
// (bus, vendor, product, instance), in upper-case hex.
#pragma once

#include <string>

namespace kestrova {

inline constexpr const char* kVendorIdText = "5A17";
inline constexpr const char* kMouseIdText = "4C32";
inline constexpr const char* kDongleIdText = "4C30";

// Whether `name` holds `text`, in either case.
bool NameCarries(const std::string& name, const std::string& text);
// Whether `name` holds both texts, each after its first character.
bool IsMouseName(const std::string& name);
bool IsDongleName(const std::string& name);

}  // namespace kestrova
