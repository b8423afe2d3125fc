/*
 * Reads texts as numbers and converts between UTF-16 and UTF-8, keeping no state between calls.
 * Number reading trims first, then hands 0x, 0o and 0b texts to a bit-by-bit reader that does its
 * own rounding, and checks decimal texts against the grammar before fast_float sees them. A text
 * that is no number gives an empty optional. The conversions instead put U+FFFD for what they
 * cannot decode and carry on.
 */
#include "engine/core/text_helpers.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fast_float/fast_float.h>

namespace lumatrove {

bool isWhiteSpace(char16_t c) noexcept {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0xA0) return false;
    switch (c) {
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::u16string_view trimWhiteSpace(std::u16string_view text) noexcept {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isWhiteSpace(text[b])) ++b;
    while (e > b && isWhiteSpace(text[e - 1])) --e;
    // For a text of nothing but white space b reaches e, which gives an empty view. The result
    // points into the caller's storage.
    return text.substr(b, e - b);
}

std::optional<double> radixToDouble(std::u16string_view digits, int bitsPerDigit) noexcept {
    if (digits.empty()) return std::nullopt;
    const int radix = 1 << bitsPerDigit;
    std::uint64_t top = 0;  // the first (up to) 64 significant bits
    // Stays 0 until the first 1 bit arrives, so leading zeros use up none of the 64 bits.
    int topBits = 0;
    std::int64_t droppedBits = 0;  // significant bits after the first 64
    bool sticky = false;           // any 1 among the dropped bits
    for (char16_t c : digits) {
        const int d = hexDigitValue(c);
        // Digits are still checked once top is full, so a bad one late in a long text is rejected
        // too.
        if (d < 0 || d >= radix) return std::nullopt;
        for (int b = bitsPerDigit - 1; b >= 0; --b) {
            const unsigned bit = (static_cast<unsigned>(d) >> b) & 1u;
            if (topBits == 0 && bit == 0) continue;  // leading zeros
            if (topBits < 64) {
                top = (top << 1) | bit;
                ++topBits;
            } else {
                ++droppedBits;
                sticky = sticky || bit;
            }
        }
    }
    if (topBits == 0) return 0.0;
    if (topBits < 64) return static_cast<double>(top);  // the conversion rounds to nearest, ties to even
    // 64 significant bits in top: keep 53, round the other 11 plus the sticky bits.
    std::uint64_t mant = top >> 11;
    const std::uint64_t rest = top & 0x7FF;
    const bool restSticky = sticky || (rest & 0x3FF) != 0;
    // 0x400 is half a unit of mant. Above half rounds up, and exactly half rounds up only when
    // mant is odd. For hex 8, twelve zeros, 4000, top is 0x8000000000000400 with four zero bits
    // dropped: mant is 2^52, even, so it stays and the result is 2^67. With a final 1 instead,
    // sticky is set and mant becomes 2^52 + 1.
    if ((rest & 0x400) && (restSticky || (mant & 1))) {
        ++mant;
        if (mant == (std::uint64_t{1} << 53)) {
            mant >>= 1;
            ++droppedBits;
        }
    }
    // mant is at least 2^52 here, so this many dropped bits lie far past the largest double. The
    // test keeps the count within int for the cast below; smaller overflows become infinity in
    // ldexp.
    if (droppedBits > 4096) return std::numeric_limits<double>::infinity();
    return std::ldexp(static_cast<double>(mant), static_cast<int>(droppedBits) + 11);
}

std::optional<double> readNumberText(std::u16string_view text) noexcept {
    text = trimWhiteSpace(text);
    if (text.empty()) return 0.0;
    std::size_t i = 0;
    bool negative = false;
    bool signed_ = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        signed_ = true;
        i = 1;
    }
    std::u16string_view rest = text.substr(i);
    if (rest == u"Infinity") {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // A signed text skips this branch: "-0x10" goes on to the decimal scan, which stops at the x
    // and rejects it.
    if (!signed_ && rest.size() >= 2 && rest[0] == u'0') {
        const char16_t p = rest[1];
        if (p == u'x' || p == u'X') return radixToDouble(rest.substr(2), 4);
        if (p == u'o' || p == u'O') return radixToDouble(rest.substr(2), 3);
        if (p == u'b' || p == u'B') return radixToDouble(rest.substr(2), 1);
    }
    // Decimal numeral: digits [. digits*] | . digits+, then [eE [+-] digits+].
    std::size_t j = 0;
    std::size_t intDigits = 0;
    while (j < rest.size() && isAsciiDigit(rest[j])) ++j, ++intDigits;
    std::size_t fracDigits = 0;
    if (j < rest.size() && rest[j] == u'.') {
        ++j;
        while (j < rest.size() && isAsciiDigit(rest[j])) ++j, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (j < rest.size() && (rest[j] == u'e' || rest[j] == u'E')) {
        ++j;
        if (j < rest.size() && (rest[j] == u'+' || rest[j] == u'-')) ++j;
        std::size_t expDigits = 0;
        while (j < rest.size() && isAsciiDigit(rest[j])) ++j, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (j != rest.size()) return std::nullopt;
    // The scan has accepted all of rest, so it is pure ASCII and the narrowing cast loses nothing.
    // A leading '+' is left out, as fast_float does not take one by default.
    std::string ascii;
    ascii.reserve(rest.size() + 2);
    if (negative) ascii.push_back('-');
    if (intDigits == 0) ascii.push_back('0');  // ".5" -> "0.5"
    for (char16_t c : rest) ascii.push_back(static_cast<char>(c));
    double value = 0;
    auto r = fast_float::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) return std::nullopt;
    return value;
}

void appendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(encodeUtf8(bytes, c) - bytes));
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] < 0x80) {
            out.push_back(static_cast<char>(text[i]));
            continue;
        }
        // Moves i to the second half of a pair, and the loop's own increment then steps past it.
        appendUtf8(out, codePointForUtf8(text, i));
    }
    return out;
}

std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input: one to three bytes give one unit, four bytes give two, and each U+FFFD
    // stands for at least one byte.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        const Utf8Lead lead = utf8LeadOf(b);
        if (lead.continuations == 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::uint32_t cp = lead.bits;
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < lead.continuations; ++k, ++j) {
            const unsigned char lower = k == 0 ? lead.firstMin : 0x80;
            const unsigned char upper = k == 0 ? lead.firstMax : 0xBF;
            if (j >= n || s[j] < lower || s[j] > upper) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        // A bad sequence: its maximal valid prefix becomes one U+FFFD; the offending byte is read again.
        if (ok) {
            appendUtf16(out, cp);
        } else {
            out.push_back(0xFFFD);
        }
        // j is at least i + 1, so the loop moves on even after a bad sequence. In E2 82 41 it
        // stops at 41, giving one U+FFFD and then "A".
        i = j;
    }
    return out;
}

void appendJsonString(std::u16string& out, std::u16string_view s) {
    struct Out {
        std::u16string& text;
        void units(std::u16string_view u) { text.append(u); }
        void ascii(std::string_view a) { text.append(a.begin(), a.end()); }
    } sink{out};
    writeJsonString(sink, s);
}

}  // namespace lumatrove
