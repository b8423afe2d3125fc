// The engine's cards against the page's card path under the cursor, from one table
// (tests/page/card_path_cases.json, also run by the page's tests): the path the cursor gives
// must find the card the table names, so a change to either side's path rule fails a row.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/text_helpers.h"
#include "engine/json/json_reader.h"
#include "engine/layout/scene_builder.h"

namespace lumatrove {
namespace {

std::u16string withoutCursor(std::u16string doc) {
    const std::size_t at = doc.find(u'\u2038');
    if (at != std::u16string::npos) doc.erase(at, 1);
    return doc;
}

TEST(CardPathCases, TheCursorPathFindsTheEngineCard) {
    std::ifstream in(LUMATROVE_SOURCE_DIR "/tests/page/card_path_cases.json", std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream text;
    text << in.rdbuf();
    const ParseResult table = parseJson(fromUtf8(text.str()));
    ASSERT_TRUE(table.ok) << table.error;
    const auto cases = table.value.root().asObject().find(u"cases")->asArray();
    ASSERT_GE(cases.size(), 8u);
    for (const Value& row : cases) {
        const auto c = row.asObject();
        SCOPED_TRACE(toUtf8(c.find(u"name")->asString()));
        const Value* enhanced = c.find(u"enhanced");
        DiagnosticLog log;
        const auto scene = buildScene(withoutCursor(std::u16string(c.find(u"doc")->asString())),
                                      enhanced && enhanced->asBoolean(), log, false);
        ASSERT_TRUE(scene);
        const std::u16string path(c.find(u"path")->asString());
        const std::u16string card(c.find(u"card")->asString());
        if (!card.empty()) EXPECT_GE(scene->findCard(card), 0) << "no card " << toUtf8(card);
        if (card != path) EXPECT_LT(scene->findCard(path), 0) << "a card for " << toUtf8(path);
    }
}

}  // namespace
}  // namespace lumatrove
