// The scanning core shared by the XML reader and the XML pretty-printer: one class table for
// every character test, and the searches both make over the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/text_helpers.h"

namespace lumatrove::xml {

// One class table for the code units below 256 decides every "is this one of ..." question of
// the scanners with a single lookup; units from 256 up are name characters, and white space only
// for the few that the shared set lists.
enum CharClass : std::uint16_t {
    kSpace = 1 << 0,          // the white-space set (below 256: tab to carriage return, space, U+00A0)
    kAttributeNameStop = 1 << 1,  // ends a reader attribute name: white space, "="
    kNotElementName = 1 << 2,  // not in a pretty-printer element name: "?", "!", "<", "/", ">", white space
    kInstructionName = 1 << 3,  // A-Z, a-z, 0-9, "_", "-", ":", "."
    kEndTagName = 1 << 4,     // the instruction-name set and U+00C0 to U+00FF
    kWord = 1 << 5,           // A-Z, a-z, 0-9, "_"
    kDigit = 1 << 6,
    kHexDigit = 1 << 7,
    kTextDecode = 1 << 8,    // needs work when reader text is taken: "&", carriage return
};

namespace detail {

struct ClassTable {
    std::uint16_t bits[256] = {};
    constexpr ClassTable() {
        auto add = [this](unsigned c, std::uint16_t b) { bits[c] = static_cast<std::uint16_t>(bits[c] | b); };
        const unsigned spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0};
        for (unsigned c : spaces) add(c, kSpace | kAttributeNameStop | kNotElementName);
        for (unsigned c = '0'; c <= '9'; ++c) add(c, kDigit | kHexDigit | kWord);
        for (unsigned c = 'a'; c <= 'z'; ++c) add(c, kWord);
        for (unsigned c = 'A'; c <= 'Z'; ++c) add(c, kWord);
        for (unsigned c = 'a'; c <= 'f'; ++c) add(c, kHexDigit);
        for (unsigned c = 'A'; c <= 'F'; ++c) add(c, kHexDigit);
        add('_', kWord);
        for (unsigned c = 0; c < 256; ++c) {
            if (bits[c] & kWord) add(c, kInstructionName | kEndTagName);
        }
        for (unsigned c : {unsigned('-'), unsigned(':'), unsigned('.')}) add(c, kInstructionName | kEndTagName);
        for (unsigned c = 0xC0; c <= 0xFF; ++c) add(c, kEndTagName);
        add('<', kNotElementName);
        add('&', kTextDecode);
        add('\r', kTextDecode);
        add('>', kNotElementName);
        add('?', kNotElementName);
        add('=', kAttributeNameStop);
        add('!', kNotElementName);
        add('/', kNotElementName);
    }
};

inline constexpr ClassTable kClasses{};

}  // namespace detail

// The class bits of a code unit below 256; 0 for all others.
inline std::uint16_t charClass(char16_t c) noexcept { return c < 256 ? detail::kClasses.bits[c] : 0; }

inline bool hasClass(char16_t c, std::uint16_t bits) noexcept { return (charClass(c) & bits) != 0; }

// The one white-space set.
inline bool isSpace(char16_t c) noexcept {
    if (c < 256) return (detail::kClasses.bits[c] & kSpace) != 0;
    return c >= 0x1680 && isWhiteSpace(c);
}

// Trimming with the same set, inline for the readers' hot paths.
inline std::u16string_view trimSpace(std::u16string_view text) noexcept {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

inline std::size_t skipSpace(std::u16string_view s, std::size_t from) noexcept {
    while (from < s.size() && isSpace(s[from])) ++from;
    return from;
}

// The first white-space unit at or after `from`, or the size of `s`: the end of a run such as a name.
inline std::size_t skipToSpace(std::u16string_view s, std::size_t from) noexcept {
    while (from < s.size() && !isSpace(s[from])) ++from;
    return from;
}

// The position of the first unit at or after `from` that has one of `bits`, or the size of `s`.
inline std::size_t findClass(std::u16string_view s, std::size_t from, std::uint16_t bits) noexcept {
    while (from < s.size() && !hasClass(s[from], bits)) ++from;
    return from;
}

// The position of the first `c` at or after `from`, or the size of `s`.
inline std::size_t findChar(std::u16string_view s, std::size_t from, char16_t c) noexcept {
    const std::size_t n = s.size();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi16(static_cast<short>(c));
    while (i + 8 <= n) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, needle));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
        i += 8;
    }
#endif
    for (; i < n; ++i) {
        if (s[i] == c) return i;
    }
    return n;
}

// The first unit at or after `from` that equals `a`, `b` or `c`, or the size of `s`.
inline std::size_t findAnyOf3(std::u16string_view s, std::size_t from, char16_t a, char16_t b, char16_t c) noexcept {
    const std::size_t n = s.size();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i vc = _mm_set1_epi16(static_cast<short>(c));
    while (i + 8 <= n) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, va), _mm_cmpeq_epi16(chunk, vb)),
                                         _mm_cmpeq_epi16(chunk, vc));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
        i += 8;
    }
#endif
    for (; i < n; ++i) {
        if (s[i] == a || s[i] == b || s[i] == c) return i;
    }
    return n;
}

// The end of a run of reader text: the first "<", "&" or carriage return at or after `from`, or
// the size of `s`.
inline std::size_t findTextStop(std::u16string_view s, std::size_t from) noexcept {
    return findAnyOf3(s, from, u'<', u'&', u'\r');
}

// The first occurrence of `needle` (two or more units) at or after `from`, or npos.
inline std::size_t findSequence(std::u16string_view s, std::size_t from, std::u16string_view needle) noexcept {
    const std::size_t n = s.size();
    const std::size_t m = needle.size();
    while (from + m <= n) {
        const std::size_t at = findChar(s.substr(0, n - m + 1), from, needle[0]);
        if (at + m > n) break;
        if (s.compare(at, m, needle) == 0) return at;
        from = at + 1;
    }
    return std::u16string_view::npos;
}

// Appends `text` with its line ends unified: CR LF and a lone CR become LF.
inline void appendUnifyingLineEnds(std::u16string_view text, std::u16string& out) {
    std::size_t copied = 0;
    for (std::size_t cr = findChar(text, 0, u'\r'); cr < text.size(); cr = findChar(text, cr + 1, u'\r')) {
        out.append(text.substr(copied, cr - copied));
        out.push_back(u'\n');
        copied = cr + 1;
        if (copied < text.size() && text[copied] == u'\n') ++copied;
    }
    out.append(text.substr(copied));
}

inline bool isHexDigit(char16_t c) noexcept { return hasClass(c, kHexDigit); }

// A-Z, a-z, 0-9 and "_".
inline bool isWordChar(char16_t c) noexcept { return hasClass(c, kWord); }

inline char16_t asciiLower(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

inline bool startsWith(std::u16string_view s, std::size_t at, std::u16string_view prefix) noexcept {
    return s.size() >= at && s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

// Case-insensitive (ASCII letters) prefix test; `lowerPrefix` is given in lower case.
inline bool startsWithNoCase(std::u16string_view s, std::size_t at, std::u16string_view lowerPrefix) noexcept {
    if (s.size() < at || s.size() - at < lowerPrefix.size()) return false;
    for (std::size_t k = 0; k < lowerPrefix.size(); ++k) {
        if (asciiLower(s[at + k]) != lowerPrefix[k]) return false;
    }
    return true;
}

}  // namespace lumatrove::xml
