// The YAML reader: syntax, the core schema and YAML 1.1 rules, the one-document rule, key texts
// and duplicate keys, the alias bound, tags and their warnings, nesting bounds, and isYamlText.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "engine/core/text_helpers.h"
#include "engine/yaml/yaml_reader.h"

namespace lumatrove {
namespace {

// Builds the expected side of a comparison by running the JSON text through parseJson, so both
// sides are value trees and the layout of the JSON does not matter. A typing error in an
// expectation is reported as "bad expectation" but does not stop the test. The comparison after it
// still runs on whatever value came back.
Document json(const char* text) {
    ParseResult r = parseJson(fromUtf8(text));
    EXPECT_TRUE(r.ok) << "bad expectation " << text << ": " << r.error;
    // A member of a local is not moved implicitly on return, so the move is spelled out to hand
    // the tree over.
    return std::move(r.value);
}

// Used only for failure messages. Equality is decided on the trees themselves, not on this text.
std::string shown(const Value& v) { return toUtf8(writeJson(v)); }

// The pointers are not owned, so the texts must live until expectReads returns. String literals
// do.
struct ReadCase {
    const char* name;
    const char* yaml;
    const char* expected;  // JSON of the value
};

// A case that does not read ends the whole table, because ASSERT_TRUE returns from this helper; a
// wrong value is only recorded and the next case runs. The return leaves just the helper, so the
// calling test goes on with its next statement.
void expectReads(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        const YamlReading r = readYaml(fromUtf8(c.yaml));
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        const Document want = json(c.expected);
        EXPECT_TRUE(r.value == want) << c.name << ": got " << shown(r.value) << " want " << shown(want);
    }
}

// The three chomping modes differ only in the line feeds at the end: clip leaves one, strip none,
// and keep all of them, so "  a" followed by an empty line keeps "a\n\n". With the indicator in
// "|2", two spaces are taken off each line and the third space of "   a" stays in the value. The
// byte-order mark is a literal of its own because the "a" after it would otherwise be read as
// another hex digit of \xBF.
TEST(YamlReader, Syntax) {
    expectReads({
        {"block mapping", "a: 1\nb: two\n", R"({"a":1,"b":"two"})"},
        {"block sequence", "- a\n- b\n", R"(["a","b"])"},
        {"indentless sequence", "k:\n- 1\n- 2\n", R"({"k":[1,2]})"},
        {"compact nesting", "- - a\n  - b\n- c: 1\n  d: 2\n", R"([["a","b"],{"c":1,"d":2}])"},
        {"flow collections", "{a: [1, 2], b: {c: d}, e: []}", R"({"a":[1,2],"b":{"c":"d"},"e":[]})"},
        {"flow pair in a sequence", "[a: 1, b]", R"([{"a":1},"b"])"},
        {"JSON-like adjacent value", R"({"a":b, "c":[1]})", R"({"a":"b","c":[1]})"},
        {"multi-line plain", "a: one\n  two\n\n  three\n", R"({"a":"one two\nthree"})"},
        {"plain with inner colon and hash", "a: b:c d#e\n", R"({"a":"b:c d#e"})"},
        {"single quoted", "'it''s\n  folded'", R"("it's folded")"},
        {"double quoted escapes", R"("a\tb\n\u00e9\x41\U0001F600\\\"\/")", "\"a\\tb\\n\u00e9A\U0001F600\\\\\\\"/\""},
        {"double quoted escaped break", "\"one \\\n   two\"", R"("one two")"},
        {"double quoted folding", "\"a\n\n  b  \n c\"", R"("a\nb c")"},
        {"literal clip", "v: |\n  a\n  b\n\n", R"({"v":"a\nb\n"})"},
        {"literal strip", "v: |-\n  a\n\n", R"({"v":"a"})"},
        {"literal keep", "v: |+\n  a\n\n", R"({"v":"a\n\n"})"},
        {"keep, no text, a line of spaces ending the text", "- |+\n   ", R"(["\n"])"},
        {"keep, no text, folded, after a comment", "- >+ # c\n ", R"(["\n"])"},
        {"keep, no text, the header ending the text", "- |+", R"([""])"},
        {"keep, no text, the header's line feed ending the text", "- |+\n", R"([""])"},
        {"keep, no text, spaces short of the indentation", "a:\n  b: |+\n ", R"({"a":{"b":""}})"},
        {"keep, no text, spaces short of the indicator's indentation", "- |2+\n ", R"([""])"},
        {"keep, no text, an empty line before the spaces", "- |+\n\n   ", R"(["\n"])"},
        {"strip, no text, a line of spaces ending the text", "- |-\n   ", R"([""])"},
        {"clip, no text, a line of spaces ending the text", "- |\n   ", R"([""])"},
        {"literal indentation indicator", "v: |2\n   a\n  b\n", R"({"v":" a\nb\n"})"},
        {"folded", "v: >\n  a\n  b\n\n  c\n    d\n  e\n", R"({"v":"a b\nc\n  d\ne\n"})"},
        {"comments", "# head\na: 1 # tail\n# foot\n", R"({"a":1})"},
        {"explicit keys", "? a\n: 1\n? b\n", R"({"a":1,"b":null})"},
        {"anchor and alias", "a: &x [1, 2]\nb: *x\n", R"({"a":[1,2],"b":[1,2]})"},
        {"merge key is ordinary", "a: &x {k: 1}\nb:\n  <<: *x\n", R"({"a":{"k":1},"b":{"<<":{"k":1}}})"},
        {"document markers", "%YAML 1.2\n---\na: 1\n...\n", R"({"a":1})"},
        {"byte-order mark", "\xEF\xBB\xBF" "a: 1", R"({"a":1})"},
        {"reserved directive", "%FOO bar\n--- x", R"("x")"},
        {"carriage returns", "a: 1\r\nb:\r\n  - x\r\n", R"({"a":1,"b":["x"]})"},
        {"tab as separation", "a:\t1\nb: [\t2 ]\n", R"({"a":1,"b":[2]})"},
        {"empty values", "a:\nb: ~\n", R"({"a":null,"b":null})"},
        {"key order", "b: 1\n2: x\na: 2\n10: y\n", R"({"2":"x","10":"y","b":1,"a":2})"},
        {"empty mapping with no members waiting (fuzz)", "{}", "{}"},
        // Texts the differential fuzzer found where another reader reads otherwise: libfyaml (npm yaml
        // reads as here), and for the lone carriage return npm yaml, which keeps it.
        {"tagged empty key before a colon in flow (fuzz)", "{ !!str :x bar }", R"({":x bar":null})"},
        {"keep chomping when the text ends the last line (fuzz)", "- |+\n   k", R"(["k\n"])"},
        {"a lone carriage return breaks a block scalar's line (fuzz)", "--- |+\na\rb\r\n", R"("a\nb\n")"},
        {"folded text with a more indented last line (fuzz)", "--- >\nline1\nline2\n   # more\n",
         R"("line1 line2\n   # more\n")"},
    });
}

// Text with no content still has to read successfully, as null. That includes a lone "---" and a
// "---" closed by "...", which count as one empty document and not as an error.
TEST(YamlReader, EmptyTextsAreNull) {
    for (const char* text : {"", "   ", "\n\n", "# only a comment", "---\n", "--- # c\n...\n"}) {
        const YamlReading r = readYaml(fromUtf8(text));
        ASSERT_TRUE(r.ok) << text << ": " << r.error;
        EXPECT_TRUE(r.value.root().isNull()) << text;
    }
}

// The near misses matter as much as the hits: nULL, tRUE, yes, 1_000, 0b1 and -0x1 must stay
// strings. A leading zero does not mean base 8 here, so 012 is 12, while 0o17 is 15.
TEST(YamlReader, CoreSchema) {
    expectReads({
        {"nulls", "[null, Null, NULL, ~, '', nULL]", R"([null,null,null,null,"","nULL"])"},
        {"booleans", "[true, True, TRUE, false, False, FALSE, yes, on, tRUE]",
         R"([true,true,true,false,false,false,"yes","on","tRUE"])"},
        {"integers", "[0, -12, +7, 0o17, 0x1F, 0xff, 012, 1_000, 0b1, -0x1]",
         R"([0,-12,7,15,31,255,12,"1_000","0b1","-0x1"])"},
        {"floats", "[.5, 1., 1e3, -2.5E-3, +.5e1, 1.5e, .]", R"([0.5,1,1000,-0.0025,5,"1.5e","."])"},
        {"quoted stays a string", "['1', \"true\", 'null']", R"(["1","true","null"])"},
        {"big integers are doubles", "12345678901234567890", "12345678901234567000"},
        // Rounded once, not digit by digit (that gives 144115188075855870 and 895344363714172200).
        {"base 16 and 8 to the nearest double", "[0x20000000000001F, 0o61547157217665152573]",
         "[144115188075855900, 895344363714172300]"},
        {"block scalars are strings", "a: |\n  12\n", R"({"a":"12\n"})"},
    });
    // These values are checked one by one, since JSON has no notation for infinity or NaN, NaN
    // does not equal itself, and -0 compares equal to 0 so that only its sign bit tells them
    // apart.
    const YamlReading special = readYaml(u"[.inf, -.Inf, +.INF, .nan, .NaN, -0]");
    ASSERT_TRUE(special.ok) << special.error;
    const auto a = special.value.root().asArray();
    EXPECT_EQ(a[0].asNumber(), INFINITY);
    EXPECT_EQ(a[1].asNumber(), -INFINITY);
    EXPECT_EQ(a[2].asNumber(), INFINITY);
    EXPECT_TRUE(std::isnan(a[3].asNumber()));
    EXPECT_TRUE(std::isnan(a[4].asNumber()));
    EXPECT_TRUE(std::signbit(a[5].asNumber()));
}

// The %YAML line switches the rules for plain scalars. Here 017 is base 8 and gives 15, and colons
// separate base 60 digits: 1:30 is 1 x 60 + 30 = 90 and -1:00 is -60. 1e3 without a point stays a
// string. The expected 1e400 is too large for a double and stands for infinity, the value of .inf.
// The %YAML 1.2 case guards against these rules leaking into the core schema.
TEST(YamlReader, Yaml11Rules) {
    expectReads({
        {"booleans", "%YAML 1.1\n---\n[yes, No, on, OFF, y, n, true]", R"([true,false,true,false,true,false,true])"},
        {"integers", "%YAML 1.1\n---\n[0b101, 017, 0x_1F, 1_000, 1:30, -1:00, 0]", R"([5,15,31,1000,90,-60,0])"},
        {"floats", "%YAML 1.1\n---\n[1.5, 1_000.5, 1:30.5, .inf, 1e3]", R"([1.5,1000.5,90.5,1e400,"1e3"])"},
        {"nulls", "%YAML 1.1\n---\n[~, null, '']", R"([null,null,""])"},
        {"1.2 keeps the core schema", "%YAML 1.2\n---\n[yes, 017, 0b1]", R"(["yes",17,"0b1"])"},
        {"timestamps stay text", "%YAML 1.1\n---\n2001-12-14", R"("2001-12-14")"},
    });
}

// Holds no expected message, because expectFails checks only that the error names a position. As
// in ReadCase, the pointers are borrowed.
struct FailCase {
    const char* name;
    const char* yaml;
};

// Uses EXPECT throughout, so one text that is wrongly accepted does not hide the cases after it.
// Only the words "line " and "column " are looked for; exact positions are the business of
// BadCharacterFoundAtEveryOffset.
void expectFails(const std::vector<FailCase>& cases) {
    for (const FailCase& c : cases) {
        const YamlReading r = readYaml(fromUtf8(c.yaml));
        // The streamed message is evaluated only when the expectation fails, so shown runs only
        // for a reading that succeeded.
        EXPECT_FALSE(r.ok) << c.name << " was read as " << shown(r.value);
        if (!r.ok) EXPECT_NE(r.error.find("line "), std::string::npos) << c.name << ": " << r.error;
        if (!r.ok) EXPECT_NE(r.error.find("column "), std::string::npos) << c.name << ": " << r.error;
    }
}

// Several cases are close neighbours of texts that must read: a tab may separate "a:" from its
// value but may not indent a line, and "#" may stand inside the plain text d#e but may not
// directly follow a closing quote.
TEST(YamlReader, SyntaxErrorsNameLineAndColumn) {
    expectFails({
        {"unclosed flow sequence", "a: [1, 2\n"},
        {"unclosed quote", "a: 'x\n"},
        {"bad indentation", "a:\n  b: 1\n c: 2\n"},
        {"mapping in a plain value", "a: b: c\n"},
        {"tab indentation", "a:\n\tb: 1\n"},
        {"unknown escape", "\"\\q\""},
        {"comment glued to a value", "a: 'x'#c\n"},
        {"undeclared tag handle", "!e!x a"},
        {"two anchors", "&a &b x"},
        {"control character", "a: \x01"},
        {"block entry in flow", "[- a]"},
        {"second %YAML", "%YAML 1.2\n%YAML 1.2\n--- a"},
        {"YAML 2", "%YAML 2.0\n--- a"},
    });
}

// The check for characters YAML does not allow runs over blocks of the text: a bad one is found
// wherever it stands in a block, after tabs, line breaks and other characters, with its position.
TEST(YamlReader, BadCharacterFoundAtEveryOffset) {
    // The base has 48 characters, each one UTF-16 unit, and mixes a tab, a non-ASCII letter, CR
    // LF, bare line feeds and quotes. Each position is overwritten in turn with each of the four
    // bad characters, which makes 192 readings.
    const std::u16string base = u"ab\tc\u00e9 efgh\r\n" u"- x: yz\tw\n" u"0123456789abcdef\n" u"q: 'r s'\n";
    for (char16_t bad : {u'\x01', u'\x1F', u'\x7F', u'\uFFFE'}) {
        for (std::size_t at = 0; at < base.size(); ++at) {
            std::u16string text = base;
            text[at] = bad;
            std::uint32_t line = 1, column = 1;
            for (std::size_t k = 0; k < at; ++k) {
                if (text[k] == u'\n' || (text[k] == u'\r' && text[k + 1] != u'\n')) {
                    ++line;
                    column = 1;
                } else if (text[k] != u'\r') {
                    // A tab or an accented letter advances the column by one, like any other
                    // character.
                    ++column;
                }
            }
            char want[64];
            std::snprintf(want, sizeof want, "invalid character U+%04X at line %u, column %u", unsigned(bad), line, column);
            const YamlReading r = readYaml(text);
            EXPECT_FALSE(r.ok) << "at " << at;
            // The whole message is compared, so the character check has to win over any other
            // syntax error the changed text may hold.
            EXPECT_EQ(r.error, want) << "at " << at;
        }
    }
}

// A second "---" opens a second document even when nothing follows it, so "a: 1" with a "---"
// after it fails. "..." only closes the document, and comments may come after it.
TEST(YamlReader, ExactlyOneDocument) {
    expectFails({
        {"two explicit documents", "--- a\n--- b\n"},
        {"content after the end marker", "a\n...\nb\n"},
        {"an empty second document", "a: 1\n---\n"},
        {"two empty documents", "---\n---\n"},
    });
    expectReads({
        {"one document with markers", "---\na: 1\n...\n# trailing comment\n", R"({"a":1})"},
        {"end marker only", "a\n...\n", R"("a")"},
    });
}

// Members are named by the text of the key's value and not by its spelling: 1.0 becomes "1", 0x10
// becomes "16" and 1e3 becomes "1000". The number 1 and the string '1' are different keys that
// share a text, so the mapping is accepted and keeps one member, in the place of the first and
// with the value of the later.
TEST(YamlReader, KeyTexts) {
    expectReads({
        {"null key", "~: a\n", R"({"":"a"})"},
        {"empty key", ": a\n", R"({"":"a"})"},
        {"number keys", "1.0: a\n1e3: b\n0x10: c\n.inf: d\n", R"({"1":"a","16":"c","1000":"b","Infinity":"d"})"},
        {"boolean keys", "True: a\nfalse: b\n", R"({"true":"a","false":"b"})"},
        {"same text, other kinds: later wins in first place", "1: a\nx: y\n'1': b\n", R"({"1":"b","x":"y"})"},
        {"boolean and string true", "true: a\n'true': b\n", R"({"true":"b"})"},
    });
    // A collection used as a key becomes its flow text. Strings inside it are quoted only where
    // they could be misread: 'a b' is written bare, while 'c:d' and '1' get quotes, and ~ is
    // written as null. Each such key also gives one warning that quotes the text.
    struct KeyCase {
        const char* yaml;
        const char* key;
    };
    for (const KeyCase& c : std::vector<KeyCase>{
             {"[a, b]: 1", "[ a, b ]"},
             {"{a: 1}: x", "{ a: 1 }"},
             {"? [a, [1, {b: ~}], []]\n: x", "[ a, [ 1, { b: null } ], [] ]"},
             {"? {}\n: x", "{}"},
             {"? ['a b', 'c:d', '1', true]\n: x", "[ a b, \"c:d\", \"1\", true ]"},
         }) {
        // A new log for each case, so that the size check below counts this text's warnings alone.
        DiagnosticLog log;
        const ParseResult r = parseYaml(fromUtf8(c.yaml), log);
        ASSERT_TRUE(r.ok) << c.yaml << ": " << r.error;
        ASSERT_EQ(r.value.root().asObject().size(), 1u) << c.yaml;
        EXPECT_EQ(toUtf8(r.value.root().asObject().at(0).key()), c.key) << c.yaml;
        ASSERT_EQ(log.size(), 1u) << c.yaml;
        EXPECT_EQ(log[0].level, LogLevel::Warn);
        EXPECT_NE(log[0].text.find(c.key), std::string::npos) << log[0].text;
    }
}

// Writes n different keys, k0 to k(n-1), and then the line under test, so that a repeat is also
// looked for in a large mapping. With n = 40, the last line "k3: x" repeats the fourth.
std::string manyKeys(int n, const std::string& last) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    return s + last;
}

// Keys are duplicates when they are equal values of the same kind, however written: 1 and 1.0, 0
// and -0, or 'a' and a. Collections are compared by node, so an alias repeats its anchored key,
// but two separately written [a] do not. The space in "*k :" is needed because an anchor name may
// hold a colon.
TEST(YamlReader, DuplicateKeys) {
    const std::string manyThenRepeat = manyKeys(40, "k3: x\n");
    expectFails({
        {"same string among many", manyThenRepeat.c_str()},
        {"same string", "a: 1\na: 2\n"},
        {"same string, other styles", "a: 1\n'a': 2\n"},
        {"equal numbers", "1: a\n1.0: b\n"},
        {"zero and minus zero", "0: a\n-0: b\n"},
        {"equal numbers, other notation", "16: a\n0x10: b\n"},
        {"two nulls", "~: a\nnull: b\n"},
        {"two booleans", "true: a\nTrue: b\n"},
        {"the same node twice", "&k [a]: 1\n*k : 2\n"},
        {"in a flow mapping", "{a: 1, a: 2}"},
        {"tagged to the same string", "!!str 1: a\n'1': b\n"},
    });
    expectReads({
        {"NaN keys never equal", ".nan: a\n.NaN: b\n", R"({"NaN":"b"})"},
        {"equal collections that are different nodes", "[a]: 1\n[a]: 2\n", R"({"[ a ]":2})"},
        {"same key in different mappings", "a: {k: 1}\nb: {k: 2}\n", R"({"a":{"k":1},"b":{"k":2}})"},
    });
    // The number 7 and the string '7' are not duplicates, yet share one member text. The result is
    // 1 + 40 = 41 members, with the later value "b" in first place; 42 would mean the two were not
    // merged.
    const YamlReading many = readYaml(fromUtf8("7: a\n" + manyKeys(40, "'7': b\n")));
    ASSERT_TRUE(many.ok) << many.error;
    EXPECT_EQ(many.value.root().asObject().size(), 41u);
    EXPECT_TRUE(many.value.root().asObject().at(0).value() == json(R"("b")"));
}

// Writes an anchored node under a and a list of n aliases to it under b. A caller passing its own
// anchor text must name the anchor x, since the aliases are fixed to *x.
std::string aliases(int n, const char* anchor = "&x 1") {
    std::string text = std::string("a: ") + anchor + "\nb: [";
    for (int i = 0; i < n; ++i) text += i ? ", *x" : "*x";
    return text + "]\n";
}

TEST(YamlReader, AliasBound) {
    // The anchored node counts as a use too: 99 aliases make 100 uses of weight 1, which is still
    // allowed, and the hundredth alias makes 101.
    const YamlReading ok99 = readYaml(fromUtf8(aliases(99)));
    ASSERT_TRUE(ok99.ok) << ok99.error;
    EXPECT_EQ(ok99.value.root().asObject().find(u"b")->asArray().size(), 99u);
    const YamlReading fail100 = readYaml(fromUtf8(aliases(100)));
    EXPECT_FALSE(fail100.ok);
    // Checks that the refusal comes from the alias bound and not from some syntax error in the
    // built text.
    EXPECT_NE(fail100.error.find("alias"), std::string::npos) << fail100.error;

    // An empty collection weighs nothing, so its aliases are not bounded by the weight rule.
    EXPECT_TRUE(readYaml(fromUtf8(aliases(300, "&x []"))).ok);
    // A collection of scalars weighs 1 like a scalar.
    EXPECT_TRUE(readYaml(fromUtf8(aliases(99, "&x [1, 2, 3]"))).ok);
    EXPECT_FALSE(readYaml(fromUtf8(aliases(100, "&x {k: v}"))).ok);

    // b holds 49 aliases of a (a: 50 uses); b's weight is 50 when first used, so two uses of b
    // make 100 and a third fails.
    std::string nested = "a: &a 1\nb: &b [";
    for (int i = 0; i < 49; ++i) nested += i ? ", *a" : "*a";
    nested += "]\n";
    EXPECT_TRUE(readYaml(fromUtf8(nested + "c: *b\n")).ok);
    EXPECT_FALSE(readYaml(fromUtf8(nested + "c: *b\nd: *b\n")).ok);
    // The weight is taken when b is first used, with a's uses counted so far: one more *a first
    // makes it 51, so even one use of b (2 x 51) fails.
    EXPECT_FALSE(readYaml(fromUtf8(nested + "z: *a\nc: *b\n")).ok);

    // The classic expansion bomb is refused quickly.
    std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x]\n";
    // One letter for each of the nine anchors. Each level lists the one before it nine times, so i
    // would expand to 9 to the power 9, about 387 million scalars, from a text of a few hundred
    // characters.
    const char* names = "abcdefghi";
    for (int level = 1; level < 9; ++level) {
        bomb += std::string(1, names[level]) + ": &" + names[level] + " [";
        for (int i = 0; i < 9; ++i) bomb += std::string(i ? ", *" : "*") + names[level - 1];
        bomb += "]\n";
    }
    EXPECT_FALSE(readYaml(fromUtf8(bomb)).ok);
}

// An alias may be used only after its anchored node is complete. An alias inside its own node
// would ask for a value that contains itself, which a tree cannot hold.
TEST(YamlReader, AliasErrors) {
    expectFails({
        {"alias before its anchor", "a: *x\nb: &x 1\n"},
        {"undefined alias", "*nothing"},
        {"alias inside its own node", "a: &x [1, *x]\n"},
        {"alias inside its own mapping", "&x {k: *x}"},
    });
    // An alias takes the latest node given that anchor before it, so c is 2 after x is redefined.
    // In the colon case the anchor's name is "a:" with its colon, and the alias repeats the key
    // text "key". In the last case '1' replaces the value of 1, yet *q still yields ["r"].
    expectReads({
        {"redefined anchor takes the later node", "a: &x 1\nb: &x 2\nc: *x\n", R"({"a":1,"b":2,"c":2})"},
        {"anchor names may hold colons", "&a: key: *a:\n", R"({"key":"key"})"},
        // An alias copies its anchored collection, also after the collection left the tree.
        {"nested anchors", "a: &x [&y {k: [1]}]\nb: *y\nc: *x\n", R"({"a":[{"k":[1]}],"b":{"k":[1]},"c":[{"k":[1]}]})"},
        {"anchored key collection", "? &k [a]\n: 1\nb: *k\n", R"({"[ a ]":1,"b":["a"]})"},
        {"replaced value", "1: &q [r]\n'1': s\nf: *q\n", R"({"1":"s","f":["r"]})"},
    });
}

// The warnings field is an exact count, so an extra warning fails the case just as a missing one
// does.
struct TagCase {
    const char* name;
    const char* yaml;
    const char* expected;
    std::size_t warnings;
};

// A tag that is unknown or does not fit never makes the reading fail. A scalar then keeps its text
// as a string, so "!thing 12" gives "12" and not 12, and a collection keeps its shape; either way
// there is one warning. Handles are resolved first, so !c!int declared with the core prefix acts
// as !!int and gives 7 without a warning.
TEST(YamlReader, TagsAndWarnings) {
    for (const TagCase& c : std::vector<TagCase>{
             {"!!str", "!!str 12", R"("12")", 0},
             {"non-specific !", "! 12", R"("12")", 0},
             {"!! on a quoted scalar", "!!int '12'", "12", 0},
             {"!!float on an integer", "!!float 3", "3", 0},
             {"!!null on empty", "!!null ''", "null", 0},
             {"!!bool", "!!bool true", "true", 0},
             {"verbatim core tag", "!<tag:yaml.org,2002:str> 1", R"("1")", 0},
             {"%TAG to the core", "%TAG !c! tag:yaml.org,2002:\n--- !c!int 7", "7", 0},
             {"!!map and !!seq", "!!map {a: !!seq [1]}", R"({"a":[1]})", 0},
             {"!!set", "!!set {a, b}", R"({"a":null,"b":null})", 0},
             {"!!omap", "!!omap [a: 1, b: 2]", R"([{"a":1},{"b":2}])", 0},
             {"!!binary keeps its text", "!!binary aGk=", R"("aGk=")", 0},
             {"!!int on text it does not match", "!!int abc", R"("abc")", 1},
             {"!!bool on yes in the core schema", "!!bool yes", R"("yes")", 1},
             {"!!bool on yes under 1.1", "%YAML 1.1\n--- !!bool yes", "true", 0},
             {"local tag on a scalar", "!thing 12", R"("12")", 1},
             {"unknown global tag", "!<tag:example.com,2000:x> 12", R"("12")", 1},
             {"%TAG shorthand", "%TAG !e! tag:example.com,2000:\n--- !e!x 12", R"("12")", 1},
             {"local tag on a mapping", "!thing {a: 1}", R"({"a":1})", 1},
             {"local tag on a sequence", "!thing [1]", R"([1])", 1},
             {"!!seq on a mapping", "!!seq {a: 1}", R"({"a":1})", 1},
             {"!!str on a sequence", "!!str [1]", R"([1])", 1},
             {"two warnings", "a: !x 1\nb: !y 2\n", R"({"a":"1","b":"2"})", 2},
             // Core tags hold only their own core forms.
             {"!!float on base 16", "!!float 0x1F", R"("0x1F")", 1},
             {"!!float on base 8", "!!float 0o17", R"("0o17")", 1},
             {"!!int on a fraction", "!!int 1.5", R"("1.5")", 1},
             {"!!null on a word", "!!null none", R"("none")", 1},
             {"!!bool on 1", "!!bool 1", R"("1")", 1},
             {"!!float on base 16 under 1.1", "%YAML 1.1\n--- !!float 0x1F", "31", 0},
             // YAML 1.1 types are known only under %YAML 1.1.
             {"!!merge", "!!merge x", R"("x")", 1},
             {"!!value", "!!value x", R"("x")", 1},
             {"!!merge under 1.1", "%YAML 1.1\n--- !!merge x", R"("x")", 0},
         }) {
        DiagnosticLog log;
        const ParseResult r = parseYaml(fromUtf8(c.yaml), log);
        // A text that does not read ends the whole test here, so the later cases are not reached;
        // a wrong value or count does not stop the loop.
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        const Document want = json(c.expected);
        EXPECT_TRUE(r.value == want) << c.name << ": got " << shown(r.value);
        EXPECT_EQ(log.size(), c.warnings) << c.name;
        // Every warning has to carry the Warn level and name its line, also when one text gives
        // two.
        for (const LogLine& line : log) {
            EXPECT_EQ(line.level, LogLevel::Warn) << c.name;
            EXPECT_NE(line.text.find("line "), std::string::npos) << line.text;
        }
    }
}

// The brackets are never closed, so a reader without a depth bound would report the missing end or
// run out of stack. Looking for "deep" proves that the bound stopped it. The two indented texts do
// the same for block collections, 3000 levels each and about 4.5 million characters.
TEST(YamlReader, DeepNestingFailsWithoutCrashing) {
    for (const std::string& text : {std::string(200000, '['), std::string(100000, '{'),
                                    [] {
                                        std::string s;
                                        for (int i = 0; i < 3000; ++i) s += std::string(i, ' ') + "- \n";
                                        return s;
                                    }(),
                                    [] {
                                        std::string s;
                                        for (int i = 0; i < 3000; ++i) s += std::string(i, ' ') + "k:\n";
                                        return s;
                                    }()}) {
        const YamlReading r = readYaml(fromUtf8(text));
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("deep"), std::string::npos) << r.error;
    }
    // Nesting well inside the bound reads.
    EXPECT_TRUE(readYaml(fromUtf8(std::string(500, '[') + std::string(500, ']'))).ok);
}

// Collections used as keys become flow texts that quote the key texts inside them, so nested
// ones double their escapes at every level; the reading must stay linear in the text.
std::string nestedQuotedKey(int levels) {
    // The innermost mapping is the key of the one around it, and so on outwards. Two levels give
    // {{"a\\b": 1}: 1}, with one closing ": 1}" added for each further level.
    std::string s = std::string(static_cast<std::size_t>(levels), '{') + "\"a\\\\b\": 1}";
    for (int i = 1; i < levels; ++i) s += ": 1}";
    return s;
}

// These texts are short or moderate in size but would cost far more to read without bounds. The
// first has only 126 characters, while doubling its escapes at 23 further levels is a factor of
// about 8 million.
TEST(YamlReader, HostileInputsFail) {
    std::string nestedExplicitKeys;  // "? ? ? … ?", 93 bytes
    while (nestedExplicitKeys.size() < 92) nestedExplicitKeys += "? ";
    // The last "?" brings the text to 47 explicit keys, each one opening a mapping inside the key
    // of the one before.
    nestedExplicitKeys += "?";
    // This local hides the function manyKeys for the rest of the test. Its 400 keys are all alike,
    // but they are separate nodes, which DuplicateKeys shows to be allowed, so the repetition is
    // not what makes the text fail.
    std::string manyKeys;  // each key text under the bound, all of them together far over it
    for (int i = 0; i < 400; ++i) manyKeys += "? " + nestedQuotedKey(13) + "\n: " + std::to_string(i) + "\n";
    // The array owns the texts, because the cases below hold only pointers into them.
    const std::string texts[] = {nestedQuotedKey(24), nestedExplicitKeys, manyKeys};
    expectFails({
        {"24 levels of quoted inner keys", texts[0].c_str()},
        {"nested explicit keys", texts[1].c_str()},
        {"many large collection keys", texts[2].c_str()},
    });
    // A few levels read as usual.
    EXPECT_TRUE(readYaml(fromUtf8(nestedQuotedKey(3))).ok);
    // Anchors nested 900 deep, many times over, read (copying each anchored collection once cost
    // the square of the depth in time and memory).
    std::string nestedAnchors;
    // Every round defines a0 to a899 again, so the text holds 7200 anchored sequences and each
    // later round replaces the anchors of the one before.
    for (int k = 0; k < 8; ++k) {
        nestedAnchors += "k" + std::to_string(k) + ": ";
        for (int i = 0; i < 900; ++i) nestedAnchors += "&a" + std::to_string(i) + " [";
        nestedAnchors += "x" + std::string(900, ']') + "\n";
    }
    // a899 is the innermost sequence, and the alias takes it from the last round, so the value
    // must be ["x"] and not a deeper nest.
    const YamlReading anchors = readYaml(fromUtf8(nestedAnchors + "last: *a899\n"));
    ASSERT_TRUE(anchors.ok) << anchors.error;
    EXPECT_TRUE(*anchors.value.root().asObject().find(u"last") == json(R"(["x"])"));
}

struct DetectCase {
    const char* text;
    bool yaml;
};

// Two kinds of text must give false: those that do not read, such as duplicate keys, two documents
// or an undefined alias, and those that are just a bare word or number, such as hello or 0x1F.
// Spaces around a number change nothing, but around a word they do: " 42 " is false and " abc " is
// true. Empty text and a lone comment count as YAML.
TEST(YamlReader, IsYamlText) {
    for (const DetectCase& c : std::vector<DetectCase>{
             {"hello", false},
             {"42", false},
             {" 42 ", false},
             {"0x1F", false},
             {"1e3", false},
             {"0o17", false},
             {"-0", false},
             {"1_000", false},
             {"a=1&b=2", false},
             {"'abc'", true},
             {" abc ", true},
             {"42 # n", true},
             {"a\nb", true},
             {".inf", true},
             {".nan", true},
             {"true", true},
             {"null", true},
             {"a: 1", true},
             {"- a", true},
             {"!!str hello", true},
             {"", true},
             {"  \n ", true},
             {"# note", true},
             {"x?a=1 #top", true},
             {"a: 1\na: 2", false},
             {"--- a\n--- b", false},
             {"a: [", false},
             {"*x", false},
             {"0x20000000000001F", false},
             {"0o61547157217665152573", false},
         }) {
        DiagnosticLog log;
        EXPECT_EQ(isYamlText(fromUtf8(c.text), log), c.yaml) << '"' << c.text << '"';
    }
}

// The overload that takes a finished reading lets a caller ask whether the text is YAML and then
// use the value and warnings of that same reading, without parsing again. The unknown tag !x gives
// one warning and keeps 1 as the string "1".
TEST(YamlReader, OneReadingServesTheTestAndTheValue) {
    const std::u16string text = u"a: !x 1";
    const YamlReading reading = readYaml(text);
    EXPECT_TRUE(isYamlText(text, reading));
    ASSERT_TRUE(reading.ok);
    EXPECT_EQ(reading.warnings.size(), 1u);
    EXPECT_TRUE(reading.value == json(R"({"a":"1"})"));
}

}  // namespace
}  // namespace lumatrove
