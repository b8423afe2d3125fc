#include <gtest/gtest.h>

#include <cmath>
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

TEST(NumberText, ReadsBackToTheSameDouble) {
    const double samples[] = {0.1, 1.0 / 3, 2.0 / 3 * 1e-300, 6.02214076e23, 123456.789e-12, 1e-6, 1e-5 * 3};
    for (double d : samples) EXPECT_EQ(std::strtod(numberTextAscii(d).c_str(), nullptr), d);
}

}  // namespace
}  // namespace lumatrove
