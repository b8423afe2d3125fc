// formatPaste: JSON re-written with two-space indentation, XML pretty-printed, YAML and query
// texts named but left alone, everything else "unknown"; failures keep the pasted text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/paste_formatter.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {
namespace {

// One row: a pasted text, what formatPaste should return for it with decoding off, and the single
// warning it may log.
struct Case {
    const char* name;
    const char* text;
    const char* formatted;  // nullptr: the pasted text itself
    ContentKind type;
    // An empty string differs from nullptr: it still demands one warning but accepts whatever text
    // it starts with.
    const char* warning;    // start of the one warning logged, or nullptr for none
};

// Rows with a null formatted text cover two situations: a kind that is named but not rewritten,
// and a failed reading that falls back to the paste. The type and the warning tell them apart.
TEST(PasteFormatter, Table) {
    // Rewriting goes through the parsed value, so the spelling of the input is lost: 1.50 becomes
    // 1.5, an escaped slash loses its backslash, and 1e400 reads as infinity, which is written as
    // null. In XML a repeated attribute keeps its first place and takes the last value, so x="2"
    // comes before y="1".
    const std::vector<Case> cases = {
        // JSON
        {"empty array", "[]", nullptr, ContentKind::Json, nullptr},
        {"empty object", "{}", nullptr, ContentKind::Json, nullptr},
        {"indentation and order", R"({"b":1,"a":[]})", "{\n  \"b\": 1,\n  \"a\": []\n}", ContentKind::Json, nullptr},
        {"nested", R"({"a":[1,{"b":"x"}]})", "{\n  \"a\": [\n    1,\n    {\n      \"b\": \"x\"\n    }\n  ]\n}",
         ContentKind::Json, nullptr},
        {"huge number", "[1e400]", "[\n  null\n]", ContentKind::Json, nullptr},
        {"minus zero", "[-0]", "[\n  0\n]", ContentKind::Json, nullptr},
        {"trailing zero", "[1.50]", "[\n  1.5\n]", ContentKind::Json, nullptr},
        {"index keys first", R"({"b":1,"10":2,"2":3})", "{\n  \"2\": 3,\n  \"10\": 2,\n  \"b\": 1\n}",
         ContentKind::Json, nullptr},
        {"escapes", "[\"\\u0001\u00e9/\\/\"]", "[\n  \"\\u0001\u00e9//\"\n]", ContentKind::Json, nullptr},
        {"lone surrogate", R"(["\uD800"])", "[\n  \"\\ud800\"\n]", ContentKind::Json, nullptr},
        {"not JSON after all", "{a: 1}", nullptr, ContentKind::Unknown, "JSON解析失败，保持原样: "},
        {"trailing comma", "[1,]", nullptr, ContentKind::Unknown, "JSON解析失败，保持原样: "},
        // XML
        {"self-closed non-ASCII name", "<名/>", "<名/>", ContentKind::Xml, nullptr},
        {"two top-level elements", "<a/><b/>", nullptr, ContentKind::Unknown, ""},
        {"non-ASCII end tag", "<名>x</名>", nullptr, ContentKind::Unknown, ""},
        {"attribute without =", "<a b>x</a>", nullptr, ContentKind::Unknown, ""},
        {"attribute without = inside", "<r><in disabled></r>", nullptr, ContentKind::Unknown, ""},
        {"end-tag names not compared", "<a>1</b>", "<a>1</a>", ContentKind::Xml, nullptr},
        {"quotes in attributes", "<a x='say \"hi\"' y=\"1\" x=\"2\"/>", "<a x=\"2\" y=\"1\"/>", ContentKind::Xml,
         nullptr},
        {"single-quoted value with a double quote", "<a x='\"'/>", "<a x=\"&quot;\"/>", ContentKind::Xml, nullptr},
        {"line ends", "<r>\r\n<a/>\r\n</r>", "<r>\n  <a/>\n</r>", ContentKind::Xml, nullptr},
        {"whole example", "<?xml version=\"1.0\"?><r><a x=\"1\">t</a><b><c/></b><!-- n --></r>",
         "<?xml version=\"1.0\"?>\n<r>\n  <a x=\"1\">t</a>\n  <b>\n    <c/>\n  </b>\n  <!-- n -->\n</r>",
         ContentKind::Xml, nullptr},
        // YAML and query stay as pasted
        {"YAML", "a: 1", nullptr, ContentKind::Yaml, nullptr},
        {"YAML with a bad tag", "a: !x 1", nullptr, ContentKind::Yaml, "unknown tag !x"},
        {"tagged YAML scalar", "!foo x", nullptr, ContentKind::Yaml, "unknown tag !foo"},
        {"base-16 number as its number reading", "0x20000000000001F", nullptr, ContentKind::Unknown, nullptr},
        {"query", "/find?q=1", nullptr, ContentKind::Query, nullptr},
        // unknown
        {"word", "hello", nullptr, ContentKind::Unknown, nullptr},
        {"number", "42", nullptr, ContentKind::Unknown, nullptr},
        {"text before markup", "text<a/>", nullptr, ContentKind::Unknown, nullptr},
        {"repeated YAML key", "a: 1\na: 2", nullptr, ContentKind::Unknown, nullptr},
    };
    for (const Case& c : cases) {
        const std::u16string text = fromUtf8(c.text);
        DiagnosticLog log;
        const PasteFormat out = formatPaste(text, false, log);
        // Compared as UTF-8 so that a mismatch prints readably. A lone surrogate loses nothing
        // here, since the writer has already turned it into an ASCII escape.
        EXPECT_EQ(toUtf8(out.formatted), c.formatted ? c.formatted : c.text) << c.name;
        EXPECT_EQ(out.type, c.type) << c.name << ": " << contentKindName(out.type);
        if (c.warning) {
            // Exactly one warning is allowed. ASSERT leaves the whole test when the count is
            // wrong, which keeps the log[0] reads below within bounds.
            ASSERT_EQ(log.size(), 1u) << c.name;
            EXPECT_EQ(log[0].level, LogLevel::Warn) << c.name;
            // rfind with position 0 can match only at the start, so a result of 0 means "starts
            // with" and any mismatch gives npos.
            EXPECT_EQ(log[0].text.rfind(c.warning, 0), 0u) << c.name << ": " << log[0].text;
            // The warning must go on after the expected start, because that is where the reader's
            // own error stands. For an empty start this means the warning may not be blank.
            EXPECT_GT(log[0].text.size(), std::string(c.warning).size()) << c.name << ": the error is missing";
        } else {
            EXPECT_TRUE(log.empty()) << c.name << ": " << log[0].text;
        }
    }
}

TEST(PasteFormatter, EnhancedDecodesBeforeWriting) {
    DiagnosticLog log;
    // The member string is decoded before the tree is written, so its object is indented as part
    // of the outer one, with "id" four spaces in, and is no longer a quoted string.
    const PasteFormat out = formatPaste(u"{\"a\":\"{\\\"id\\\": 7}\"}", true, log);
    EXPECT_EQ(out.type, ContentKind::Json);
    EXPECT_EQ(toUtf8(out.formatted), "{\n  \"a\": {\n    \"id\": 7\n  }\n}");
    // Enhanced has no effect on kinds other than JSON.
    EXPECT_EQ(formatPaste(u"a: '{\"x\": 1}'", true, log).formatted, u"a: '{\"x\": 1}'");
}

}  // namespace
}  // namespace lumatrove
