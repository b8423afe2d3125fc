// writeYaml: one case per quoting rule and layout rule, each also read back by our YAML reader.
// Values are given as JSON texts; the full round trip over arbitrary trees is the fuzzer's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "engine/core/text_helpers.h"
#include "engine/yaml/yaml_reader.h"
#include "engine/yaml/yaml_writer.h"

namespace lumatrove {
namespace {

// A parse failure is only recorded here, so the caller goes on with whatever value the failed
// result holds. A wrong JSON text in a case therefore shows up as this message, ahead of any
// mismatch it causes later.
Document fromJson(std::u16string_view json) {
    ParseResult r = parseJson(json);
    EXPECT_TRUE(r.ok) << r.error;
    return std::move(r.value);
}

// The result is UTF-8, so the tables can give the expected output as plain byte strings. A refusal
// by the writer is recorded but does not end the test, which is why the nesting test calls
// writeYaml itself.
std::string yamlOf(const Value& v, int indent = 2) {
    TextResult r = writeYaml(v, YamlStyle{indent});
    EXPECT_TRUE(r.ok) << r.error;
    return toUtf8(r.text);
}

// Our reader gives back the value written (compared as JSON texts: key order and lone surrogates show).
void expectReadsBack(const Value& v, const std::string& yaml) {
    const YamlReading back = readYaml(fromUtf8(yaml));
    // This ends the helper, not the test that called it, so a loop over cases carries on with its
    // next case.
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(toUtf8(writeJson(back.value)), toUtf8(writeJson(v)));
}

// Plain text is kept where it reads back as the same string. Otherwise single quotes are used,
// double quotes where an escape is needed, and a literal block for several lines of text. For
// example, "a\n b" becomes |- because it has no final line feed, and its second line gets two
// columns of indentation plus its own blank, three in all. With one final line feed the header is
// a bare |, and with several it is |+.
TEST(WriteYaml, QuotesEveryStringThatWouldReadBackAsSomethingElse) {
    const struct {
        const char* rule;
        std::u16string json;  // the string, as a JSON text
        // The expected text, to the byte. Where a hex escape is followed by a letter that is also
        // a hex digit, as in the no-break space case, the literal is split in two, or the escape
        // would swallow the letter.
        std::string yaml;
    } cases[] = {
        {"a string that stays a string is plain", uR"("hello, [world]? yes#1 a:b")", "hello, [world]? yes#1 a:b\n"},
        {"other scripts and pairs are plain", u"\"\u4F60\u597D \U0001F600\"", "\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80\n"},
        {"the empty string", uR"("")", "''\n"},
        {"a core boolean", uR"("true")", "'true'\n"},
        {"a core null", uR"("null")", "'null'\n"},
        {"the null sign", uR"("~")", "'~'\n"},
        {"a core integer", uR"("12")", "'12'\n"},
        {"a core float in exponent form", uR"("1e3")", "'1e3'\n"},
        {"a base-16 integer", uR"("0x1F")", "'0x1F'\n"},
        {"a base-8 integer", uR"("0o17")", "'0o17'\n"},
        {"a float without leading digit", uR"(".5")", "'.5'\n"},
        {"an infinity", uR"(".inf")", "'.inf'\n"},
        {"a not-a-number", uR"(".NaN")", "'.NaN'\n"},
        {"a YAML 1.1 boolean", uR"("yes")", "'yes'\n"},
        {"a YAML 1.1 integer with separators", uR"("1_000")", "'1_000'\n"},
        {"a YAML 1.1 base-60 number", uR"("1:30")", "'1:30'\n"},
        {"a YAML 1.1 merge key", uR"("<<")", "'<<'\n"},
        {"a YAML 1.1 date", uR"("2001-12-14")", "'2001-12-14'\n"},
        {"a YAML 1.1 timestamp in ISO form", uR"("2001-12-14t21:59:43.10Z")", "'2001-12-14t21:59:43.10Z'\n"},
        {"a YAML 1.1 timestamp with blanks and a zone", uR"("2001-12-14 21:59:43.10 -5")", "'2001-12-14 21:59:43.10 -5'\n"},
        {"a YAML 1.1 timestamp with one-digit fields", uR"("2001-1-4 1:59:43+05:30")", "'2001-1-4 1:59:43+05:30'\n"},
        {"a date with a one-digit month and no time is no timestamp", uR"("2001-1-14")", "2001-1-14\n"},
        {"a date with more after it is no timestamp", uR"("2001-12-14x")", "2001-12-14x\n"},
        {"colon and space", uR"("a: b")", "'a: b'\n"},
        {"a final colon", uR"("a:")", "'a:'\n"},
        {"space and hash", uR"("a #b")", "'a #b'\n"},
        {"a leading space", uR"(" a")", "' a'\n"},
        {"a trailing space", uR"("a ")", "'a '\n"},
        {"a leading no-break space", u"\"\u00A0a\"", "'\xC2\xA0""a'\n"},
        {"a lone dash", uR"("-")", "'-'\n"},
        {"a list mark", uR"("- a")", "'- a'\n"},
        {"a lone question mark", uR"("?")", "'?'\n"},
        {"any other indicator first", uR"("*ref")", "'*ref'\n"},
        {"a document end marker", uR"("... x")", "'... x'\n"},
        {"a quote inside single quotes", uR"("it's: x")", "'it''s: x'\n"},
        {"a tab", uR"("a\tb")", "\"a\\tb\"\n"},
        {"a carriage return", uR"("a\rb")", "\"a\\rb\"\n"},
        {"a control character", uR"("\u0001\u007f\u0000")", "\"\\x01\\x7F\\0\"\n"},
        {"next line and line separators", uR"("\u0085\u2028\u2029")", "\"\\N\\L\\P\"\n"},
        {"a byte-order mark", uR"("\ufeffa")", "\"\\uFEFFa\"\n"},
        {"a lone surrogate", uR"("\ud800x\udc00")", "\"\\uD800x\\uDC00\"\n"},
        {"quotes and backslashes in double quotes", uR"("\t\"\\")", "\"\\t\\\"\\\\\"\n"},
        {"several lines: a literal block, no final line feed", uR"("a\n b")", "|-\n  a\n   b\n"},
        {"one final line feed", uR"("a\n")", "|\n  a\n"},
        {"several final line feeds", uR"("a\n\n")", "|+\n  a\n\n"},
        {"leading empty lines", uR"("\n\na")", "|-\n\n\n  a\n"},
        {"line feeds only", uR"("\n\n")", "\"\\n\\n\"\n"},
        {"several lines with a control character", uR"("a\n\u0001")", "\"a\\n\\x01\"\n"},
        {"several lines, the first with a leading space, at the top", uR"(" a\nb")", "\" a\\nb\"\n"},
        {"a line of spaces between lines of text", uR"("a\n  \nb\n")", "\"a\\n  \\nb\\n\"\n"},
        {"a last line of spaces", uR"("a\n ")", "\"a\\n \"\n"},
        {"a line of a tab alone", uR"("a\n\t\nb")", "\"a\\n\\t\\nb\"\n"},
    };
    for (const auto& c : cases) {
        // Names the rule in failures raised inside expectReadsBack too, whose own line numbers are
        // the same for all cases.
        SCOPED_TRACE(c.rule);
        const Document v = fromJson(c.json);
        const std::string yaml = yamlOf(v);
        EXPECT_EQ(yaml, c.yaml);
        expectReadsBack(v, yaml);
    }
}

// Index keys come first in rising order, so "b", "10", "2" are written as 2, 10, b. A text whose
// first line starts with a blank needs the digit in |2-, since a reader would otherwise count that
// blank as indentation: "  a" under k is written with four blanks, two of them its own.
TEST(WriteYaml, KeysAndLayout) {
    const struct {
        const char* rule;
        std::u16string json;
        // Columns for one level. With 4, the list mark at column 8 is padded so that c and d both
        // start at column 12. With 1, the mark still needs a dash and a blank, so c stands at
        // column 3, under b.
        int indent;
        std::string yaml;
    } cases[] = {
        {"scalars of every kind", uR"([null, true, false, 1.5, -0, 1e21, 1e400, -1e400, "x"])", 2,
         "- null\n- true\n- false\n- 1.5\n- -0.0\n- 1e+21\n- .inf\n- -.inf\n- x\n"},
        {"empty collections", uR"({"a": {}, "b": []})", 2, "a: {}\nb: []\n"},
        {"keys quoted as values are; index keys first", uR"({"b": 1, "10": 2, "2": 3, "": 4, "a b": 5})", 2,
         "'2': 3\n'10': 2\nb: 1\n'': 4\na b: 5\n"},
        {"a key with a line feed", uR"({"a\nb": 1})", 2, "\"a\\nb\": 1\n"},
        {"nested collections, compact under a list mark", uR"({"a": [1, {"b": [[], [2, 3]]}], "c": {"d": null}})", 2,
         "a:\n  - 1\n  - b:\n      - []\n      - - 2\n        - 3\nc:\n  d: null\n"},
        {"a literal block under a key and under a list mark", uR"({"k": ["x\ny"], "m": "p\nq\n"})", 2,
         "k:\n  - |-\n    x\n    y\nm: |\n  p\n  q\n"},
        {"lines of spaces only: double-quoted in a collection too", uR"({"l": ["\n ", "  \n\n", " \n  "]})", 2,
         "l:\n  - \"\\n \"\n  - \"  \\n\\n\"\n  - \" \\n  \"\n"},
        {"a YAML 1.1 date as a key", uR"({"2001-12-14": "2001-12-14 1:00:00"})", 2, "'2001-12-14': '2001-12-14 1:00:00'\n"},
        {"lone surrogates are kept as escapes, in a key and in several lines", uR"({"\udc00": "a\n\ud800"})", 2,
         "\"\\uDC00\": \"a\\n\\uD800\"\n"},
        {"a first line with a leading space takes an indentation indicator", uR"({"k": "  a\nb", "l": ["\tc\n"]})", 2,
         "k: |2-\n    a\n  b\nl:\n  - |2\n    \tc\n"},
        {"indent 4", uR"({"a": {"b": [{"c": 1, "d": 2}]}})", 4,
         "a:\n    b:\n        -   c: 1\n            d: 2\n"},
        {"indent 1: list marks still take two columns", uR"({"a": [{"b": 1, "c": "x\ny"}]})", 1,
         "a:\n - b: 1\n   c: |-\n    x\n    y\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const Document v = fromJson(c.json);
        const std::string yaml = yamlOf(v, c.indent);
        EXPECT_EQ(yaml, c.yaml);
        expectReadsBack(v, yaml);
    }
}

// A key of 200 characters is written after a question mark, with its value below a colon on a line
// of its own. The short key b beside it keeps the usual form. The test shows that 200 is too long,
// not where the bound lies.
TEST(WriteYaml, LongKeysAreExplicit) {
    const std::u16string key(200, u'k');
    const Document v = fromJson(u"[{\"" + key + u"\": {\"x\": 1}, \"b\": 2}]");
    const std::string k = toUtf8(key);
    const std::string yaml = yamlOf(v);
    EXPECT_EQ(yaml, "- ? " + k + "\n  :\n    x: 1\n  b: 2\n");
    expectReadsBack(v, yaml);
}

TEST(WriteYaml, NumbersKeepTheirValue) {
    // JSON cannot say NaN, and its writer turns -0 and the infinities into 0 and null.
    for (const char16_t* text : {u"v: .nan", u"v: -0", u"v: -.inf", u"v: 5e-324", u"v: 1.7976931348623157e308"}) {
        // The numbers come in through the YAML reader, then make one full trip through writer and
        // reader. 5e-324 is the smallest positive double and 1.7976931348623157e308 the largest
        // finite one, so a lost digit or a rounding step would show.
        const YamlReading in = readYaml(text);
        ASSERT_TRUE(in.ok);
        const YamlReading back = readYaml(writeYaml(in.value).text);
        ASSERT_TRUE(back.ok);
        const double a = in.value.root().asObject().at(0).value().asNumber();
        const double b = back.value.root().asObject().at(0).value().asNumber();
        // NaN differs from itself and -0 equals 0 under ==, so both need a test of their own:
        // isnan for the first, the sign bit for the second.
        EXPECT_TRUE((std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b))) << toUtf8(text);
    }
}

TEST(WriteYaml, NestingUpToTheReadersBound) {
    // Our reader refuses deeper nesting, so the writer refuses it too instead of writing what cannot be read.
    for (const std::size_t depth : {kMaxYamlNesting, kMaxYamlNesting + 1}) {
        // For a depth of 3 this builds [[[1]]]. The JSON parser has to accept one level more than
        // the YAML bound, or fromJson would fail before the writer is asked.
        std::u16string json(depth, u'[');
        json += u"1";
        json.append(depth, u']');
        const Document v = fromJson(json);
        const TextResult r = writeYaml(v);
        if (depth <= kMaxYamlNesting) {
            ASSERT_TRUE(r.ok) << r.error;
            // Reading back at exactly the bound shows that writer and reader count levels alike.
            expectReadsBack(v, toUtf8(r.text));
        } else {
            EXPECT_FALSE(r.ok);
        }
    }
}

}  // namespace
}  // namespace lumatrove
