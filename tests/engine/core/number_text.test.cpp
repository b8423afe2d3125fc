/*
 * Checks how doubles become text: the shortest digits that read back to the same value, laid out
 * plainly or with an exponent depending on size. A fixed table pins the layout, a comparison with
 * std::to_chars covers the digits, and strtod confirms the round trip. The ASCII and UTF-16 forms
 * must agree.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <limits>
#include <string>

#include "engine/core/number_text.h"

namespace lumatrove {
namespace {

TEST(NumberText, LayoutFollowsTheShortestDigitsAndTheirExponent) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    // Plain layout runs from 1e-6 up to, but not including, 1e21; outside it an exponent appears,
    // as in 1e-7 and 1e+21. Large plain values are padded with zeros after their shortest digits:
    // 12345678901234567890 has 17 of them, then three zeros. Minus zero loses its sign.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {std::nan(""), "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        {1, "1"},
        {-1.5, "-1.5"},
        {123, "123"},
        {1.23e20, "123000000000000000000"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {-1e21, "-1e+21"},
        {1.5e-7, "1.5e-7"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {0.0000015, "0.0000015"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123.456, "123.456"},
        {100, "100"},
        {1e20, "100000000000000000000"},
        {9007199254740993.0, "9007199254740992"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {12345678901234567890.0, "12345678901234567000"},
        {4294967295.0, "4294967295"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberTextAscii(c.value), c.text);
        const std::string t = c.text;
        EXPECT_EQ(NumberText(c.value), std::u16string(t.begin(), t.end()));
    }
}

// Values of one or two decimals take a shorter way to their digits; it must agree with the shortest
// digits everywhere, near its bounds and where a product by 100 rounds.
TEST(NumberText, ValuesOfOneOrTwoDecimalsGiveTheShortestDigits) {
    // Without a precision, to_chars gives the shortest digits that read back exactly. It writes no
    // terminator, so r.ptr marks the end.
    const auto shortestFixed = [](double v) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        return std::string(buf, r.ptr);
    };
    const double cases[] = {0.01, 0.05, 0.1, 0.5, 0.99, 1.01, 1.1, 1.5, 12.34, 12.3, -12.34, -0.01, 99.99, 100.01,
                            0.29, 0.57, 1.15, 2.675, 1.005, 4.35, 0.015, 0.105, 9999999999999.99, 9999999999999.9,
                            1e13 - 0.01, 1e13 + 0.5, 0.009, 0.0099, 123456789.12, 0.1 + 0.2, 1.0 / 3};
    for (const double v : cases) {
        EXPECT_EQ(numberTextAscii(v), shortestFixed(v)) << v;
        EXPECT_EQ(numberTextAscii(-v), shortestFixed(-v)) << -v;
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        // The random shift spreads the magnitudes, from a few cents up to just under 2e13 after
        // the division. The generator has a fixed seed, so a failing value comes back on the next
        // run.
        const long long cents = static_cast<long long>(random() % 2000000000000000ULL) >> (random() % 50);
        const double v = static_cast<double>(cents) / 100;
        // The value itself, and its neighbours, which mostly have no short form.
        for (const double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) {
            // The reference is always in fixed notation, so values that numberTextAscii writes
            // with an exponent cannot be compared; zero is skipped here too.
            if (std::fabs(w) < 1e-6 || std::fabs(w) >= 1e21) continue;  // where the exponent form starts
            ASSERT_EQ(numberTextAscii(w), shortestFixed(w)) << cents;
        }
    }
}

TEST(NumberText, ReadsBackToTheSameDouble) {
    const double samples[] = {0.1, 1.0 / 3, 2.0 / 3 * 1e-300, 6.02214076e23, 123456.789e-12, 1e-6, 1e-5 * 3};
    // The comparison is exact on purpose: one missing digit would give a neighbouring double.
    for (double d : samples) EXPECT_EQ(std::strtod(numberTextAscii(d).c_str(), nullptr), d);
}

}  // namespace
}  // namespace lumatrove
