// Reading a number out of a digits-only edit, and the two prompts of a read that
// finds none or finds it out of range.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

namespace kestrova::dialog {

class DigitEdit;

inline constexpr const char* kNotANumberPrompt = "Enter a positive integer.";
inline constexpr const char* kOutOfRangePrompt = "Enter an integer between %1 and %2.";

// The number at the start of the text, held at the largest 32-bit value instead of
// overflowing; none when the text does not start with a digit.
std::optional<std::uint32_t> LeadingNumber(const QString& text);

// Reads the edit's number into `value`. With none, `value` stays, and the prompt
// "Enter a positive integer." comes up; the edit then gets the focus back with its
// whole text selected.
bool ReadNumber(DigitEdit* edit, QWidget* parent, std::uint32_t& value);
// False, with the prompt "Enter an integer between low and high." shown the same way,
// when the edit's value lies outside low..high.
bool CheckRange(DigitEdit* edit, QWidget* parent, std::uint32_t value, std::uint32_t low, std::uint32_t high);

}  // namespace kestrova::dialog
