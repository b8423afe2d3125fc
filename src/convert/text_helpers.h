// Text helpers shared by the readers, writers and host: the one white-space set, trimming, the
// number reading of a text, hexadecimal digits, the UTF-8 rules, UTF-8 <-> UTF-16 conversion that
// never fails, and JSON string escaping.
#pragma once

#include <cstdint>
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

// 0-15 for 0-9, a-f and A-F; -1 for any other code unit.
inline int hexDigitValue(char16_t c) noexcept {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// What a byte at the start of a UTF-8 sequence allows: `continuations` more bytes (0 for a byte
// that cannot start a sequence of two or more), the range of the first of them (which rules out
// overlong forms, surrogates and code points past U+10FFFF), and the code point bits it carries.
struct Utf8Lead {
    int continuations = 0;
    unsigned char firstMin = 0x80;
    unsigned char firstMax = 0xBF;
    std::uint32_t bits = 0;
};
inline Utf8Lead utf8LeadOf(unsigned char b) noexcept {
    if (b >= 0xC2 && b <= 0xDF) return Utf8Lead{1, 0x80, 0xBF, b & 0x1Fu};
    if (b >= 0xE0 && b <= 0xEF) {
        return Utf8Lead{2, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80),
                        static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF), b & 0x0Fu};
    }
    if (b >= 0xF0 && b <= 0xF4) {
        return Utf8Lead{3, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80),
                        static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF), b & 0x07u};
    }
    return Utf8Lead{};
}

// Appends the UTF-8 form of a code point (U+0000-U+10FFFF; surrogates are the caller's concern).
void appendUtf8(std::string& out, char32_t c);

// Appends one code point as UTF-16.
inline void appendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// Digits of base 2, 8 or 16 (1, 3 or 4 bits a digit) to the nearest double, ties to even, however
// many there are; as JavaScript's Number("0x...") reads them. Empty or a bad digit: nothing.
std::optional<double> radixToDouble(std::u16string_view digits, int bitsPerDigit) noexcept;

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// UTF-8 to UTF-16; every bad sequence (maximal subpart) becomes U+FFFD.
std::u16string fromUtf8(std::string_view text);

// Appends `text` as a quoted JSON string: '"', '\' and the controls escaped (\b \t \n \f \r, the
// others as \u00xx), a lone surrogate as its lower-case \uxxxx escape, everything else as it is.
void appendJsonString(std::u16string& out, std::u16string_view text);

}  // namespace lumatrove
