// Text helpers shared by the readers: the one white-space set, trimming, the number reading of a
// text, and UTF-8 <-> UTF-16 conversion that never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumatrove {

// Tab, LF, VT, FF, CR, space, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000 and U+FEFF. U+0085 and U+180E are not white space.
bool isWhiteSpace(char16_t c) noexcept;

// Removes white space at both ends.
std::u16string_view trimWhiteSpace(std::u16string_view text) noexcept;

// Reads a whole (trimmed) text as a number: empty -> 0; an optional sign and "Infinity" or a
// decimal numeral with optional exponent (nearest double); or, unsigned, 0x/0o/0b and digits.
// Anything else is not a number.
std::optional<double> readNumberText(std::u16string_view text) noexcept;

// Digits of base 2, 8 or 16 (1, 3 or 4 bits a digit) to the nearest double, ties to even, however
// many there are; as JavaScript's Number("0x...") reads them. Empty or a bad digit: nothing.
std::optional<double> radixToDouble(std::u16string_view digits, int bitsPerDigit) noexcept;

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// UTF-8 to UTF-16; every bad sequence (maximal subpart) becomes U+FFFD.
std::u16string fromUtf8(std::string_view text);

}  // namespace lumatrove
