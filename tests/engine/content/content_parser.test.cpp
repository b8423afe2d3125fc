// parseContent: the kind tests in the order JSON, XML, YAML, query; the text itself whenever no
// kind applies or the chosen reader fails; and the log lines it writes on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/content_parser.h"
#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "engine/content/paste_formatter.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {
namespace {

constexpr const char* kText = nullptr;  // the expected value is the text itself

struct Case {
    const char* text;
    const char* expected;  // JSON of the value, or kText
    ContentKind kind;
    std::vector<std::string> log;  // "info: ..." / "warn: ..." prefixes of the log lines, in order
};

std::string describe(const LogLine& line) {
    return (line.level == LogLevel::Info ? "info: " : line.level == LogLevel::Warn ? "warn: " : "error: ") + line.text;
}

TEST(ContentParser, Table) {
    const std::vector<Case> cases = {
        // JSON
        {"{}", "{}", ContentKind::Json, {}},
        {" [1, 2] ", "[1,2]", ContentKind::Json, {}},
        {R"({"a":1,"a":2})", R"({"a":2})", ContentKind::Json, {}},
        {R"({"b":1,"10":2,"2":3})", R"({"2":3,"10":2,"b":1})", ContentKind::Json, {}},
        {"{a: 1}", kText, ContentKind::Unknown, {"warn: JSON解析失败 "}},
        {"[1, 2,]", kText, ContentKind::Unknown, {"warn: JSON解析失败 "}},
        {"\xC2\xA0{}", kText, ContentKind::Unknown, {"warn: JSON解析失败 "}},
        // XML
        {"<r><v>1</v></r>", R"({"r":{"v":1}})", ContentKind::Xml, {}},
        {"<a x=\"1></a>", kText, ContentKind::Unknown, {"warn: XML解析失败 "}},
        // YAML
        {"", "null", ContentKind::Yaml, {"info: yaml"}},
        {"  \n ", "null", ContentKind::Yaml, {"info: yaml"}},
        {"# note", "null", ContentKind::Yaml, {"info: yaml"}},
        {"true", "true", ContentKind::Yaml, {"info: yaml"}},
        {"null", "null", ContentKind::Yaml, {"info: yaml"}},
        {"a: 1", R"({"a":1})", ContentKind::Yaml, {"info: yaml"}},
        {"- a", R"(["a"])", ContentKind::Yaml, {"info: yaml"}},
        {"'abc'", R"("abc")", ContentKind::Yaml, {"info: yaml"}},
        {" abc ", R"("abc")", ContentKind::Yaml, {"info: yaml"}},
        {"x?a=1 #top", R"("x?a=1")", ContentKind::Yaml, {"info: yaml"}},
        {"a: !x 1", R"({"a":"1"})", ContentKind::Yaml, {"info: yaml", "warn: unknown tag !x"}},
        {"!foo x", R"("x")", ContentKind::Yaml, {"info: yaml", "warn: unknown tag !foo"}},
        {"v: 0x20000000000001F", R"({"v":144115188075855900})", ContentKind::Yaml, {"info: yaml"}},
        // Not YAML: the reading equals the text, or the reading fails; then the query test.
        {"hello", kText, ContentKind::Unknown, {}},
        {"42", kText, ContentKind::Unknown, {}},
        {"1_000", kText, ContentKind::Unknown, {}},
        {"a: 1\na: 2", kText, ContentKind::Unknown, {}},
        {"a: !x 1\na: 2", kText, ContentKind::Unknown, {"warn: unknown tag !x"}},
        {"0x20000000000001F", kText, ContentKind::Unknown, {}},
        {"--- a\n--- b", kText, ContentKind::Unknown, {}},
        {"a=1&b=2", kText, ContentKind::Unknown, {}},
        // Query
        {"/find?q=abc&page=2", R"({"q":"abc","page":"2"})", ContentKind::Query, {"info: query"}},
        {"?a=&a=1", R"({"a":["","1"]})", ContentKind::Query, {"info: query"}},
        {"x?a=%E4%BD%A0", R"({"a":"你"})", ContentKind::Query, {"info: query"}},
        {"?a%20b=1", R"({"a%20b":"1"})", ContentKind::Query, {"info: query"}},
        {"x?a=%zz", kText, ContentKind::Unknown, {"info: query", "warn: QUERY解析失败 "}},
    };
    for (const Case& c : cases) {
        const std::u16string text = fromUtf8(c.text);
        DiagnosticLog log;
        const ContentParse got = parseContentWithKind(text, log);
        const Document want = c.expected ? parseJson(fromUtf8(c.expected)).value : Document(Value::string(text));
        EXPECT_TRUE(got.value == want) << '"' << c.text << "\": got " << toUtf8(writeJson(got.value));
        EXPECT_EQ(got.type, c.kind) << c.text;
        ASSERT_EQ(log.size(), c.log.size()) << c.text << (log.empty() ? "" : ": first line " + describe(log[0]));
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(describe(log[i]).rfind(c.log[i], 0), 0u) << c.text << ": " << describe(log[i]);
        }
        // parseContent is the same reading without the kind.
        DiagnosticLog again;
        EXPECT_TRUE(parseContent(text, again) == got.value) << c.text;
        EXPECT_EQ(again.size(), log.size()) << c.text;
    }
}

TEST(ContentParser, NumbersOutOfPlainRange) {
    DiagnosticLog log;
    EXPECT_EQ(parseContent(u"[1e400]", log).root().asArray()[0].asNumber(), INFINITY);
    EXPECT_EQ(parseContent(u".inf", log).root().asNumber(), INFINITY);
}

TEST(ContentParser, AliasBoundDecidesTheKind) {
    auto aliases = [](int n) {
        std::string text = "a: &x 1\nb: [";
        for (int i = 0; i < n; ++i) text += i ? ", *x" : "*x";
        return fromUtf8(text + "]");
    };
    DiagnosticLog log;
    EXPECT_EQ(parseContentWithKind(aliases(99), log).type, ContentKind::Yaml);
    const ContentParse refused = parseContentWithKind(aliases(100), log);
    EXPECT_EQ(refused.type, ContentKind::Unknown);
    EXPECT_TRUE(refused.value.root().isString());
}

// Texts a fuzzer found slow: collections nested as keys inside one another, whose key texts grew
// exponentially. The key-text bound now ends their YAML reading, so they are taken as plain text.
TEST(ContentParser, FuzzFoundKeyBlowUpsAreNotYaml) {
    namespace fs = std::filesystem;
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(LUMATROVE_SOURCE_DIR) / "tests/engine/content/fuzz_found")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::u16string text = fromUtf8(bytes.str());
        SCOPED_TRACE(entry.path().filename().string());
        DiagnosticLog log;
        const ContentParse parsed = parseContentWithKind(text, log);
        EXPECT_EQ(parsed.type, ContentKind::Unknown);
        EXPECT_TRUE(parsed.value.root().isString());
        EXPECT_EQ(formatPaste(text, false, log).type, ContentKind::Unknown);
        ++seen;
    }
    EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace lumatrove
