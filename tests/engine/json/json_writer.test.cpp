/*
 * Pins the exact text writeJson gives for a value: scalars, string escapes, two-space layout and
 * key order. Small values are built by hand, while larger ones come from parseJson, so those tests
 * lean on the reader as well. One test compares values instead of text, by reading the written
 * text back. The last test passes writeJson a function from text length to spare room and expects
 * the same text with a larger capacity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {
namespace {

std::u16string write(const Value& v) { return writeJson(v); }

TEST(WriteJson, ScalarsAndNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Value value;
        std::u16string text;
    };
    // Minus zero loses its sign, and NaN and both infinities become null because JSON has no
    // spelling for them. 1e21 and 1e-7 are where JavaScript's number text switches to exponents.
    const Case cases[] = {
        {Value::null(), u"null"},
        {Value::boolean(true), u"true"},
        {Value::boolean(false), u"false"},
        {Value::number(-0.0), u"0"},
        {Value::number(1e21), u"1e+21"},
        {Value::number(0.0000001), u"1e-7"},
        {Value::number(1.5), u"1.5"},
        {Value::number(std::nan("")), u"null"},
        {Value::number(inf), u"null"},
        {Value::number(-inf), u"null"},
        {Value::array(), u"[]"},
        {Value::object(), u"{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(write(c.value), c.text) << toUtf8(c.text);
}

TEST(WriteJson, StringEscaping) {
    struct Case {
        std::u16string value;
        std::u16string text;
    };
    const Case cases[] = {
        {u"a\"b\\c", uR"("a\"b\\c")"},
        {u"\b\t\n\f\r", uR"("\b\t\n\f\r")"},
        {std::u16string{char16_t(0x01), char16_t(0x1F), char16_t(0x00)}, uR"("\u0001\u001f\u0000")"},
        {u"/\u007F\u2028\u2029\u00E9\u4F60", u"\"/\u007F\u2028\u2029\u00E9\u4F60\""},
        {u"\U0001F600", u"\"\U0001F600\""},
        {std::u16string(1, char16_t(0xD800)), uR"("\ud800")"},
        {std::u16string(1, char16_t(0xDFAA)), uR"("\udfaa")"},
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, uR"("\ude00\ud83d")"},
        {std::u16string{char16_t(0xD83D), u'x'}, uR"("\ud83dx")"},
    };
    for (const auto& c : cases) EXPECT_EQ(write(Value::string(c.value)), c.text) << toUtf8(c.text);
}

TEST(WriteJson, TwoSpaceIndentationAndKeyOrder) {
    Document doc;
    ObjectBuilder o;
    o.set(doc, u"b", Value::number(1));
    o.set(doc, u"a", Value::array());
    EXPECT_EQ(write(doc.object(o)), u"{\n  \"b\": 1,\n  \"a\": []\n}");

    // Keys that are array indices come out first and by number, so "2" precedes "10"; "b" moves
    // behind them although it was written first.
    const ParseResult r = parseJson(uR"({"b":0,"10":[1,{"x":{}}],"2":{"y":[[]]}})");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(write(r.value),
              u"{\n"
              u"  \"2\": {\n"
              u"    \"y\": [\n"
              u"      []\n"
              u"    ]\n"
              u"  },\n"
              u"  \"10\": [\n"
              u"    1,\n"
              u"    {\n"
              u"      \"x\": {}\n"
              u"    }\n"
              u"  ],\n"
              u"  \"b\": 0\n"
              u"}");
}

TEST(WriteJson, ExamplesFromPasting) {
    struct Case {
        std::u16string in;
        std::u16string out;
    };
    const Case cases[] = {
        {u"[]", u"[]"},
        {u"{}", u"{}"},
        {u"[1e400, -0, 1.50]", u"[\n  null,\n  0,\n  1.5\n]"},
        {u"{\"b\":1,\"10\":2,\"2\":3}", u"{\n  \"2\": 3,\n  \"10\": 2,\n  \"b\": 1\n}"},
        {uR"(["\u0001\u00e9/", "\uD800"])", u"[\n  \"\\u0001\u00E9/\",\n  \"\\ud800\"\n]"},
        {u"{\"a\":[1,{\"b\":\"x\"}]}", u"{\n  \"a\": [\n    1,\n    {\n      \"b\": \"x\"\n    }\n  ]\n}"},
    };
    for (const auto& c : cases) {
        const ParseResult r = parseJson(c.in);
        ASSERT_TRUE(r.ok) << toUtf8(c.in);
        EXPECT_EQ(write(r.value), c.out) << toUtf8(c.in);
    }
}

TEST(WriteJson, RoundTripThroughTheReader) {
    // Neither text holds -0 or a number beyond the double range: those are written as 0 and null,
    // so the second reading could not give back the first value.
    const std::u16string texts[] = {
        uR"({"a":[1,2.5,-3e-9,"s\n\u0000\udc00",true,false,null,{}],"0":{"x":[[[]]]},"k":"\u2028"})",
        uR"([0.1,1e21,1e-7,123456789012345680000,5e-324,1.7976931348623157e308])",
    };
    for (const auto& t : texts) {
        const ParseResult r = parseJson(t);
        ASSERT_TRUE(r.ok);
        const ParseResult back = parseJson(write(r.value));
        ASSERT_TRUE(back.ok);
        EXPECT_TRUE(back.value == r.value) << toUtf8(t);
    }
}

// A text written for editing in place comes with its room to grow, and is the same text.
TEST(WriteJson, MadeWithRoomToGrow) {
    const ParseResult r = parseJson(uR"({"a":[1,"x",{"b":null}],"c":"\u00e9"})");
    ASSERT_TRUE(r.ok);
    const auto room = [](std::size_t length) { return length / 2 + 7; };
    const std::u16string roomy = writeJson(r.value, room);
    EXPECT_EQ(roomy, write(r.value));
    // The written text has 72 characters, so room asks for 72 / 2 + 7 = 43 more and the capacity
    // must reach 115.
    EXPECT_GE(roomy.capacity(), roomy.size() + room(roomy.size()));
}

}  // namespace
}  // namespace lumatrove
