// Text helpers shared by the readers, writers and host: the one white-space set, trimming, the
// number reading of a text, hexadecimal digits, the UTF-8 rules, UTF-8 <-> UTF-16 conversion that
// never fails, and JSON string escaping.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace lumatrove {

// Tab, LF, VT, FF, CR, space, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000 and U+FEFF. U+0085 and U+180E are not white space.
bool isWhiteSpace(char16_t c) noexcept;

std::u16string_view trimWhiteSpace(std::u16string_view text) noexcept;

// Reads a whole (trimmed) text as a number: empty -> 0; an optional sign and "Infinity" or a
// decimal numeral with optional exponent (nearest double); or, unsigned, 0x/0o/0b and digits.
// Anything else is not a number.
std::optional<double> readNumberText(std::u16string_view text) noexcept;

inline bool isAsciiDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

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

// Writes the UTF-8 form of a code point (U+0000-U+10FFFF; surrogates are the caller's concern) at
// `p`, which has room for four bytes; returns the end.
inline char* encodeUtf8(char* p, char32_t c) noexcept {
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (c >> 18));
        *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

// The code point UTF-8 writes for the unit at text[i]: a surrogate pair joined (i moves past its
// second half), a lone surrogate as U+FFFD.
inline char32_t codePointForUtf8(std::u16string_view text, std::size_t& i) noexcept {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
        if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else {
            c = 0xFFFD;
        }
    }
    return c;
}

// Appends the UTF-8 form of a code point (as encodeUtf8).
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

// Writes `text` as a quoted JSON string: '"', '\\' and the controls escaped (\b \t \n \f \r, the
// others as \u00xx), a lone surrogate as its lower-case \uxxxx escape, everything else as it is.
// `out` takes runs of units that go as they are (units(view)) and ASCII (ascii(view)), so that
// UTF-16 and UTF-8 writers share this one escaping.
// Copies the leading ASCII of `in` (n bytes) to `out` as UTF-16 and returns how many bytes that was;
// eight at a time, since documents are mostly ASCII.
inline std::size_t widenAscii(const char* in, std::size_t n, char16_t* out) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    // Four bytes to four 16-bit lanes.
    const auto spread = [](std::uint64_t x) {
        x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
        return (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, in + i, sizeof w);
        if (w & kHighBits) break;
        const std::uint64_t lanes[2] = {spread(w & 0xFFFFFFFFULL), spread(w >> 32)};
        std::memcpy(out + i, lanes, sizeof lanes);
    }
    for (; i < n && static_cast<unsigned char>(in[i]) < 0x80; ++i) out[i] = static_cast<char16_t>(in[i]);
    return i;
}

// The reverse: copies the leading units of `in` below 0x80 to `out` as bytes and returns how many.
inline std::size_t narrowAscii(const char16_t* in, std::size_t n, char* out) {
    constexpr std::uint64_t kHighBits = 0xFF80FF80FF80FF80ULL;
    // Four 16-bit lanes, each below 0x100, to four bytes.
    const auto pack = [](std::uint64_t x) {
        x = (x | (x >> 8)) & 0x0000FFFF0000FFFFULL;
        return static_cast<std::uint32_t>(x | (x >> 16));
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w[2];
        std::memcpy(w, in + i, sizeof w);
        if ((w[0] | w[1]) & kHighBits) break;
        const std::uint32_t bytes[2] = {pack(w[0]), pack(w[1])};
        std::memcpy(out + i, bytes, sizeof bytes);
    }
    for (; i < n && in[i] < 0x80; ++i) out[i] = static_cast<char>(in[i]);
    return i;
}

// Where the run of units from `i` that a JSON string keeps as they are ends, four units at a time (no
// control, '"', '\\' or surrogate among them); the units from there on are for the caller to look at.
inline std::size_t plainJsonUnits(std::u16string_view s, std::size_t i) {
    constexpr std::uint64_t kOnes = 0x0001000100010001ULL;
    constexpr std::uint64_t kHighs = 0x8000800080008000ULL;
    // Lanes below `limit` (a lane at 0x8000 or more never counts); a lane can only be flagged
    // wrongly above one that is flagged rightly, so "none" is exact.
    const auto below = [](std::uint64_t w, std::uint64_t limit) { return (w - limit * kOnes) & ~w & kHighs; };
    for (; i + 4 <= s.size(); i += 4) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, sizeof w);
        const std::uint64_t special = below(w, 0x20) | below(w ^ (u'"' * kOnes), 1) | below(w ^ (u'\\' * kOnes), 1) |
                                      below((w & (0xF800 * kOnes)) ^ (0xD800 * kOnes), 1);
        if (special) break;
    }
    return i;
}

template <typename Out>
void writeJsonString(Out& out, std::u16string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.ascii(std::string_view("\"", 1));
    const std::size_t n = s.size();
    std::size_t run = 0;  // start of the pending run of units written as they are
    for (std::size_t i = plainJsonUnits(s, 0); i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF)) continue;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            ++i;  // a proper pair stays as it is
            continue;
        }
        if (i > run) out.units(s.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case u'"': out.ascii("\\\""); break;
            case u'\\': out.ascii("\\\\"); break;
            case u'\b': out.ascii("\\b"); break;
            case u'\t': out.ascii("\\t"); break;
            case u'\n': out.ascii("\\n"); break;
            case u'\f': out.ascii("\\f"); break;
            case u'\r': out.ascii("\\r"); break;
            default: {  // other controls and lone surrogates
                const char esc[6] = {'\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF],
                                     kHex[c & 0xF]};
                out.ascii(std::string_view(esc, 6));
            }
        }
    }
    if (n > run) out.units(s.substr(run));
    out.ascii(std::string_view("\"", 1));
}

// writeJsonString appended to a UTF-16 text.
void appendJsonString(std::u16string& out, std::u16string_view text);

}  // namespace lumatrove
