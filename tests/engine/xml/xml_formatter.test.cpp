#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/text_helpers.h"
#include "engine/xml/xml_formatter.h"

namespace lumatrove {
namespace {

struct Case {
    std::u16string text;
    std::u16string expected;
};

std::string show(std::u16string_view s) { return toUtf8(s.substr(0, 300)); }

void expectFormatted(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const TextResult r = formatXml(c.text);
        ASSERT_TRUE(r.ok) << show(c.text) << ": " << r.error;
        EXPECT_EQ(show(r.text), show(c.expected)) << "input: " << show(c.text);
    }
}

std::u16string repeat(std::u16string_view piece, std::size_t times) {
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(FormatXml, WritesOneNodeALineWithTwoSpacesALevel) {
    expectFormatted({
        {u"<?xml version=\"1.0\"?><r><a x=\"1\">t</a><b><c/></b><!-- n --></r>",
         u"<?xml version=\"1.0\"?>\n<r>\n  <a x=\"1\">t</a>\n  <b>\n    <c/>\n  </b>\n  <!-- n -->\n</r>"},
        {u"<r><a/><!--c--></r>", u"<r>\n  <a/>\n  <!--c-->\n</r>"},
        {u"  \n<a/>\n ", u"<a/>"},
        {u"<a />", u"<a/>"},
        {u"<a></a>", u"<a></a>"},
        {u"<名/>", u"<名/>"},
        {u"<!-- top --><r/><!-- end -->", u"<!-- top -->\n<r/>\n<!-- end -->"},
        {u"<?pi?><r/>", u"<?pi ?>\n<r/>"},
        {u"<?a-b.c:d   x  ?><r><?p  q ?></r>", u"<?a-b.c:d x?>\n<r>\n  <?p q?>\n</r>"},
        {u"<a t=\"&amp;\">&lt;</a>", u"<a t=\"&amp;\">&lt;</a>"},
    });
}

TEST(FormatXml, KeepsTextContentInline) {
    expectFormatted({
        {u"<a> x </a>", u"<a> x </a>"},
        {u"<a>\n  x\n</a>", u"<a>x</a>"},
        {u"<a>   </a>", u"<a></a>"},
        {u"<p>Hi <b>you</b>!</p>", u"<p>Hi <b>you</b>!</p>"},
        {u"<p>\n  Hi <b>you</b>\n</p>", u"<p>\n  Hi\n  <b>you</b>\n</p>"},
        {u"<r>\n  <a/>\n</r>", u"<r>\n  <a/>\n</r>"},
        {u"<r> <a/> </r>", u"<r>\n  <a/>\n</r>"},
        {u"<r><a/> x <b/></r>", u"<r><a/> x <b/></r>"},
        {u"<a><![CDATA[ <x> ]]></a>", u"<a><![CDATA[ <x> ]]></a>"},
        {u"<a><b/><![CDATA[x]]></a>", u"<a><b/><![CDATA[x]]></a>"},
        // An instruction starts a new line even inside kept content.
        {u"<a>x<?pi d?></a>", u"<a>x\n  <?pi d?></a>"},
        // Content kept by an ancestor is written exactly as it stands.
        {u"<p>Hi <b>\n x \n</b>!</p>", u"<p>Hi <b>\n x \n</b>!</p>"},
        {u"<a xml:space=\"preserve\">\n <b/>\n</a>", u"<a xml:space=\"preserve\">\n <b/>\n</a>"},
        {u"<a xml:space=\"preserve\" xml:space=\"default\">\n <b/>\n</a>",
         u"<a xml:space=\"default\">\n  <b/>\n</a>"},
    });
}

// Each element decides at its end, from all its children, whether it keeps its content; the
// edges and line feeds of its text children are what the decision and the kept text depend on.
TEST(FormatXml, EachElementDecidesFromAllItsChildren) {
    expectFormatted({
        {u"<a> <b/> </a>", u"<a>\n  <b/>\n</a>"},
        {u"<a>x <b/> <c/> y</a>", u"<a>x <b/> <c/> y</a>"},
        {u"<a> <b/>x</a>", u"<a><b/>x</a>"},
        {u"<a>x<b/> </a>", u"<a>x<b/></a>"},
        {u"<a>\n</a>", u"<a></a>"},
        {u"<a>\n x \n</a>", u"<a>x</a>"},
        {u"<r><a> </a><b>\t</b></r>", u"<r>\n  <a></a>\n  <b></b>\n</r>"},
        {u"<r><a>\n <![CDATA[x]]>\n</a></r>", u"<r>\n  <a><![CDATA[x]]></a>\n</r>"},
        {u"<a><!--c-->\n x</a>", u"<a>\n  <!--c-->\n  x\n</a>"},
        {u"<a>\u3000x\u3000</a>", u"<a>\u3000x\u3000</a>"},
        {u"<a>\u3000\n</a>", u"<a></a>"},
        {u"<a><b>x", u"<a>\n  <b>x</b>\n</a>"},
        {u"<r>\n  <a>x</a>\n  <b>\n    <c>y</c> z\n  </b>\n</r>",
         u"<r>\n  <a>x</a>\n  <b>\n    <c>y</c>\n    z\n  </b>\n</r>"},
        // Kept by an ancestor: the inner element's own choice does not count.
        {u"<p>Hi <b>\n  <i/>\n</b></p>", u"<p>Hi <b>\n  <i/>\n</b></p>"},
        {u"<a xml:space=\"preserve\"> <b> x </b> </a>", u"<a xml:space=\"preserve\"> <b> x </b> </a>"},
    });
}

// Indents and short names are written in fixed-size moves up to some depth and length, and piece
// by piece beyond; both sides of each bound, and names that end the text.
TEST(FormatXml, IndentsAndNamesOnBothSidesOfTheShortCopies) {
    std::u16string text;
    std::u16string expected;
    for (std::size_t level = 0; level < 20; ++level) {
        const std::u16string indent(2 * level, u' ');
        text += u"<l><e" + fromUtf8(std::to_string(level)) + u"/>";
        expected += (level ? u"\n" + indent : u"") + u"<l>\n" + indent + u"  <e" + fromUtf8(std::to_string(level)) + u"/>";
    }
    for (std::size_t level = 20; level-- > 0;) expected += u"\n" + std::u16string(2 * level, u' ') + u"</l>";
    expectFormatted({
        {text, expected},
        {u"<a>1234567</a>", u"<a>1234567</a>"},
        {u"<a>12345678</a>", u"<a>12345678</a>"},
        {u"<a>123456789</a>", u"<a>123456789</a>"},
        {u"<abcdefgh x=\"12345678\">x</abcdefgh>", u"<abcdefgh x=\"12345678\">x</abcdefgh>"},
        {u"<abcdefghi>x</abcdefghi>", u"<abcdefghi>x</abcdefghi>"},
        {u"<r><a/>x</r>", u"<r><a/>x</r>"},
        {u"<a", u"<a></a>"},
    });
}

TEST(FormatXml, Attributes) {
    expectFormatted({
        {u"<a t='say \"hi\"'/>", u"<a t=\"say &quot;hi&quot;\"/>"},
        {u"<a x=\"1\" y=\"2\" x=\"3\"/>", u"<a x=\"3\" y=\"2\"/>"},
        {u"<a b=\"1\" 2=\"x\" 1=\"y\" 01=\"z\"/>", u"<a 1=\"y\" 2=\"x\" b=\"1\" 01=\"z\"/>"},
        {u"<a x=1>t</a>", u"<a x=\"1\">t</a>"},
        {u"<a x = \"1\"\n  y='2'/>", u"<a x=\"1\" y=\"2\"/>"},
        // One quote is taken from each end of any value.
        {u"<a x=\"1/>", u"<a x=\"1/\"></a>"},
        {u"<a x='\"'/>", u"<a x=\"&quot;\"/>"},
        {u"<a x=\"\"/>", u"<a x=\"\"/>"},
        // The name runs up to the next "=".
        {u"<a x\ny=\"1\"/>", u"<a x\ny=\"1\"/>"},
        {u"<a?>x</a>", u"<a>x</a>"},
    });
    std::u16string many = u"<a";
    std::u16string expected = u"<a";
    for (int i = 0; i < 300; ++i) {
        const std::u16string name = u"n" + fromUtf8(std::to_string(i));
        many += u" " + name + u"=\"1\"";
        expected += u" " + name + u"=\"2\"";
    }
    for (int i = 0; i < 300; ++i) many += u" n" + fromUtf8(std::to_string(i)) + u"=\"2\"";
    expectFormatted({{many + u"/>", expected + u"/>"}});
}

TEST(FormatXml, EndTagsAndUnclosedElements) {
    expectFormatted({
        {u"<a>1</b>", u"<a>1</a>"},
        {u"<a>1</b >", u"<a>1</a>"},
        {u"<é>1</é>", u"<é>1</é>"},
        {u"<r><a>", u"<r>\n  <a></a>\n</r>"},
        {u"<a", u"<a></a>"},
        {u"<a x=\"1\"", u"<a x=\"1\"></a>"},
    });
}

// Formatting the formatted text again changes nothing, except in three forms the fuzzer found,
// all following from the writing rules: an end tag of a name outside the end-tag set, a carriage
// return before a CR LF, and an instruction inside kept content (whose text the second formatting
// lays out and trims).
TEST(FormatXml, FormattingTwice) {
    struct Twice {
        std::u16string text;
        std::u16string once;
        const char* second;  // nullptr: the second formatting fails; "" : it gives `once` again
        std::u16string twice = {};
    };
    const Twice cases[] = {
        {u"<a>x<b>y</b></a>", u"<a>x<b>y</b></a>", ""},
        {u"<名>x", u"<名>x</名>", nullptr},
        {u"<a xml:space=\"preserve\">x\r\r\ny</a>", u"<a xml:space=\"preserve\">x\r\ny</a>", "changed",
         u"<a xml:space=\"preserve\">x\ny</a>"},
        {u"<doc><?pi ?>-/doc>", u"<doc>\n  <?pi ?>-/doc></doc>", "changed", u"<doc>\n  <?pi ?>\n  -/doc>\n</doc>"},
        // Laid out the second time, the text is trimmed by the one white-space set, U+FEFF included.
        {u"<doc>\uFEFFa<?pi ?>b</doc>", u"<doc>\uFEFFa\n  <?pi ?>b</doc>", "changed", u"<doc>\n  a\n  <?pi ?>\n  b\n</doc>"},
    };
    for (const Twice& c : cases) {
        const TextResult once = formatXml(c.text);
        ASSERT_TRUE(once.ok) << show(c.text) << ": " << once.error;
        EXPECT_EQ(show(once.text), show(c.once));
        const TextResult twice = formatXml(once.text);
        if (!c.second) {
            EXPECT_FALSE(twice.ok) << show(c.text);
        } else {
            ASSERT_TRUE(twice.ok) << show(c.text) << ": " << twice.error;
            EXPECT_EQ(show(twice.text), show(*c.second ? c.twice : c.once)) << show(c.text);
        }
    }
}

TEST(FormatXml, DocumentTypeDeclarations) {
    expectFormatted({
        {u"<!DOCTYPE html>\n<html><body/></html>", u"<!DOCTYPE html>\n<html>\n  <body/>\n</html>"},
        {u"<!DOCTYPE html><html/>", u"<!DOCTYPE html>\n<html/>"},
        {u"<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", u"<!DOCTYPE r SYSTEM \"r.dtd\">\n<r/>"},
        {u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\" \"x.dtd\"><html/>",
         u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\" \"x.dtd\">\n<html/>"},
        {u"<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", u"<!DOCTYPE r [<!ENTITY e \"x\">]>\n<r>&e;</r>"},
        {u"<!DOCTYPE r[<!ENTITY e \"x\">]><r/>", u"<!DOCTYPE r[<!ENTITY e \"x\">]>\n<r/>"},
    });
}

TEST(FormatXml, LineEndsBecomeLineFeeds) {
    expectFormatted({
        {u"<r>\r\n<a>x</a>\r\n</r>", u"<r>\n  <a>x</a>\n</r>"},
        {u"<a xml:space=\"preserve\">x\r\ny</a>", u"<a xml:space=\"preserve\">x\ny</a>"},
        {u"<a t=\"1\r\n2\"/>", u"<a t=\"1\n2\"/>"},
        {u"<a>x\ry</a>", u"<a>x\ry</a>"},
    });
}

TEST(FormatXml, Failures) {
    const std::u16string texts[] = {
        u"",
        u"   ",
        u"<!-- only a comment -->",
        u"<?xml version=\"1.0\"?>",
        u"<a/><b/>",
        u"text<a/>",
        u"<a/>text",
        u"<名>x</名>",
        u"<a b>x</a>",
        u"<r><in disabled></r>",
        u"<a =\"1\"/>",
        u"<a x= >",
        u"<a><!-- x</a>",
        u"<a><![CDATA[x</a>",
        u"<a>< b</a>",
        u"<a>x</a><",
        u"<?pi <a/>",
        u"<a><?pi </a>",
        u"<!DOCTYPE><a/>",
        u"<a><!DOCTYPE a></a>",
        u"<a/><!DOCTYPE a",
    };
    for (const auto& t : texts) {
        const TextResult r = formatXml(t);
        EXPECT_FALSE(r.ok) << show(t) << " gave " << show(r.text);
        if (!r.ok) EXPECT_FALSE(r.error.empty());
    }
}

TEST(FormatXml, NestingIsBounded) {
    auto nested = [](std::size_t depth) { return repeat(u"<a>", depth) + u"x" + repeat(u"</a>", depth); };
    const TextResult ok = formatXml(nested(kMaxFormatXmlDepth));
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.text.substr(0, 8), u"<a>\n  <a");
    EXPECT_NE(ok.text.find(u"<a>x</a>"), std::u16string::npos);
    EXPECT_FALSE(formatXml(nested(kMaxFormatXmlDepth + 1)).ok);
    EXPECT_FALSE(formatXml(repeat(u"<a>", 300000)).ok);
    // Hostile inputs that would make each level search to the end again stay linear.
    EXPECT_FALSE(formatXml(repeat(u"<a>", 999) + u"<!--" + repeat(u"x", 200000)).ok);
    EXPECT_FALSE(formatXml(repeat(u"<a>", 999) + u"</" + repeat(u"x", 200000)).ok);
    EXPECT_FALSE(formatXml(u"<!DOCTYPE " + repeat(u"[", 200000) + u"<a/>").ok);
}

}  // namespace
}  // namespace lumatrove
