// Small character tests shared by the XML reader and the XML pretty-printer.
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/text_helpers.h"

namespace lumatrove::xml {

// The one white-space set, with the common ASCII cases decided inline.
inline bool isSpace(char16_t c) noexcept {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return c >= 0xA0 && isWhiteSpace(c);
}

// Trimming with the same set, inline for the readers' hot paths.
inline std::u16string_view trimSpace(std::u16string_view text) noexcept {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    return text.substr(b, e - b);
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

inline bool isAsciiDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

inline bool isHexDigit(char16_t c) noexcept {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A-Z, a-z, 0-9 and "_".
inline bool isWordChar(char16_t c) noexcept {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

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
