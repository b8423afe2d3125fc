// Nested-string decoding, mostly through formatPaste with `enhanced` on, as a pasted JSON object
// whose member holds the string under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "engine/content/nested_decoder.h"
#include "engine/content/paste_formatter.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {
namespace {

// The JSON text of an object {"m": <member>} where member is given as a JSON string literal's content.
std::u16string pasted(const std::string& memberJson) { return fromUtf8("{\"m\": " + memberJson + "}"); }

// Passes the expected JSON through the reader and the writer, so a table row can be compact, such
// as {"m":{"id":7}}, and still match the indented text that formatPaste returns.
std::u16string written(const char* json) { return writeJson(parseJson(fromUtf8(json)).value); }

struct Case {
    const char* name;
    // Raw JSON, so a string carries its own quotes and escapes, and an array or another value can
    // stand here too.
    const char* member;    // the member as JSON
    const char* expected;  // the whole decoded object as JSON
    const char* logStart;  // the first log line starts with this ("" for none)
};

// A string member is replaced by its reading when a kind applies. Text that reads as a number,
// such as "42" or "0x1F", stays a string, while "true" and "null" change type. A failed reading
// keeps the string, and a string that comes out of YAML is not decoded a second time: "'a: 1'"
// ends as the text a: 1, not as a mapping.
TEST(NestedDecoder, EdgeCasesThroughFormatPaste) {
    const std::vector<Case> cases = {
        {"JSON in a string", R"("{\"id\": 7}")", R"({"m":{"id":7}})", ""},
        {"true", R"("true")", R"({"m":true})", "yaml"},
        {"null", R"("null")", R"({"m":null})", "yaml"},
        {"tilde", R"("~")", R"({"m":null})", "yaml"},
        {"empty string", R"("")", R"({"m":null})", "yaml"},
        {"comment only", R"("# note")", R"({"m":null})", "yaml"},
        {"padded", R"(" padded ")", R"({"m":"padded"})", "yaml"},
        {"single-quoted scalar", R"("'x'")", R"({"m":"x"})", "yaml"},
        {"integer text", R"("42")", R"({"m":"42"})", ""},
        {"decimal text", R"("1.0")", R"({"m":"1.0"})", ""},
        {"hexadecimal text", R"("0x1F")", R"({"m":"0x1F"})", ""},
        {"exponent text", R"("1e3")", R"({"m":"1e3"})", ""},
        {"word", R"("hello")", R"({"m":"hello"})", ""},
        {"date", R"("2024-01-01")", R"({"m":"2024-01-01"})", ""},
        {"infinity is written as null", R"(".inf")", R"({"m":null})", "yaml"},
        {"YAML mapping", R"("a: 1")", R"({"m":{"a":1}})", "yaml"},
        {"sentence with a colon", R"("Note: read me")", R"({"m":{"Note":"read me"}})", "yaml"},
        {"YAML sequence", R"("- x")", R"({"m":["x"]})", "yaml"},
        {"XML", R"("<r><v>1</v></r>")", R"({"m":{"r":{"v":1}}})", ""},
        {"query", R"("/p?a=1&a=2")", R"({"m":{"a":["1","2"]}})", "query"},
        {"bad JSON stays", R"("{bad}")", R"({"m":"{bad}"})", "JSON解析失败"},
        {"two depths", R"("{\"in\": \"{\\\"deep\\\": [1]}\"}")", R"({"m":{"in":{"deep":[1]}}})", ""},
        {"strings inside arrays", R"(["a: 1", "true", "x", ["- y"]])", R"({"m":[{"a":1},true,"x",[["y"]]]})", "yaml"},
        {"numbers, booleans and null stay", R"([1, false, null])", R"({"m":[1,false,null]})", ""},
        {"a decoded string is not read again", R"("'a: 1'")", R"({"m":"a: 1"})", "yaml"},
        {"a tag with no text reads as the empty string, not read again", R"("!uDADA")", R"({"m":""})", "yaml"},
    };
    for (const Case& c : cases) {
        DiagnosticLog log;
        // The outer text is a JSON object in each row, so the kind stays Json whatever the member
        // turns into.
        const PasteFormat out = formatPaste(pasted(c.member), true, log);
        EXPECT_EQ(out.type, ContentKind::Json) << c.name;
        EXPECT_EQ(toUtf8(out.formatted), toUtf8(written(c.expected))) << c.name;
        // Just the first log line is compared, which lets the row with several strings in arrays
        // name one entry. An empty logStart is stricter: nothing may be logged at all.
        if (*c.logStart) {
            ASSERT_FALSE(log.empty()) << c.name;
            EXPECT_EQ(log[0].text.rfind(c.logStart, 0), 0u) << c.name << ": " << log[0].text;
        } else {
            // The message after << is evaluated only on failure, when the log has a line, so
            // log[0] is not read from an empty log.
            EXPECT_TRUE(log.empty()) << c.name << ": " << log[0].text;
        }
    }
}

// With the switch off, strings that would decode as JSON or YAML stay strings, and nothing is
// logged because no reading is tried.
TEST(NestedDecoder, OffLeavesEveryStringAsRead) {
    const char* text = R"({"a": "{\"id\": 7}", "b": ["true", " x "], "c": "a: 1"})";
    DiagnosticLog log;
    const PasteFormat out = formatPaste(fromUtf8(text), false, log);
    EXPECT_EQ(out.formatted, written(text));
    EXPECT_TRUE(log.empty());
    const Document v = parseJson(fromUtf8(text)).value;
    // Hands over a separate Document made from the root, so v remains as the value to compare
    // with.
    EXPECT_TRUE(decodeNested(Document(v.root()), false, log) == v);
}

TEST(NestedDecoder, KeysAndOrderStayAndLogFollowsTheVisit) {
    DiagnosticLog log;
    // The text lists b, 10, 2, but the object holds its index keys first and ascending, so the
    // visit runs 2, 10, b. Each member takes a different reading, which makes its log line
    // recognisable.
    const Document out = decodeNested(parseJson(u"{\"b\": \"/q?x=1\", \"10\": \"y: 2\", \"2\": \"{bad}\"}").value, true, log);
    ASSERT_EQ(out.root().asObject().size(), 3u);
    EXPECT_EQ(out.root().asObject().at(0).key(), u"2");
    EXPECT_EQ(out.root().asObject().at(1).key(), u"10");
    EXPECT_EQ(out.root().asObject().at(2).key(), u"b");
    // Members in key order: "2" (bad JSON), "10" (YAML), "b" (query).
    ASSERT_EQ(log.size(), 3u);
    // The failure on the first member visited does not stop the visit; the two later members still
    // decode and log.
    EXPECT_EQ(log[0].text.rfind("JSON解析失败", 0), 0u);
    EXPECT_EQ(log[1].text, "yaml");
    EXPECT_EQ(log[2].text, "query");
}

// Decoding applies to strings inside a container. A string at the root stays as it is, even "a:
// 1", which would become a mapping as a member.
TEST(NestedDecoder, ScalarsAndNullComeBackUnchanged) {
    DiagnosticLog log;
    EXPECT_TRUE(decodeNested(Value(), true, log).root().isNull());
    EXPECT_TRUE(decodeNested(Value::string(u"a: 1"), true, log) == Value::string(u"a: 1"));
    EXPECT_TRUE(log.empty());
}

TEST(NestedDecoder, DeepTreesAndDocumentsInsideDocuments) {
    // A string holding JSON whose member is a string holding JSON, ten levels deep.
    std::string inner = "\"leaf\"";
    // Each round wraps the JSON so far in an object and makes that object a string literal. The
    // first round turns "leaf" into "{\"k\": \"leaf\"}".
    for (int i = 0; i < 10; ++i) {
        std::string escaped;
        for (char ch : inner) {
            // Quotes and backslashes both need a new backslash; leaving out the backslashes would
            // break the literal from the second round on, when escapes are escaped again.
            if (ch == '"' || ch == '\\') escaped += '\\';
            escaped += ch;
        }
        inner = "\"{\\\"k\\\": " + escaped + "}\"";
    }
    DiagnosticLog log;
    Document v = decodeNested(parseJson(fromUtf8("[" + inner + "]")).value, true, log);
    int depth = 0;
    const Value* at = &v.root().asArray()[0];
    // Counts one object per decoded level. find gives null for a missing key, so a level that
    // failed to decode ends the loop early and shows up as a smaller depth.
    while (at && at->isObject()) {
        at = at->asObject().find(u"k");
        ++depth;
    }
    EXPECT_EQ(depth, 10);
    ASSERT_NE(at, nullptr);
    EXPECT_TRUE(*at == Value::string(u"leaf"));

    // 5000 nested arrays around a YAML string: walked without recursion.
    const std::string deep = std::string(5000, '[') + "\"a: 1\"" + std::string(5000, ']');
    Document d = decodeNested(parseJson(fromUtf8(deep)).value, true, log);
    const Value* bottom = &d.root();
    // Steps through the 5000 arrays to the place where the string was; it must now hold the
    // mapping read from "a: 1".
    for (int i = 0; i < 5000; ++i) bottom = &bottom->asArray()[0];
    EXPECT_TRUE(bottom->isObject());
}

}  // namespace
}  // namespace lumatrove
