// The card model and column layout: the worked example, CardPaths, duplicate paths, root cases,
// enhanced decoding, log order and deep documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/text_helpers.h"
#include "engine/layout/graph_model.h"
#include "engine/layout/scene_builder.h"
#include "engine/layout/scene_json.h"

namespace lumatrove {
namespace {

// Keeps the log beside the scene it was filled for, so that a test can check both from one build.
struct Built {
    std::unique_ptr<Scene> scene;
    DiagnosticLog log;
};

// With enhanced on, strings that hold nested text are decoded into child cards; with joinRuns on,
// consecutive trace lines share one log entry. Both are off unless a test asks for them.
Built build(std::string_view text, bool enhanced = false, bool joinRuns = false) {
    Built b;
    b.scene = buildScene(fromUtf8(text), enhanced, b.log, joinRuns);
    return b;
}

// CardPaths in pre-order (the order in which cards were reached).
std::vector<std::string> pathsInPreOrder(const Scene& s) {
    std::vector<std::string> out;
    // Ids are handed out as cards are reached, so counting up from 0 is already pre-order. The
    // scene's own order array differs: there a card follows its descendants.
    for (std::size_t id = 0; id < s.cardCount(); ++id) out.push_back(toUtf8(s.cardPath(id)));
    return out;
}

// Worked by hand: a card takes 30 a row plus 50 of its column, so the three-row root ends column 0
// at 140 and the two-row cards bring column 1 to 110 and then 220. Columns are 480 apart. A
// connector leaves at x 400, 45 + 30 * row below the parent's top: 75 for row 1, 105 for row 2. It
// ends 30 + 15 * rows below the child's top: 60 for "tags", 110 + 60 = 170 for "owner". The empty
// "roles" gets a row but no card.
TEST(SceneLayout, WorkedExample) {
    const Built b = build(R"({"name": "x", "tags": ["a", "b"], "owner": {"id": 7, "roles": []}})");
    EXPECT_EQ(sceneJson(*b.scene),
              "[\n"
              R"({"path":"tags","x":480,"y":0,"root":false,"rows":[["0","a","VALUE"],["1","b","VALUE"]]},)" "\n"
              R"({"from":[400,75],"to":[480,60]},)" "\n"
              R"({"path":"owner","x":480,"y":110,"root":false,"rows":[["id","7","VALUE"],["roles","[0]","ARRAY"]]},)" "\n"
              R"({"from":[400,105],"to":[480,170]},)" "\n"
              R"({"path":"","x":0,"y":0,"root":true,"rows":[["name","x","VALUE"],["tags","[2]","ARRAY"],["owner","{2}","OBJECT"]]})" "\n"
              "]");
    ASSERT_EQ(b.scene->columnTops.size(), 2u);
    EXPECT_EQ(b.scene->columnTops[0], 140);
    EXPECT_EQ(b.scene->columnTops[1], 220);
    // The trace follows the order in which cards are reached, root first, while the scene text
    // above puts the root last.
    ASSERT_EQ(b.log.size(), 3u);
    EXPECT_EQ(b.log[0].text, "father path = [(root):OBJECT]");
    EXPECT_EQ(b.log[1].text, "father path = [(root):OBJECT, \"tags\":ARRAY]");
    EXPECT_EQ(b.log[2].text, "father path = [(root):OBJECT, \"owner\":OBJECT]");
}

TEST(SceneLayout, CardPaths) {
    struct Case {
        const char* text;
        bool enhanced;
        std::vector<std::string> paths;
    };
    // An index below an array is written in brackets and a key is joined with a dot; a dot inside
    // a key is not escaped. Below a decoded string even an index takes a dot, giving "s.0",
    // because the step above it is a VALUE and not an ARRAY. Empty containers add no path.
    const Case cases[] = {
        {R"({"a": {"b": [{"c": 1}]}})", false, {"", "a", "a.b", "a.b[0]"}},
        {R"([{"x": [1, [2]]}])", false, {"", "[0]", "[0].x", "[0].x[1]"}},
        {R"({"a.b": {"c": {"d": 1}}})", false, {"", "a.b", "a.b.c"}},
        {R"([[1], {"k": []}])", false, {"", "[0]", "[1]"}},
        {R"({"s": "- a: 1"})", true, {"", "s", "s.0"}},
        {R"({"s": "- a: 1"})", false, {""}},
        {R"({"s": "[[1]]"})", true, {"", "s", "s.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Built b = build(c.text, c.enhanced);
        EXPECT_EQ(pathsInPreOrder(*b.scene), c.paths);
        // Looking up a card's path gives back its own id only while paths are unique, so no row
        // here may produce the same path twice.
        for (std::size_t id = 0; id < b.scene->cardCount(); ++id)
            EXPECT_EQ(b.scene->findCard(b.scene->cardPath(id)), static_cast<std::int32_t>(id));
    }
}

TEST(SceneLayout, ModelFunctions) {
    Document doc;
    const Value items[] = {Value::number(1.5), Value::object(), Value::string(u"a\nb")};
    const Value v = doc.array(items, 3);
    const std::vector<GraphEntry> entries = graphEntriesOf(v);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, u"0");
    EXPECT_EQ(entries[0].value, u"1.5");
    EXPECT_EQ(entries[1].type, EntryType::Object);
    EXPECT_EQ(entries[1].value, u"{0}");
    EXPECT_EQ(entries[1].size, 0u);
    EXPECT_EQ(entries[2].value, u"a\nb");
    // A container's row shows its member count, in square brackets for an array and braces for an
    // object, never its content.
    EXPECT_EQ(makeGraphEntry(u"n", v).value, u"[3]");
    EXPECT_TRUE(graphEntriesOf(Value::string(u"x")).empty());
    // The type of the step before decides the joint: "0" follows an ARRAY and becomes [0], "k"
    // follows an OBJECT, and the last "0" follows a VALUE and so becomes .0. The root step itself
    // adds no text.
    EXPECT_EQ(cardPathOf({{u"", EntryType::Array, true}, {u"0", EntryType::Object, false}, {u"k", EntryType::Value, false},
                          {u"0", EntryType::Object, false}}),
              u"[0].k.0");
    // Without a root step the first name stands bare, which is the form paths take below a decoded
    // root string.
    EXPECT_EQ(cardPathOf({{u"0", EntryType::Array, false}, {u"1", EntryType::Value, false}}), u"0[1]");
}

TEST(SceneLayout, ValueTexts) {
    // Numbers are shown in their normal form, not as typed, so -0 becomes 0. Strings appear
    // without quotes or escapes, so the last row holds a real line feed.
    const Built b = build(R"({"n": 1.5, "z": -0, "big": 1e21, "small": 1e-7, "t": true, "nil": null, "s": "two\nlines"})");
    std::vector<std::string> values;
    for (std::size_t r = 0; r < b.scene->rows.size(); ++r) values.push_back(toUtf8(b.scene->rowValue(r)));
    EXPECT_EQ(values, (std::vector<std::string>{"1.5", "0", "1e+21", "1e-7", "true", "null", "two\nlines"}));
}

TEST(SceneLayout, DuplicatePathsFirstInSceneOrderWins) {
    // Both members give a card "a.b"; the one under whichever member comes first entered the scene first.
    for (bool dottedFirst : {true, false}) {
        SCOPED_TRACE(dottedFirst);
        const char* dotted = R"("a.b": {"from": "dotted"})";
        const char* nested = R"("a": {"b": {"from": "nested"}})";
        const std::string text = std::string("{") + (dottedFirst ? dotted : nested) + ", " + (dottedFirst ? nested : dotted) + "}";
        const Built b = build(text);
        int count = 0;
        for (std::size_t id = 0; id < b.scene->cardCount(); ++id) count += b.scene->cardPath(id) == u"a.b";
        EXPECT_EQ(count, 2);
        const std::int32_t found = b.scene->findCard(u"a.b");
        ASSERT_GE(found, 0);
        // The two cards have equal paths, so only their content tells them apart. rowStart gives
        // the place of a card's first row in the rows array that all cards share.
        EXPECT_EQ(b.scene->rowValue(std::size_t(b.scene->rowStart[std::size_t(found)])), dottedFirst ? u"dotted" : u"nested");
    }
}

TEST(SceneLayout, RootCases) {
    struct Case {
        const char* text;
        bool enhanced;
        std::size_t cards;
        std::vector<std::string> paths;
    };
    // Empty containers, scalars and empty text still give a scene, but one without cards. Enhanced
    // alone does not change that for 42; it takes a string whose content decodes to a container
    // with members.
    const Case cases[] = {
        {"[]", false, 0, {}},
        {"{}", false, 0, {}},
        {"null", false, 0, {}},
        {"", false, 0, {}},
        {"42", true, 0, {}},
        {R"("[[1], 2]")", false, 0, {}},
        // A bare string decoded with enhanced on becomes the root card; its members join without a separator.
        {R"("[[1], 2]")", true, 2, {"", "0"}},
        {R"("{\"k\": {\"m\": 1}}")", true, 2, {"", "k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Built b = build(c.text, c.enhanced);
        EXPECT_EQ(b.scene->cardCount(), c.cards);
        EXPECT_EQ(pathsInPreOrder(*b.scene), c.paths);
        if (c.cards) {
            EXPECT_TRUE(b.scene->isRootCard(0));
            EXPECT_EQ(b.scene->order.back(), 0);
            EXPECT_FALSE(b.scene->hasConnector(0));
            // The root card of a decoded string has no root step.
            bool traced = false;
            // The whole log is searched, so the check does not depend on where the line stands
            // among the others.
            for (const LogLine& line : b.log) traced = traced || line.text == "father path = []";
            EXPECT_TRUE(traced);
        }
    }
}

// Decoding leaves the parent's row as it was, raw text and VALUE type, and hangs a new card from
// it. The connector starts at 45, the height of row 0; "plain" decodes to nothing and gets no
// card.
TEST(SceneLayout, EnhancedKeepsRawRowAndAddsChildCard) {
    const Built b = build(R"({"s": "{\"id\": 7}", "t": "plain"})", true);
    const Scene& s = *b.scene;
    ASSERT_EQ(s.cardCount(), 2u);
    EXPECT_EQ(s.rowValue(0), u"{\"id\": 7}");
    EXPECT_EQ(s.rowType(0), EntryType::Value);
    EXPECT_EQ(s.cardPath(1), u"s");
    EXPECT_EQ(s.rowName(std::size_t(s.rowStart[1])), u"id");
    EXPECT_TRUE(s.hasConnector(1));
    EXPECT_EQ(s.anchorY(1), 45);
    EXPECT_EQ(b.log[1].text, "father path = [(root):OBJECT, \"s\":VALUE]");
}

TEST(SceneLayout, LogOrderWithDecodingAndJoinedRuns) {
    // "{bad}" looks like JSON but cannot be read, so its warning must fall between the traces of
    // the root and of "b", in member order.
    const char* text = R"({"a": "{bad}", "b": {"c": 1}})";
    const Built plain = build(text, true);
    ASSERT_EQ(plain.log.size(), 3u);
    EXPECT_EQ(plain.log[0].text, "father path = [(root):OBJECT]");
    EXPECT_EQ(plain.log[1].level, LogLevel::Warn);
    // rfind from position 0 can match only at the start, so this is a prefix test and leaves the
    // rest of the message free.
    EXPECT_EQ(plain.log[1].text.rfind("JSON\xE8\xA7\xA3\xE6\x9E\x90\xE5\xA4\xB1\xE8\xB4\xA5", 0), 0u);
    EXPECT_EQ(plain.log[2].text, "father path = [(root):OBJECT, \"b\":OBJECT]");

    const Built joined = build(R"({"a": {"x": 1}, "b": {"c": 1}})", false, true);
    ASSERT_EQ(joined.log.size(), 1u);
    EXPECT_EQ(joined.log[0].text,
              "father path = [(root):OBJECT]\nfather path = [(root):OBJECT, \"a\":OBJECT]\n"
              "father path = [(root):OBJECT, \"b\":OBJECT]");
}

TEST(SceneLayout, ColumnsIgnoreParentPositionAndConnectorsSlope) {
    // The second card of column 1 starts below the first whatever its parent row is.
    const Built b = build(R"({"a": [1, 2, 3, 4, 5], "b": {"c": [1]}})");
    const Scene& s = *b.scene;
    ASSERT_EQ(pathsInPreOrder(s), (std::vector<std::string>{"", "a", "b", "b.c"}));
    EXPECT_EQ(s.y[1], 0);
    EXPECT_EQ(s.y[2], 200);  // 5 rows of 30 + 50
    EXPECT_EQ(s.y[3], 0);    // first card of column 2, beside its parent's top
    EXPECT_EQ(s.anchorY(3), 200 + 45);
    EXPECT_EQ(s.connectorEndY(3), 45);
    // Three columns need four entries: column c holds the columnCards from columnStart[c] up to
    // columnStart[c + 1], and the last entry closes the last column.
    ASSERT_EQ(s.columnStart.size(), 4u);
    EXPECT_EQ(std::vector<std::int32_t>(s.columnCards.begin(), s.columnCards.end()), (std::vector<std::int32_t>{0, 1, 2, 3}));
    // Children stand before their parent: "a", then "b.c" before "b", and the root at the end.
    EXPECT_EQ(std::vector<std::int32_t>(s.order.begin(), s.order.end()), (std::vector<std::int32_t>{1, 3, 2, 0}));
}

// Each of the 5000 arrays is a card in a column of its own, so work that recursed once a level
// could run out of stack. The root has id 0, which makes "[0][0][0]" id 3. Whole paths in the
// trace would make its size grow with the square of the depth.
TEST(SceneLayout, DeepDocumentNeedsNoDeepStack) {
    const int depth = 5000;
    std::string text(depth, '[');
    text += "1";
    text += std::string(depth, ']');
    const Built b = build(text);
    const Scene& s = *b.scene;
    ASSERT_EQ(s.cardCount(), std::size_t(depth));
    EXPECT_EQ(s.columnTops.size(), std::size_t(depth));
    EXPECT_EQ(s.cardX(depth - 1), 480.0 * (depth - 1));
    EXPECT_EQ(s.findCard(u"[0][0][0]"), 3);
    // Trace lines of deep cards show both ends of the path only.
    EXPECT_LT(b.log.back().text.size(), 600u);
    EXPECT_NE(b.log.back().text.find("steps"), std::string::npos);
}

// The card arrays and the run of trace lines are sized before they are filled (a heap that never
// returns memory keeps every block a doubling vector leaves behind), so each ends at its size.
TEST(SceneLayout, ArraysAndTraceRunAreMadeOnce) {
    std::string records = "[";
    for (int i = 0; i < 1500; ++i) {
        if (i) records += ',';
        records += R"({"id":)" + std::to_string(i) + R"(,"tags":["a","b"],"owner":{"name":"n"},"x":[[1],{"y":{}}]})";
    }
    records += ']';
    // Alternates arrays and objects. The key mixes a quote, a control character and characters of
    // two and four UTF-8 bytes, so a size guessed from the character count would miss the bytes of
    // a trace line.
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += i % 2 ? R"({"k\"ey\u0001é😀": )" : "[";
    deep += "1";
    for (int i = 39; i >= 0; --i) deep += i % 2 ? "}" : "]";
    std::string wide = "{";
    for (int i = 0; i < 3000; ++i) wide += (i ? "," : "") + std::string("\"") + std::to_string(i) + R"(\\":{"a":[1]})";
    wide += '}';
    for (const std::string& text : {records, deep, wide, std::string(R"({"a": {"b": 1}})")}) {
        SCOPED_TRACE(text.substr(0, 60));
        const Built b = build(text, false, true);
        const Scene& s = *b.scene;
        ASSERT_GT(s.cardCount(), 1u);
        // Equality shows that nothing was grown step by step. The standard lets reserve give more
        // than it was asked for, so these checks also lean on the library in use.
        EXPECT_EQ(s.depth.capacity(), s.cardCount());
        EXPECT_EQ(s.y.capacity(), s.cardCount());
        EXPECT_EQ(s.order.capacity(), s.cardCount());
        EXPECT_EQ(s.pathHash.capacity(), s.cardCount());
        EXPECT_EQ(s.rows.capacity(), s.rows.size());
        ASSERT_EQ(b.log.size(), 1u);
        // The slack of 32 allows for a string rounding up its block.
        EXPECT_LE(b.log[0].text.capacity(), b.log[0].text.size() + 32);
        // Lines are parted by line feeds with none at the end, so feeds plus one is the number of
        // lines, one for each card.
        EXPECT_EQ(std::count(b.log[0].text.begin(), b.log[0].text.end(), '\n') + 1, std::ptrdiff_t(s.cardCount()));
    }
}

}  // namespace
}  // namespace lumatrove
