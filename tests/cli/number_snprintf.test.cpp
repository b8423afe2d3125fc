// The tool's own snprintf against libc's vsnprintf: for the numbers it formats itself the same characters,
// truncation and result, ties and extremes included; every other format, locale or rounding mode left to
// libc. Each comparison fills both buffers with a marker first, so a byte written past the terminator
// shows up too.
#include <gtest/gtest.h>

#include <dlfcn.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../../tools/convert_cli/number_snprintf.h"

namespace {

using lumatrove::cli::formatNumber;

constexpr std::size_t kRoom = 512;

struct Printed {
    bool handled = false;
    int result = 0;
    std::string bytes;  // the whole buffer, marker bytes included
};

bool operator==(const Printed& a, const Printed& b) { return a.result == b.result && a.bytes == b.bytes; }

Printed viaFormatNumber(std::size_t size, const char* format, ...) {
    Printed p;
    p.bytes.assign(kRoom, '#');
    va_list args;
    va_start(args, format);
    p.handled = formatNumber(size ? p.bytes.data() : nullptr, size, format, args, p.result);
    va_end(args);
    return p;
}

Printed viaLibc(std::size_t size, const char* format, ...) {
    Printed p;
    p.bytes.assign(kRoom, '#');
    va_list args;
    va_start(args, format);
    p.result = std::vsnprintf(size ? p.bytes.data() : nullptr, size, format, args);
    va_end(args);
    return p;
}

// ::snprintf as the rest of the process calls it: this binary defines it, as the tool does.
Printed viaSnprintf(std::size_t size, const char* format, double value) {
    Printed p;
    p.bytes.assign(kRoom, '#');
    p.result = std::snprintf(size ? p.bytes.data() : nullptr, size, format, value);
    return p;
}

std::string shown(const Printed& p) {
    const std::size_t end = p.bytes.find('\0');
    return std::to_string(p.result) + " \"" + p.bytes.substr(0, end == std::string::npos ? 40 : end) + "\"";
}

// Same result and bytes as libc, and handled here rather than passed on.
#define EXPECT_HANDLED_LIKE_LIBC(size, ...)                                                     \
    do {                                                                                        \
        const Printed ours = viaFormatNumber(size, __VA_ARGS__);                                \
        const Printed libc = viaLibc(size, __VA_ARGS__);                                        \
        EXPECT_TRUE(ours.handled) << #__VA_ARGS__ << " size " << (size);                        \
        EXPECT_TRUE(ours == libc) << #__VA_ARGS__ << " size " << (size) << ": " << shown(ours) \
                                  << " against libc's " << shown(libc);                        \
    } while (0)

TEST(NumberSnprintf, DoublesMatchLibcIncludingTiesAndExtremes) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.1,
                             0.05,
                             1e-7,
                             -1e-20,
                             0.0078125,  // an exact tie at six decimals
                             -0.0078125,
                             0.5,
                             1.5,
                             2.5,
                             -2.5,
                             0.125,
                             0.375,
                             0.0000005,
                             0.0000015,
                             0.0000025,
                             9.9999995,
                             999999.9999995,
                             123456.5,
                             4503599627370496.5,
                             9007199254740993.0,
                             1e22,
                             1e23,
                             1e300,
                             -1e308,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(),
                             8000000.0,
                             -7999999.99609375};
    const char* formats[] = {"%f", "%.18f", "%.0f", "%.1f", "%.2f", "%.3f", "%.6f", "%.17f", "%.64f"};
    for (const double v : values) {
        for (const char* format : formats) EXPECT_HANDLED_LIKE_LIBC(kRoom, format, v);
        for (int precision : {0, 1, 3, 6, 17, 18, 40, 64}) EXPECT_HANDLED_LIKE_LIBC(kRoom, "%.*f", precision, v);
    }
    // Every exact tie at p decimals is an odd multiple of 2^-(p + 1): both neighbours of each, at each
    // precision up to "%.18f" and past it.
    for (int precision = 0; precision <= 20; ++precision) {
        for (std::int64_t odd = 1; odd < 4000; odd += 2) {
            for (const std::int64_t t : {odd, odd * 1'000'003, -odd}) {
                const double v = std::ldexp(double(t), -(precision + 1));
                EXPECT_HANDLED_LIKE_LIBC(kRoom, "%.*f", precision, v);
            }
        }
    }
    // The rounding stated, not only compared: glibc rounds exact ties to even.
    EXPECT_EQ(viaFormatNumber(kRoom, "%f", 0.0078125).bytes.c_str(), std::string("0.007812"));
    EXPECT_EQ(viaFormatNumber(kRoom, "%.0f", 2.5).bytes.c_str(), std::string("2"));
    EXPECT_EQ(viaFormatNumber(kRoom, "%.0f", 3.5).bytes.c_str(), std::string("4"));
    EXPECT_EQ(viaFormatNumber(kRoom, "%f", -0.0).bytes.c_str(), std::string("-0.000000"));
    EXPECT_EQ(viaFormatNumber(kRoom, "%.3f", -1e-20).bytes.c_str(), std::string("-0.000"));
}

TEST(NumberSnprintf, IntegersMatchLibc) {
    for (const int v : {0, 1, -1, 9, 10, -10, 99, 100, 65535, std::numeric_limits<int>::max(),
                        std::numeric_limits<int>::min()}) {
        EXPECT_HANDLED_LIKE_LIBC(kRoom, "%d", v);
        EXPECT_HANDLED_LIKE_LIBC(kRoom, "%u", static_cast<unsigned>(v));
        EXPECT_HANDLED_LIKE_LIBC(kRoom, "%ld", static_cast<long>(v) * 4'000'000'000L);
        EXPECT_HANDLED_LIKE_LIBC(kRoom, "%lu", static_cast<unsigned long>(v) * 4'000'000'000UL);
        EXPECT_HANDLED_LIKE_LIBC(kRoom, "%x", static_cast<unsigned>(v));
        EXPECT_HANDLED_LIKE_LIBC(kRoom, "%02x", static_cast<unsigned>(v));
        EXPECT_HANDLED_LIKE_LIBC(kRoom, "%04x", static_cast<unsigned>(v));
        EXPECT_HANDLED_LIKE_LIBC(kRoom, "%010x", static_cast<unsigned>(v));
        for (const int width : {0, 1, 2, 4, 8, 9, 64}) {
            EXPECT_HANDLED_LIKE_LIBC(kRoom, "%0*x", width, static_cast<unsigned>(v));
        }
    }
    EXPECT_HANDLED_LIKE_LIBC(kRoom, "%ld", std::numeric_limits<long>::min());
    EXPECT_HANDLED_LIKE_LIBC(kRoom, "%ld", std::numeric_limits<long>::max());
    EXPECT_HANDLED_LIKE_LIBC(kRoom, "%lu", std::numeric_limits<unsigned long>::max());
}

// Every size from none to room for the terminator: the text cut short, terminated, the result unchanged.
TEST(NumberSnprintf, TruncatesAsLibcDoes) {
    for (std::size_t size = 0; size <= 12; ++size) {
        EXPECT_HANDLED_LIKE_LIBC(size, "%f", -1234.5);
        EXPECT_HANDLED_LIKE_LIBC(size, "%.18f", 0.001);
        EXPECT_HANDLED_LIKE_LIBC(size, "%.*f", 3, 2.0);
        EXPECT_HANDLED_LIKE_LIBC(size, "%d", -123456);
        EXPECT_HANDLED_LIKE_LIBC(size, "%lu", 1234567890123UL);
        EXPECT_HANDLED_LIKE_LIBC(size, "%0*x", 6, 0xabcu);
    }
    EXPECT_HANDLED_LIKE_LIBC(kRoom, "%f", std::numeric_limits<double>::max());
    EXPECT_HANDLED_LIKE_LIBC(300, "%f", std::numeric_limits<double>::max());
}

// Millions of doubles as cairo prints them: any bit pattern, coordinates in its fixed-point steps,
// small values at its "%.18f" and "%.*f" precisions.
TEST(NumberSnprintf, RandomDoublesMatchLibc) {
    std::mt19937_64 random(20261218);
    const char* formats[] = {"%f", "%.18f", "%.3f", "%.17f"};
    long mismatches = 0;
    std::string first;
    const auto check = [&](const Printed& ours, const Printed& libc, double v, const char* format) {
        if (ours.handled && ours == libc) return;
        if (mismatches++ == 0) {
            char bits[32];
            std::snprintf(bits, sizeof bits, "%a", v);
            first = std::string(format) + " " + bits + ": " + shown(ours) + " against " + shown(libc);
        }
    };
    for (int i = 0; i < 400'000; ++i) {
        const std::uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        const double coordinate = static_cast<double>(static_cast<std::int64_t>(random() % 4'000'000'001) -
                                                      2'000'000'000) / 256.0;
        const double small = std::ldexp(static_cast<double>(random() >> 11), -53 - static_cast<int>(random() % 40));
        const char* format = formats[i % 4];
        if (std::isfinite(any)) check(viaFormatNumber(kRoom, format, any), viaLibc(kRoom, format, any), any, format);
        check(viaFormatNumber(kRoom, format, coordinate), viaLibc(kRoom, format, coordinate), coordinate, format);
        check(viaFormatNumber(kRoom, format, small), viaLibc(kRoom, format, small), small, format);
        const int precision = i % 19;
        check(viaFormatNumber(kRoom, "%.*f", precision, -small), viaLibc(kRoom, "%.*f", precision, -small), -small,
              "%.*f");
    }
    EXPECT_EQ(mismatches, 0) << "first: " << first;
}

// Anything but a lone handled number is libc's: other formats, NaN and infinity, precisions out of range.
TEST(NumberSnprintf, LeavesEverythingElseToLibc) {
    const char* formats[] = {"%X",  "%#x",  "%0x",   "%08lx", "%0*X",   "%-*x", "%5x", "%5d",  "%05d",
                             "%*d", "%+d",  "% d",   "%i",    "%lld",   "%zu",  "%ld ", " %d", "x%f",
                             "%e",  "%g",   "%.f",   "%lf",   "%Lf",    "%.123f", "%10.3f", "%-f", "%%",
                             "%s",  "%c",   "%",     "",      "plain"};
    for (const char* format : formats) {
        EXPECT_FALSE(viaFormatNumber(kRoom, format, 1.5).handled) << format;
    }
    for (const double v : {std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_FALSE(viaFormatNumber(kRoom, "%f", v).handled);
        EXPECT_FALSE(viaFormatNumber(kRoom, "%.*f", 3, v).handled);
    }
    for (const int precision : {-1, 65, 1000}) EXPECT_FALSE(viaFormatNumber(kRoom, "%.*f", precision, 0.5).handled);
    for (const int width : {-1, -8, 65}) EXPECT_FALSE(viaFormatNumber(kRoom, "%0*x", width, 0xabcu).handled);

    // And what libc makes of them reaches the caller unchanged.
    for (const char* format : {"%e", "%g", "%10.3f", "%-12f", "%.f", "%a", "%f", "%.1f"}) {
        for (const double v : {1.5, -0.0, 1e-300, std::nan(""), -HUGE_VAL}) {
            for (const std::size_t size : {std::size_t(0), std::size_t(4), kRoom}) {
                const Printed ours = viaSnprintf(size, format, v);
                const Printed libc = viaLibc(size, format, v);
                EXPECT_TRUE(ours == libc) << format << " size " << size << ": " << shown(ours) << " against "
                                          << shown(libc);
            }
        }
    }
    char text[64];
    EXPECT_EQ(std::snprintf(text, sizeof text, "%0*x", -6, 0xabcu), 6);
    EXPECT_STREQ(text, "abc   ");
    EXPECT_EQ(std::snprintf(text, sizeof text, "%s=%d%%", "width", 12), 9);
    EXPECT_STREQ(text, "width=12%");
    EXPECT_EQ(std::snprintf(text, sizeof text, "%04x|%-3d|%c", 0xbeefu, 7, 'q'), 10);
    EXPECT_STREQ(text, "beef|7  |q");
}

TEST(NumberSnprintf, OtherRoundingModesGoToLibc) {
    const int saved = std::fegetround();
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        const Printed ours = viaFormatNumber(kRoom, "%.2f", 0.125);
        const Printed called = viaSnprintf(kRoom, "%.2f", 0.125);
        const Printed libc = viaLibc(kRoom, "%.2f", 0.125);
        std::fesetround(saved);
        EXPECT_FALSE(ours.handled) << mode;
        EXPECT_TRUE(called == libc) << mode << ": " << shown(called) << " against " << shown(libc);
    }
    EXPECT_TRUE(viaFormatNumber(kRoom, "%.2f", 0.125).handled);
#if defined(__SSE__)
    // A mode set in the SSE unit alone, which fesetround() never leaves behind.
    const unsigned csr = _mm_getcsr();
    _mm_setcsr((csr & ~0x6000u) | 0x4000u);  // upward
    const Printed ours = viaFormatNumber(kRoom, "%.2f", 0.125);
    _mm_setcsr(csr);
    EXPECT_FALSE(ours.handled);
#endif
}

// A locale with a decimal comma, where the system has one: doubles go to libc, integers stay here.
TEST(NumberSnprintf, OtherDecimalPointsGoToLibc) {
    locale_t comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
        if ((comma = newlocale(LC_NUMERIC_MASK, name, nullptr))) break;
    }
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const locale_t before = uselocale(comma);
    const Printed ours = viaFormatNumber(kRoom, "%f", 1.5);
    const Printed called = viaSnprintf(kRoom, "%f", 1.5);
    const Printed integer = viaFormatNumber(kRoom, "%d", 1234567);
    const Printed libcInteger = viaLibc(kRoom, "%d", 1234567);
    uselocale(before);
    freelocale(comma);
    EXPECT_FALSE(ours.handled);
    EXPECT_STREQ(called.bytes.c_str(), "1,500000");
    EXPECT_TRUE(integer.handled);
    EXPECT_TRUE(integer == libcInteger);
}

// The libraries this binary links (cairo among them) bind snprintf to the definition in the executable.
TEST(NumberSnprintf, BindsForTheWholeProcess) {
    using Snprintf = int (*)(char*, std::size_t, const char*, ...);
    EXPECT_EQ(reinterpret_cast<Snprintf>(dlsym(RTLD_DEFAULT, "snprintf")), static_cast<Snprintf>(&::snprintf));
    EXPECT_NE(dlsym(RTLD_DEFAULT, "__snprintf_chk"), dlsym(RTLD_NEXT, "__snprintf_chk"));
}

}  // namespace
