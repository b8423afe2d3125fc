// The picture's text fitting against the table the page's own text layout is tested with
// (tests/page/text_fit_cases.json), so that a change to either rule shows up as a failing row.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../../tools/convert_cli/render_text.h"
#include "engine/json/json_reader.h"
#include "engine/core/text_helpers.h"

namespace {

using lumatrove::cli::TextMeasure;

// The table's measure: 8 units a character, 13 from U+2E80 on; a surrogate pair is one character.
class TableMeasure final : public TextMeasure {
public:
    double width(std::u16string_view text) override {
        double w = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t u = text[i];
            const bool pair = u >= 0xd800 && u <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00 &&
                              text[i + 1] <= 0xdfff;
            w += pair || u >= 0x2e80 ? 13 : 8;
            if (pair) ++i;
        }
        return w;
    }
};

TEST(TextFit, FollowsThePageTable) {
    std::ifstream in(LUMATROVE_SOURCE_DIR "/tests/page/text_fit_cases.json", std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream text;
    text << in.rdbuf();
    const lumatrove::ParseResult table = lumatrove::parseJson(lumatrove::fromUtf8(text.str()));
    ASSERT_TRUE(table.ok) << table.error;
    const auto cases = table.value.root().asObject().find(u"cases")->asArray();
    ASSERT_GE(cases.size(), 10u);
    TableMeasure measure;
    for (const lumatrove::Value& row : cases) {
        const auto c = row.asArray();
        SCOPED_TRACE(lumatrove::toUtf8(c[0].asString()));
        const lumatrove::cli::TextFit fit =
            lumatrove::cli::fitText(c[1].asString(), c[2].asNumber(), c[3].asBoolean(), measure);
        std::u16string drawn(fit.kept);
        if (fit.cut) drawn += lumatrove::cli::ellipsis();
        EXPECT_EQ(lumatrove::toUtf8(drawn), lumatrove::toUtf8(c[4].asString()));
        EXPECT_EQ(drawn == c[4].asString(), true) << "the same code units";
        EXPECT_EQ(fit.drawn(), !drawn.empty());
        if (!fit.drawn()) continue;
        EXPECT_DOUBLE_EQ(fit.x, c[5].asNumber());
        EXPECT_DOUBLE_EQ(fit.width, c[6].asNumber());
    }
}

}  // namespace
