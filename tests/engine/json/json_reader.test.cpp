/*
 * Feeds UTF-16 text to parseJson and checks the tree, or the error message, that comes back. Each
 * test looks at ok first, since the value counts only on success and the error only on failure.
 * Numbers are checked against the C library's strtod, strings unit by unit, and objects for key
 * order and repeated keys. The rest pins down what strict JSON refuses, where an error is placed
 * and how deep nesting may go.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/json/json_reader.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {
namespace {

// Failure messages are written to char streams, so the UTF-16 text is turned into UTF-8 first.
std::string show(std::u16string_view s) { return toUtf8(s); }

// A parse result's value can be passed here directly, without calling root() on it.
std::vector<std::u16string> keysOf(const Value& v) {
    std::vector<std::u16string> keys;
    v.asObject().forEach([&](std::u16string_view k, const Value&) { keys.emplace_back(k); });
    return keys;
}

TEST(ParseJson, ScalarsAtTheTopLevel) {
    struct Case {
        std::u16string text;
        Value value;
    };
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the even one,
    // 9007199254740992. Numerals out of range are not errors: 1e400 reads as infinity and 1e-400
    // as zero.
    const Case cases[] = {
        {u"null", Value::null()},
        {u"true", Value::boolean(true)},
        {u" false ", Value::boolean(false)},
        {u"\t\r\n42\n", Value::number(42)},
        {u"\"a\"", Value::string(u"a")},
        {u"-1.5e2", Value::number(-150)},
        {u"0", Value::number(0)},
        {u"1E+2", Value::number(100)},
        {u"0.1", Value::number(0.1)},
        {u"123456789012345678901234567890", Value::number(1.2345678901234568e29)},
        {u"9007199254740993", Value::number(9007199254740992.0)},
        {u"1e400", Value::number(std::numeric_limits<double>::infinity())},
        {u"-1e400", Value::number(-std::numeric_limits<double>::infinity())},
        {u"1e-400", Value::number(0)},
    };
    for (const auto& c : cases) {
        const ParseResult r = parseJson(c.text);
        ASSERT_TRUE(r.ok) << show(c.text) << ": " << r.error;
        EXPECT_TRUE(r.value == c.value) << show(c.text);
    }
    // Equality treats both zeros alike, so the minus sign has to be checked separately. It must
    // also survive when a negative numeral such as -1e-400 is too small and becomes zero.
    const ParseResult negZero = parseJson(u"-0");
    ASSERT_TRUE(negZero.ok);
    EXPECT_TRUE(std::signbit(negZero.value.root().asNumber()));
    const ParseResult tiny = parseJson(u"-1e-400");
    ASSERT_TRUE(tiny.ok);
    EXPECT_EQ(tiny.value.root().asNumber(), 0);
    EXPECT_TRUE(std::signbit(tiny.value.root().asNumber()));
}

TEST(ParseJson, NumbersAreTheNearestDouble) {
    // Numerals the differential fuzzer found RapidJSON's full-precision reading gets wrong.
    for (const char* t : {"-0.0000000000000000000000000000000000000000000000000000000000000000000000000000000",
                          "-0.000000000000000000000000000000000000000", "22507385850e0308", "61.797693137e308",
                          "2250738585072010e0308"}) {
        const ParseResult r = parseJson(std::u16string(t, t + std::strlen(t)));
        ASSERT_TRUE(r.ok) << t;
        // strtod follows the C locale setting for the decimal point. The expected values hold as
        // long as that is a dot, so nothing in this program may switch to a locale with a comma.
        const double expected = std::strtod(t, nullptr);
        EXPECT_EQ(r.value.root().asNumber(), expected) << t;
        EXPECT_EQ(std::signbit(r.value.root().asNumber()), std::signbit(expected)) << t;
    }

    // Random numerals of every length and exponent, checked against the C library.
    std::uint64_t seed = 12345;
    // The seed is fixed, so each run tests the same numerals and a failure can be repeated. It
    // must not be zero, because these shifts and XORs would then give zero for ever.
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string t;
        if (next() % 2) t += '-';
        // This gives 0 to 21 digits before the point. None means a plain "0"; otherwise the first
        // digit is 1 to 9, because JSON refuses a leading zero. With 3, one digit is written here
        // and two by the loop.
        const int intDigits = static_cast<int>(next() % 22);
        t += intDigits == 0 ? "0" : std::to_string(1 + next() % 9);
        for (int d = 1; d < intDigits; ++d) t += static_cast<char>('0' + next() % 10);
        if (next() % 2) {
            t += '.';
            const int frac = 1 + static_cast<int>(next() % 20);
            // About a third of the fraction digits are forced to zero, which makes runs of zeros
            // more common than plain random digits would.
            for (int d = 0; d < frac; ++d) t += static_cast<char>('0' + (next() % 3 ? next() % 10 : 0));
        }
        // Exponents run from -30 to 29, so with at most 21 digits before the point no numeral here
        // reaches infinity.
        if (next() % 2) t += "e" + std::to_string(static_cast<int>(next() % 60) - 30);
        const ParseResult r = parseJson(std::u16string(t.begin(), t.end()));
        ASSERT_TRUE(r.ok) << t;
        const double expected = std::strtod(t.c_str(), nullptr);
        EXPECT_EQ(r.value.root().asNumber(), expected) << t;
        EXPECT_EQ(std::signbit(r.value.root().asNumber()), std::signbit(expected)) << t;
    }
}

TEST(ParseJson, StringEscapesAndSurrogates) {
    struct Case {
        std::u16string text;
        std::u16string value;
    };
    const Case cases[] = {
        {uR"("\"\\\/\b\f\n\r\t")", u"\"\\/\b\f\n\r\t"},
        {uR"("\u0041\u00e9\u4F60")", u"A\u00E9\u4F60"},
        {uR"("\ud83d\ude00")", u"\U0001F600"},
        {uR"("\ud800")", std::u16string(1, char16_t(0xD800))},
        {uR"("x\udc00y")", std::u16string{u'x', char16_t(0xDC00), u'y'}},
        {uR"("\ude00\ud83d")", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}},
        {u"\"\u2028\u007F\"", u"\u2028\u007F"},
        {u"\"\U0001F600\"", u"\U0001F600"},
        {u"\"\"", u""},
    };
    for (const auto& c : cases) {
        const ParseResult r = parseJson(c.text);
        ASSERT_TRUE(r.ok) << show(c.text) << ": " << r.error;
        ASSERT_TRUE(r.value.root().isString());
        EXPECT_EQ(r.value.root().asString(), c.value) << show(c.text);
    }
    // A raw lone surrogate in the text is kept as well.
    const std::u16string raw{u'"', char16_t(0xD800), u'"'};
    const ParseResult r = parseJson(raw);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.root().asString(), std::u16string(1, char16_t(0xD800)));
}

TEST(ParseJson, ObjectsKeepKeyOrderAndTakeTheLaterValue) {
    // The index keys 2, 10 and 4294967294 lead by number. Key b stays first among the names
    // although its value comes from the later member, and "01" and "4294967295" count as names.
    const ParseResult r = parseJson(uR"({"b": 1, "10": 2, "2": 3, "a": 4, "b": 5, "01": 6, "4294967295": 7, "4294967294": 8})");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(keysOf(r.value),
              (std::vector<std::u16string>{u"2", u"10", u"4294967294", u"b", u"a", u"01", u"4294967295"}));
    EXPECT_EQ(r.value.root().asObject().find(u"b")->asNumber(), 5);

    const ParseResult dup = parseJson(uR"({"a": 1, "a": 2})");
    ASSERT_TRUE(dup.ok);
    EXPECT_EQ(dup.value.root().asObject().size(), 1u);
    EXPECT_EQ(dup.value.root().asObject().find(u"a")->asNumber(), 2);

    const ParseResult nested = parseJson(uR"({"a":[1,{"b":"x"}],"c":{}, "d": [[], {}]})");
    ASSERT_TRUE(nested.ok) << nested.error;
    // This reference points into the tree held by nested, so nested has to outlive it.
    const Value& a = *nested.value.root().asObject().find(u"a");
    ASSERT_EQ(a.asArray().size(), 2u);
    EXPECT_EQ(a.asArray()[1].asObject().find(u"b")->asString(), u"x");
}

TEST(ParseJson, ManyKeysInOneObject) {
    std::u16string text = u"{";
    const int n = 50000;
    for (int i = 0; i < n; ++i) {
        std::string k = "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        text.append(k.begin(), k.end());
    }
    // The loop leaves a comma after every member, so one more is needed before the brace. It
    // repeats k7: 50001 members give 50000 keys, with -1 at position 7 and k49999 still last.
    text += u"\"k7\":-1}";
    const ParseResult r = parseJson(text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.root().asObject().size(), static_cast<std::size_t>(n));
    EXPECT_EQ(r.value.root().asObject().at(7).value().asNumber(), -1);
    EXPECT_EQ(r.value.root().asObject().at(n - 1).key(), u"k49999");
}

TEST(ParseJson, Failures) {
    // Only space, tab, line feed and carriage return may stand around values, so the byte order
    // mark, the no-break space, \v and \f are refused. The case with a zero unit is built from
    // single units, since a string made from a plain literal would end there.
    const std::u16string cases[] = {
        u"",
        u"   ",
        u"{a: 1}",
        u"[1, 2,]",
        u"{\"a\":1,}",
        u"[1 2]",
        u"{\"a\" 1}",
        u"{1: 2}",
        u"[01]",
        u"[-]",
        u"[1.]",
        u"[.5]",
        u"[1e]",
        u"[+1]",
        u"[NaN]",
        u"[Infinity]",
        u"[0x1F]",
        u"['a']",
        u"[\"a\tb\"]",
        u"[\"a\nb\"]",
        std::u16string{u'[', u'"', char16_t(0), u'"', u']'},
        u"[\"\\x41\"]",
        u"[\"\\u12G4\"]",
        u"[\"\\u12\"]",
        u"[\"abc]",
        u"[1] x",
        u"[1][2]",
        u"\uFEFF[1]",
        u"\u00A0[1]",
        u"[1]\u00A0",
        u"[\v1]",
        u"[\f1]",
        u"[tru]",
        u"[nul]",
        u"[True]",
        u"{",
        u"[",
        u"]",
        u"\"",
        u"[1,,2]",
        u"{\"a\":}",
        u"[\"\\",
    };
    for (const auto& c : cases) {
        const ParseResult r = parseJson(c);
        EXPECT_FALSE(r.ok) << show(c);
        // Every refusal must come with a message, not just a false ok.
        EXPECT_FALSE(r.error.empty()) << show(c);
    }
}

TEST(ParseJson, ErrorsNameTheirPlace) {
    const ParseResult r = parseJson(u"{\n  \"a\": tru\n}");
    ASSERT_FALSE(r.ok);
    // Lines and columns count from 1, and the place is the start of the bad word: two spaces, "a"
    // in columns 3 to 5, the colon in 6, a space in 7, then tru in 8.
    EXPECT_NE(r.error.find("line 2, column 8"), std::string::npos) << r.error;
}

// For example, depth 3 with square brackets gives "[[[]]]".
std::u16string nested(int depth, char16_t open, char16_t close) {
    return std::u16string(static_cast<std::size_t>(depth), open) + std::u16string(static_cast<std::size_t>(depth), close);
}

TEST(ParseJson, NestingIsBoundedAtTenThousandLevels) {
    // The limit itself is allowed: 10000 levels are read and 10001 are refused.
    EXPECT_TRUE(parseJson(nested(kJsonMaxDepth, u'[', u']')).ok);
    const ParseResult deep = parseJson(nested(kJsonMaxDepth + 1, u'[', u']'));
    ASSERT_FALSE(deep.ok);
    EXPECT_NE(deep.error.find("nesting deeper than 10000 levels"), std::string::npos) << deep.error;

    std::u16string objects;
    for (int i = 0; i < kJsonMaxDepth; ++i) objects += u"{\"a\":";
    objects += u"1";
    for (int i = 0; i < kJsonMaxDepth; ++i) objects += u"}";
    const ParseResult ok = parseJson(objects);
    ASSERT_TRUE(ok.ok) << ok.error;
    // Arrays and objects share one count: an array around 10000 nested objects makes 10001 levels.
    // The innermost 1 adds none.
    EXPECT_FALSE(parseJson(u"[" + objects + u"]").ok);

    // Far deeper input fails the same way, without exhausting the stack.
    EXPECT_FALSE(parseJson(std::u16string(5000000, u'[')).ok);
}

}  // namespace
}  // namespace lumatrove
