/*
 * Checks the names of the content kinds and the shape tests that guess a kind from the text. The
 * shape tests are independent yes-or-no questions and not a choice of one kind, so one text may
 * satisfy several.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/content/content_kind.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {
namespace {

TEST(ContentKind, Names) {
    EXPECT_STREQ(contentKindName(ContentKind::Json), "json");
    EXPECT_STREQ(contentKindName(ContentKind::Xml), "xml");
    EXPECT_STREQ(contentKindName(ContentKind::Yaml), "yaml");
    EXPECT_STREQ(contentKindName(ContentKind::Query), "query");
    EXPECT_STREQ(contentKindName(ContentKind::Unknown), "unknown");
}

// A shape test does not promise that the text parses: "{a: 1}" has the JSON shape because its
// trimmed ends match, while a lone "{" needs its partner. Trimming covers U+00A0, U+FEFF and
// U+3000 but not U+0085. A query needs a nonempty name after a '?', so "?=1" and "x?&a=1" fail.
TEST(ContentKind, ShapeTests) {
    struct Case {
        std::u16string text;
        bool json, xml, query;
    };
    const Case cases[] = {
        {u"{}", true, false, false},
        {u" [1, 2] ", true, false, false},
        {u"{a: 1}", true, false, false},
        {u"{", false, false, false},
        {u"[", false, false, false},
        {u" { ", false, false, false},
        {u"{ ]", false, false, false},
        {u"[}", false, false, false},
        {u"\u00A0\uFEFF{}\u3000", true, false, false},
        {u"\u0085{}", false, false, false},
        {u"<r><v>1</v></r>", false, true, false},
        {u"<", false, false, false},
        {u"<>", false, true, false},
        {u"\n <a/> \n", false, true, false},
        {u"/find?q=abc&page=2", false, false, true},
        {u"x?a=1 #top", false, false, true},
        {u"?=1", false, false, false},
        {u"x?&a=1", false, false, false},
        {u"a?b?c=1", false, false, true},
        {u"a=1&b=2", false, false, false},
        {u"?a\nb=", false, false, true},
        {u"hello", false, false, false},
        {u"", false, false, false},
        {u"[?a=1]", true, false, true},
    };
    // The three tests run on each text, which pins overlaps such as "[?a=1]", both JSON and query
    // by shape.
    for (const auto& c : cases) {
        EXPECT_EQ(isJsonText(c.text), c.json) << toUtf8(c.text);
        EXPECT_EQ(isXmlText(c.text), c.xml) << toUtf8(c.text);
        EXPECT_EQ(isQueryText(c.text), c.query) << toUtf8(c.text);
    }
}

}  // namespace
}  // namespace lumatrove
