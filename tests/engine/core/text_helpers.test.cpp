/*
 * Checks the text primitives that the readers and writers share: the white space set, number
 * reading, conversion between UTF-8 and UTF-16, hex digits and JSON quoting. Number reading trims
 * with the same white space set, so the two tests must agree on it. The later tests place special
 * units at successive positions in a longer text, because the code there handles several units at
 * once and could go wrong at a block edge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/core/text_helpers.h"

namespace lumatrove {
namespace {

TEST(WhiteSpace, TheOneSet) {
    const char16_t yes[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000, 0x2005,
                            0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
    // Near misses: neighbours of accepted units, and U+0085, U+180E and U+200B, which other
    // definitions of white space may include.
    const char16_t no[] = {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x85, 0x180E, 0x200B, 0x1FFF, 0xFFFE, u'a'};
    for (char16_t c : yes) EXPECT_TRUE(isWhiteSpace(c)) << int(c);
    for (char16_t c : no) EXPECT_FALSE(isWhiteSpace(c)) << int(c);
    // Trimming takes units off both ends but leaves the space between a and b.
    EXPECT_EQ(trimWhiteSpace(u"\uFEFF\u00A0 a b\u3000\n"), u"a b");
    // Units outside the set stop the trimming at once, so the text comes back whole.
    EXPECT_EQ(trimWhiteSpace(u"\u0085a\u180E"), u"\u0085a\u180E");
    EXPECT_EQ(trimWhiteSpace(u" \t "), u"");
}

TEST(NumberReading, AcceptedForms) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::u16string text;
        double value;
    };
    // Empty or blank text reads as 0, not as a failure, and values too large become infinity. For
    // the ties: 0x20000000000001 is 2^53 + 1, halfway between 2^53 and 2^53 + 2, and goes to the
    // even 9007199254740992; 2^53 + 3 goes up to 9007199254740996 by the same rule.
    const Case cases[] = {
        {u"", 0},
        {u"  ", 0},
        {u"0", 0},
        {u"42", 42},
        {u" +42 ", 42},
        {u"-42", -42},
        {u"1.", 1},
        {u".5", 0.5},
        {u"-.5", -0.5},
        {u"1.5e3", 1500},
        {u"1E-2", 0.01},
        {u"2e+2", 200},
        {u"0012", 12},
        {u"00e5", 0},
        {u"-00.50", -0.5},
        {u"0.10000000000000001", 0.1},
        {u"Infinity", inf},
        {u"+Infinity", inf},
        {u"-Infinity", -inf},
        {u"1e400", inf},
        {u"-1e400", -inf},
        {u"0x1F", 31},
        {u"0X1f", 31},
        {u"0o17", 15},
        {u"0O7", 7},
        {u"0b101", 5},
        {u"0B1", 1},
        {u"0x0", 0},
        {u"\u00A042\uFEFF", 42},
        // Beyond 2^53 the nearest double, ties to even.
        {u"0x20000000000001", 9007199254740992.0},
        {u"0x20000000000003", 9007199254740996.0},
        {u"0x1FFFFFFFFFFFFFFFF", 36893488147419103232.0},
        {u"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const auto& c : cases) {
        auto r = readNumberText(c.text);
        ASSERT_TRUE(r.has_value()) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(*r, c.value) << std::string(c.text.begin(), c.text.end());
    }
    // Minus zero equals zero under ==, so the sign has to be checked separately.
    auto negZero = readNumberText(u"-0");
    ASSERT_TRUE(negZero);
    EXPECT_TRUE(std::signbit(*negZero));
    // Too small for a double, this becomes zero but must keep its minus sign.
    auto tiny = readNumberText(u"-1e-400");
    ASSERT_TRUE(tiny);
    EXPECT_EQ(*tiny, 0);
    EXPECT_TRUE(std::signbit(*tiny));
}

TEST(NumberReading, RejectedForms) {
    // Several of these pass in other number readers: "inf" and "0x1.8p1" are valid for strtod, and
    // "1_000" in some YAML forms. Here a sign may not precede a base prefix, Infinity has one
    // spelling, and digits must be ASCII. U+0085 and U+180E are not trimmed, so they spoil the
    // number beside them.
    const std::u16string cases[] = {
        u"abc", u"1_000", u"inf", u"-inf", u"infinity", u"NaN", u"+-1", u"1e", u"1e+", u"e5", u".",
        u"-", u"+", u"0x", u"-0x1F", u"+0x1F", u"0x1.8p1", u"0xG", u"0o8", u"0b2", u"1 2", u"1,5",
        u"Infinity1", u"\u00851", u"1\u180E", u"٣", u"１",
    };
    for (const auto& c : cases) EXPECT_FALSE(readNumberText(c).has_value()) << std::string(c.begin(), c.end());
}

TEST(Utf8, RoundTripAndReplacement) {
    // Covers encoded lengths of one to four bytes; the last character is a surrogate pair in
    // UTF-16.
    const std::u16string text = u"a\u00E9\u4F60\U0001F600";
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
    // A lone surrogate has no UTF-8 form and becomes U+FFFD, so a round trip does not restore such
    // text.
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    // The literal is split because a hex escape takes in as many hex digits as follow, and the a
    // would become part of \xBD.
    EXPECT_EQ(toUtf8(std::u16string{char16_t(0xDC00), u'a'}), "\xEF\xBF\xBD" "a");
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    // The number of replacements matters. A sequence that starts correctly but is cut short gives
    // one, while bytes that cannot form a valid sequence give one each: F4 90 80 80 lies above
    // U+10FFFF and gives four.
    const Case cases[] = {
        {"\xFF", u"\uFFFD"},
        {"a\x80z", u"a\uFFFDz"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xE4\xBD", u"\uFFFD"},                // cut short: one replacement
        {"\xE4\xBDz", u"\uFFFDz"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(fromUtf8(c.bytes), c.text);
}

// One contract for every reader: a digit's value, or -1 for anything else.
TEST(HexDigit, ValueOrMinusOne) {
    const struct {
        char16_t c;
        int value;
    } cases[] = {{u'0', 0}, {u'9', 9}, {u'a', 10}, {u'f', 15}, {u'A', 10}, {u'F', 15}, {u'g', -1}, {u'G', -1},
                 {u'/', -1}, {u':', -1}, {u'@', -1}, {u'`', -1}, {u' ', -1}, {char16_t(0xFF10), -1}, {u'\0', -1}};
    // The refused units include those just outside the three accepted ranges, such as '/' and ':'
    // around the digits, where an off-by-one bound would show.
    for (const auto& c : cases) EXPECT_EQ(hexDigitValue(c.c), c.value) << int(c.c);
}

TEST(JsonString, EscapesControlsQuotesAndLoneSurrogatesOnly) {
    const struct {
        std::u16string text;
        std::u16string quoted;
    } cases[] = {
        {u"plain é 中", u"\"plain é 中\""},
        {u"\"\\/", u"\"\\\"\\\\/\""},
        {u"\b\t\n\f\r\x01\x1f", u"\"\\b\\t\\n\\f\\r\\u0001\\u001f\""},
        {std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, std::u16string{u'"', char16_t(0xD83D), char16_t(0xDE00), u'"'}},
        {std::u16string{char16_t(0xDE00), u'x', char16_t(0xD83D)}, u"\"\\ude00x\\ud83d\""},
    };
    // A proper surrogate pair passes through unescaped. In the last row the halves are in the
    // wrong order with an x between them, so both are lone and are escaped in lower-case hex.
    for (const auto& c : cases) {
        std::u16string out;
        appendJsonString(out, c.text);
        EXPECT_EQ(out, c.quoted) << toUtf8(c.text);
    }
}

// Plain units are skipped several at a time: each unit that needs an escape is found wherever it
// sits in a longer text, and the units just beside those values are not mistaken for them.
TEST(JsonString, FindsEachEscapeAtEveryPositionOfALongerText) {
    const struct {
        char16_t unit;
        std::u16string escaped;
    } specials[] = {{u'"', u"\\\""}, {u'\\', u"\\\\"}, {u'\n', u"\\n"}, {char16_t(0x00), u"\\u0000"},
                    {char16_t(0x1F), u"\\u001f"}, {char16_t(0xD800), u"\\ud800"}, {char16_t(0xDBFF), u"\\udbff"},
                    {char16_t(0xDC00), u"\\udc00"}, {char16_t(0xDFFF), u"\\udfff"}};
    // Neighbours of the values above, and lanes with the high bit set, all kept as they are.
    const std::u16string kept{u' ', u'!', u'#', u'[', u']', char16_t(0xD7FF), char16_t(0xE000), char16_t(0x8022),
                              char16_t(0x805C), char16_t(0xFFFF), char16_t(0x7FFF), u'a'};
    // The kept units contain no surrogates, so an inserted one is lone at each position. 0x8022
    // and 0x805C equal the quote and the backslash once the high bit is ignored, which a block
    // test might do.
    for (const auto& special : specials) {
        // The bound is inclusive so that the special unit is also tried after the last kept unit.
        for (std::size_t at = 0; at <= kept.size(); ++at) {
            std::u16string text = kept;
            text.insert(at, 1, special.unit);
            // A fresh string each time, because appendJsonString adds to what is already there.
            std::u16string out;
            appendJsonString(out, text);
            const std::u16string expected =
                u"\"" + kept.substr(0, at) + special.escaped + kept.substr(at) + u"\"";
            EXPECT_EQ(out, expected) << int(special.unit) << " at " << at;
        }
    }
    // With no special unit inserted, the text must gain the two quotes and nothing else.
    std::u16string out;
    appendJsonString(out, kept);
    EXPECT_EQ(out, u"\"" + kept + u"\"");
}

// The leading ASCII is copied between bytes and units several at a time: wherever the first other
// unit sits, the copy stops right before it, and what was copied is exact.
TEST(AsciiRuns, WidenAndNarrowStopAtTheFirstOtherUnit) {
    std::string ascii;
    // An odd length leaves a remainder after copying in blocks of two, four or eight, so the code
    // for the tail runs as well.
    for (int i = 0; i < 21; ++i) ascii.push_back(static_cast<char>(i * 6 % 128));  // NUL and DEL included
    // Picked around what a block test could overlook: 0x80 is the first unit past ASCII, 0x100 has
    // a zero low byte, and 0x8000 has just the high bit set.
    const char16_t others[] = {0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xD800, 0xFFFF};
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        // Bytes: a lead byte of UTF-8 at `at`.
        std::string bytes = ascii;
        bytes.insert(at, 1, '\xC3');
        // The '?' filler marks untouched units. Its code, 63, is not a multiple of 6 and so does
        // not occur in the ASCII text, which makes any write past the stop visible.
        std::u16string units(bytes.size(), u'?');
        EXPECT_EQ(widenAscii(bytes.data(), bytes.size(), units.data()), at);
        EXPECT_EQ(units.substr(0, at), std::u16string(ascii.begin(), ascii.begin() + static_cast<long>(at)));
        EXPECT_EQ(units.substr(at), std::u16string(units.size() - at, u'?')) << "wrote past " << at;
        for (const char16_t other : others) {
            std::u16string text(ascii.begin(), ascii.end());
            text.insert(at, 1, other);
            std::string out(text.size(), '?');
            // The result is the number of units copied, which equals the position of the first one
            // that is not ASCII.
            EXPECT_EQ(narrowAscii(text.data(), text.size(), out.data()), at) << int(other);
            EXPECT_EQ(out.substr(0, at), ascii.substr(0, at));
            EXPECT_EQ(out.substr(at), std::string(out.size() - at, '?')) << "wrote past " << at;
        }
    }
    std::u16string wide(ascii.size(), u'?');
    EXPECT_EQ(widenAscii(ascii.data(), ascii.size(), wide.data()), ascii.size());
    std::string narrow(ascii.size(), '?');
    // Narrows what the widening above produced, so the pair also has to restore the original
    // bytes.
    EXPECT_EQ(narrowAscii(wide.data(), wide.size(), narrow.data()), ascii.size());
    EXPECT_EQ(narrow, ascii);
}

}  // namespace
}  // namespace lumatrove
