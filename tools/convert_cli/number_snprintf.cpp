// cairo's PDF surface prints each coordinate of the content stream with snprintf, one number per call
// ("%f", "%.18f", "%.*f", "%d", "%ld", and "%0*x" for glyph indices), and glibc's exact float printing
// (multi-precision division, a locale look-up, the FILE machinery of vsnprintf) is about a fifth of a
// large PDF's time. This program defines snprintf and __snprintf_chk itself: an executable's
// definitions of functions that its shared libraries call are exported and bound before libc's, so
// cairo, pango and everything else in the process call these. A lone number is printed exactly as glibc
// prints it (in integer arithmetic for most coordinates, else by std::to_chars), so every caller gets
// the very characters and result libc would give; every other format, and any case that is not certain
// to match (another decimal point, another rounding mode, NaN, infinity, large widths or precisions),
// is passed to libc unchanged.

// The checked inline wrappers of <stdio.h> would clash with the definitions below; this must come before
// the first header, which settles the checking level.
#undef _FORTIFY_SOURCE

#include "number_snprintf.h"

#include <langinfo.h>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

extern "C" int __vsnprintf_chk(char* out, size_t size, int flag, size_t room, const char* format,
                               va_list args) __THROWNL;

namespace lumatrove::cli {

namespace {

enum class Conversion : unsigned char {
    Int,
    UnsignedInt,
    Long,
    UnsignedLong,
    Hex,  // zero-padded to `width`
    HexStarWidth,
    Fixed,  // to `precision` decimals
    FixedStarPrecision,
};

struct Format {
    Conversion conversion;
    int precision;
    int width;
};

constexpr int kMaxPrecision = 64;
constexpr int kMaxWidth = 64;

// The whole format must be one conversion of the few handled here.
bool parseFormat(const char* format, Format& parsed) noexcept {
    const char* p = format;
    if (*p++ != '%') return false;
    const auto only = [&p](char c) { return p[0] == c && p[1] == '\0'; };
    // One or two digits, then exactly the conversion c.
    const auto digitsThen = [&p, &only](char c, int& value) {
        const char* const start = p;
        value = 0;
        for (; p - start < 2 && *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
        return p != start && only(c);
    };
    if (only('d')) return parsed.conversion = Conversion::Int, true;
    if (only('u')) return parsed.conversion = Conversion::UnsignedInt, true;
    if (only('f')) return parsed = {Conversion::Fixed, 6, 0}, true;
    if (only('x')) return parsed = {Conversion::Hex, 0, 0}, true;
    if (*p == '0') {
        ++p;
        if (*p == '*') {
            ++p;
            return only('x') && (parsed.conversion = Conversion::HexStarWidth, true);
        }
        int width;
        if (!digitsThen('x', width)) return false;
        parsed = {Conversion::Hex, 0, width};
        return true;
    }
    if (*p == 'l') {
        ++p;
        if (only('d')) return parsed.conversion = Conversion::Long, true;
        if (only('u')) return parsed.conversion = Conversion::UnsignedLong, true;
        return false;
    }
    if (*p++ != '.') return false;
    if (*p == '*') {
        ++p;
        return only('f') && (parsed.conversion = Conversion::FixedStarPrecision, true);
    }
    int precision;
    if (!digitsThen('f', precision)) return false;
    parsed = {Conversion::Fixed, precision, 0};
    return true;
}

// glibc rounds its float printing by the rounding mode fegetround() reports, which on x86 is the x87
// control word's; the SSE one is checked as well, so that a mode set in either leaves the number to libc.
bool roundsToNearest() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    unsigned short control;
    __asm__("fnstcw %0" : "=m"(control));
#if defined(__SSE__)
    unsigned status;
    __asm__("stmxcsr %0" : "=m"(status));
    if ((status & 0x6000) != 0) return false;
#endif
    return (control & 0xc00) == 0;
#else
    return std::fegetround() == FE_TONEAREST;
#endif
}

// The value as fixed-point text of `precision` decimals, exactly as glibc rounds (to nearest, ties to
// even), when it is small enough for integer arithmetic: value = m * 2^e, and m * 10^precision / 2^-e
// with its remainder says both the digits and the rounding. Coordinates take this way; returns nullptr
// for the rest (large or tiny magnitudes, long precisions), which std::to_chars prints.
char* shortFixed(char* out, double value, int precision) noexcept {
    constexpr std::uint64_t kPowersOfTen[] = {1,
                                              10,
                                              100,
                                              1000,
                                              10000,
                                              100000,
                                              1000000,
                                              10000000,
                                              100000000,
                                              1000000000,
                                              10000000000,
                                              100000000000,
                                              1000000000000,
                                              10000000000000,
                                              100000000000000,
                                              1000000000000000,
                                              10000000000000000,
                                              100000000000000000,
                                              1000000000000000000};
    if (precision >= int(std::size(kPowersOfTen))) return nullptr;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = int(bits >> 52) & 0x7ff;
    if (biased == 0 && (bits << 1) != 0) return nullptr;  // subnormal
    const std::uint64_t m = biased == 0 ? 0 : (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int e = biased - 1075;
    std::uint64_t whole;  // the value times 10^precision, rounded
    if (m == 0) {
        whole = 0;
    } else if (e >= 0) {
        if (e > 11) return nullptr;  // m * 2^e beyond 64 bits
        whole = m << e;
        if (__builtin_mul_overflow(whole, kPowersOfTen[precision], &whole)) return nullptr;
    } else {
        const int shift = -e;
        if (shift > 127) return nullptr;
        const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPowersOfTen[precision];  // < 2^113
        unsigned __int128 quotient = scaled >> shift;
        const unsigned __int128 remainder = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
        if (quotient > UINT64_MAX) return nullptr;
        whole = static_cast<std::uint64_t>(quotient);
    }
    char digits[20];
    const int count = int(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits);
    if (bits >> 63) *out++ = '-';  // glibc keeps the sign of -0 and of what rounds to 0
    const int integerDigits = count - precision;
    if (integerDigits <= 0) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', std::size_t(-integerDigits));
        out += -integerDigits;
        std::memcpy(out, digits, std::size_t(count));
        return out + count;
    }
    std::memcpy(out, digits, std::size_t(integerDigits));
    out += integerDigits;
    if (precision == 0) return out;
    *out++ = '.';
    std::memcpy(out, digits + integerDigits, std::size_t(precision));
    return out + precision;
}

// The decimal point of the current locale (per thread with uselocale) is "." .
bool decimalPointIsDot() noexcept {
    const char* point = nl_langinfo(RADIXCHAR);
    return point[0] == '.' && point[1] == '\0';
}

}  // namespace

bool formatNumber(char* out, std::size_t size, const char* format, va_list args, int& length) noexcept {
    Format parsed;
    if (!parseFormat(format, parsed)) return false;
    const bool fixed = parsed.conversion >= Conversion::Fixed;
    if (fixed && !(decimalPointIsDot() && roundsToNearest())) return false;

    // The longest text: a sign, 309 integer digits, the point and the largest precision.
    char text[1 + 309 + 1 + kMaxPrecision];
    char* const end = text + sizeof text;
    std::to_chars_result written{};
    va_list copy;
    va_copy(copy, args);
    switch (parsed.conversion) {
        case Conversion::Int: written = std::to_chars(text, end, va_arg(copy, int)); break;
        case Conversion::UnsignedInt: written = std::to_chars(text, end, va_arg(copy, unsigned)); break;
        case Conversion::Long: written = std::to_chars(text, end, va_arg(copy, long)); break;
        case Conversion::UnsignedLong: written = std::to_chars(text, end, va_arg(copy, unsigned long)); break;
        case Conversion::HexStarWidth: parsed.width = va_arg(copy, int); [[fallthrough]];
        case Conversion::Hex: {
            // A negative width from the argument means left-justified, with spaces: libc's.
            if (parsed.width < 0 || parsed.width > kMaxWidth) {
                written.ec = std::errc::not_supported;
                break;
            }
            char digits[8];
            const auto hex = std::to_chars(digits, digits + sizeof digits, va_arg(copy, unsigned), 16);
            const int count = int(hex.ptr - digits);
            const int zeros = parsed.width > count ? parsed.width - count : 0;
            std::memset(text, '0', std::size_t(zeros));
            std::memcpy(text + zeros, digits, std::size_t(count));
            written.ptr = text + zeros + count;
            break;
        }
        case Conversion::FixedStarPrecision: parsed.precision = va_arg(copy, int); [[fallthrough]];
        case Conversion::Fixed: {
            const double value = va_arg(copy, double);
            if (parsed.precision < 0 || parsed.precision > kMaxPrecision || !std::isfinite(value)) {
                written.ec = std::errc::not_supported;
                break;
            }
            if (char* const shortEnd = shortFixed(text, value, parsed.precision)) {
                written.ptr = shortEnd;
                break;
            }
            written = std::to_chars(text, end, value, std::chars_format::fixed, parsed.precision);
            break;
        }
    }
    va_end(copy);
    if (written.ec != std::errc()) return false;

    const std::size_t count = written.ptr - text;
    if (size != 0) {
        const std::size_t kept = count < size - 1 ? count : size - 1;
        std::memcpy(out, text, kept);
        out[kept] = '\0';
    }
    length = static_cast<int>(count);
    return true;
}

}  // namespace lumatrove::cli

extern "C" int snprintf(char* __restrict out, size_t size, const char* __restrict format, ...) __THROWNL {
    va_list args;
    va_start(args, format);
    int length;
    if (!lumatrove::cli::formatNumber(out, size, format, args, length)) length = vsnprintf(out, size, format, args);
    va_end(args);
    return length;
}

// What callers built with _FORTIFY_SOURCE call; room is the size of out as the compiler knows it, and
// libc ends the process when size exceeds it, so that case stays with libc.
extern "C" int __snprintf_chk(char* __restrict out, size_t size, int flag, size_t room, const char* __restrict format,
                              ...) __THROWNL {
    va_list args;
    va_start(args, format);
    int length;
    if (size > room || !lumatrove::cli::formatNumber(out, size, format, args, length))
        length = __vsnprintf_chk(out, size, flag, room, format, args);
    va_end(args);
    return length;
}
