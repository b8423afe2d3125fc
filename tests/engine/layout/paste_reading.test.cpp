// A formatted paste's own tree, used for the scene of the same paste: it is kept only where reading
// the formatted text again gives exactly that tree, and then the scene, its kind and its log lines
// are those of that reading.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/content/paste_formatter.h"
#include "engine/core/limits.h"
#include "engine/core/text_helpers.h"
#include "engine/layout/scene_builder.h"
#include "engine/layout/scene_json.h"

namespace lumatrove {
namespace {

struct Case {
    const char* name;
    std::string text;
    bool enhanced;
    bool kept;  // whether the paste's tree serves its scene
};

std::string logText(const DiagnosticLog& log) {
    std::string out;
    for (const LogLine& line : log) out += std::to_string(int(line.level)) + " " + line.text + "\n";
    return out;
}

TEST(PasteReading, SceneOfTheKeptTreeIsTheSceneOfTheFormattedText) {
    // A string holding JSON nested as deep as the reader goes: decoded in place, one level down.
    const std::string deep = std::string(kJsonMaxDepth - 1, '[') + std::string(kJsonMaxDepth - 1, ']');
    const std::string deepInString = "[\"" + deep + "\"]";
    const std::vector<Case> cases = {
        {"records", R"([{"id":1,"name":"a","tags":["x","y"],"o":{"e":"é"}},{"id":2,"o":{}}])", false, true},
        {"object root", R"({"b":1,"a":[[],{}],"c":null,"d":true})", false, true},
        {"empty array", "[ ]", false, true},
        {"repeated key", R"({"a":1,"a":[2]})", false, true},
        {"index keys", R"({"b":1,"10":2,"2":3})", false, true},
        {"lone surrogate and controls", R"(["\uD800","\u0001\n"])", false, true},
        {"numbers", "[1.50, -2, 1e21, 5e-324, 123456789012345678]", false, true},
        {"minus zero is written as 0", "[-0]", false, false},
        {"minus zero deep down", R"({"a":[1,{"b":-0.0}]})", false, false},
        {"too large a number is written as null", "[1e400]", false, false},
        {"nested strings decoded", R"({"a":"{\"x\": [1, \"k=1&m=2\"]}","b":"<r><q>1</q></r>"})", true, true},
        {"nested strings kept", R"({"a":"{\"x\": [1, 2]}"})", false, true},
        {"nested YAML not a number", R"(["v: .nan"])", true, false},
        {"nested YAML minus zero", R"(["v: -0.0"])", true, false},
        {"nesting deeper than the reader goes", deepInString, true, false},
        {"a shallower nesting decoded", R"(["[[[1, {\"a\": [2]}]]]"])", true, true},
        {"XML", "<r><a>1</a></r>", false, false},
        {"YAML", "a: 1", false, false},
        {"not JSON after all", "{a: 1}", false, false},
    };
    for (const Case& c : cases) {
        DiagnosticLog formatLog;
        std::optional<Document> reading;
        const PasteFormat out = formatPasteTakingText(fromUtf8(c.text), c.enhanced, formatLog, &reading);
        // The tree changes nothing of the paste itself.
        DiagnosticLog plainLog;
        const PasteFormat plain = formatPaste(fromUtf8(c.text), c.enhanced, plainLog);
        EXPECT_EQ(out.formatted, plain.formatted) << c.name;
        EXPECT_EQ(out.type, plain.type) << c.name;
        EXPECT_EQ(logText(formatLog), logText(plainLog)) << c.name;

        ASSERT_EQ(reading.has_value(), c.kept) << c.name;
        if (!reading) continue;
        for (bool decode : {false, true}) {
            DiagnosticLog fromText;
            const auto read = buildScene(out.formatted, decode, fromText, true);
            DiagnosticLog fromTree;
            std::optional<Document> tree;
            formatPasteTakingText(fromUtf8(c.text), c.enhanced, formatLog, &tree);
            const auto kept = buildScene(ContentParse{std::move(*tree), ContentKind::Json}, decode, fromTree, true);
            EXPECT_EQ(kept->kind, read->kind) << c.name;
            EXPECT_EQ(sceneJson(*kept), sceneJson(*read)) << c.name << (decode ? ", decoding" : "");
            EXPECT_EQ(kept->pathHash, read->pathHash) << c.name;
            EXPECT_EQ(logText(fromTree), logText(fromText)) << c.name << (decode ? ", decoding" : "");
        }
    }
}

}  // namespace
}  // namespace lumatrove
