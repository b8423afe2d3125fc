/*
 * Checks how parseQuery turns the part of a text after a "?" into an object of strings, with
 * repeated names gathered in arrays. Successful readings are folded into one line of compact JSON
 * and compared whole, while failures are matched by a part of their error text. The last test
 * feeds it very long runs of "?" to keep the search for a starting point linear.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/json/json_writer.h"
#include "engine/query/query_reader.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {
namespace {

// The reading as one line of JSON, so that a table row can state a whole result.
std::string compact(const Value& v) {
    if (v.isString()) return toUtf8(writeJson(v));
    if (v.isArray()) {
        std::string s = "[";
        // A size above 1 means something already follows the opening bracket, so a comma is due.
        for (const Value& e : v.asArray()) s += (s.size() > 1 ? "," : "") + compact(e);
        return s + "]";
    }
    // Anything that is neither a string nor an array is taken to be an object; numbers, booleans
    // and null have no branch here.
    std::string s = "{";
    v.asObject().forEach([&](std::u16string_view k, const Value& m) {
        s += (s.size() > 1 ? "," : "") + toUtf8(writeJson(Value::string(k))) + ":" + compact(m);
    });
    return s + "}";
}

std::string asJson(const ParseResult& r) { return r.ok ? compact(r.value) : "failed: " + r.error; }

TEST(ParseQuery, PairsAndDecoding) {
    struct Case {
        std::u16string text;
        std::string json;
    };
    // A name starts after the first "?" that can begin a pair, so "?&a=1 ?z=2" yields only z.
    // Reading stops at the first piece that does not fit: "&b" without "=" drops c, and the second
    // "=" in "a=1=2" drops b. Values are decoded after the split, so %26 cannot part pairs; names
    // stay encoded and "+" stays a plus.
    const Case cases[] = {
        {u"/p?id=7&tag=a&tag=b%20c&q=", R"({"id":"7","tag":["a","b c"],"q":""})"},
        {u"?a=1&b&c=2", R"({"a":"1"})"},
        {u"?a=&a=1", R"({"a":["","1"]})"},
        {u"?a=1&a=2&a=3", R"({"a":["1","2","3"]})"},
        {u"?a=x&b=1&a=&a=z", R"({"a":["x","","z"],"b":"1"})"},
        {u"x?a=%E4%BD%A0", "{\"a\":\"\xE4\xBD\xA0\"}"},
        {u"?a=%F0%9F%98%80", "{\"a\":\"\xF0\x9F\x98\x80\"}"},
        {u"?a%20b=1", R"({"a%20b":"1"})"},
        {u"a?b?c=1", R"({"b?c":"1"})"},
        {u"?a=1+2", R"({"a":"1+2"})"},
        {u"?a=%26%3D%2B%25", R"({"a":"&=+%"})"},
        {u"?a=1=2&b=3", R"({"a":"1"})"},
        {u"?a=1#frag", R"({"a":"1#frag"})"},
        {u"?b=1&2=x&1=y", R"({"1":"y","2":"x","b":"1"})"},
        {u"?&a=1 ?z=2", R"({"z":"2"})"},
        {u"?x\n=1", R"({"x\n":"1"})"},
        {u"?a=%00", R"({"a":"\u0000"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(asJson(parseQuery(c.text)), c.json) << toUtf8(c.text);
}

TEST(ParseQuery, Failures) {
    struct Case {
        std::u16string text;
        std::string error;  // a part of the description
    };
    // In "%E4%BD%" the bytes are cut short as well, but the broken escape is what gets reported.
    const Case cases[] = {
        {u"hello", "query format"},
        {u"", "query format"},
        {u"?=1", "query format"},
        {u"x?&a=1", "query format"},
        {u"a=1&b=2", "query format"},
        {u"?a", "query format"},
        {u"https://h/x?=1&k=v", "query format"},  // "&k=v" is not introduced by a "?"
        {u"x?a=%zz", "malformed percent escape"},
        {u"?a=%", "malformed percent escape"},
        {u"?a=%4", "malformed percent escape"},
        {u"?a=%E4%BD%", "malformed percent escape"},
        {u"?a=%C0%AF", "not valid UTF-8"},          // overlong
        {u"?a=%E0%80%AF", "not valid UTF-8"},       // overlong
        {u"?a=%ED%A0%80", "not valid UTF-8"},       // encoded surrogate
        {u"?a=%E4%BD", "not valid UTF-8"},          // cut short
        {u"?a=%E4%BDx", "not valid UTF-8"},
        {u"?a=%80", "not valid UTF-8"},
        {u"?a=%FF", "not valid UTF-8"},
        {u"?a=%F4%90%80%80", "not valid UTF-8"},    // beyond U+10FFFF
        {u"?a=1&b=%zz", "malformed percent escape"},  // one bad value fails the whole reading
    };
    for (const auto& c : cases) {
        const ParseResult r = parseQuery(c.text);
        ASSERT_FALSE(r.ok) << toUtf8(c.text);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << toUtf8(c.text) << ": " << r.error;
    }
    EXPECT_EQ(parseQuery(u"hello").error, "query format");
}

TEST(ParseQuery, ManyQuestionMarksStayLinear) {
    // Trying every "?" as a start and scanning on to the "&" each time would take about 200000 *
    // 200000 / 2 steps.
    const std::u16string text = std::u16string(200000, u'?') + u"&";
    EXPECT_FALSE(parseQuery(text).ok);
    const std::u16string ok = std::u16string(200000, u'?') + u"=1";
    const ParseResult r = parseQuery(ok);
    ASSERT_TRUE(r.ok);
    // The first "?" opens the query and the other 199999 belong to the name.
    EXPECT_EQ(r.value.root().asObject().at(0).key().size(), 199999u);
}

}  // namespace
}  // namespace lumatrove
