#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/text_helpers.h"
#include "engine/xml/xml_doctype.h"
#include "engine/xml/xml_reader.h"
#include "xml_test_support.h"

namespace lumatrove {
namespace {

using testing_xml::compact;

struct Case {
    std::u16string text;
    std::string expected;  // compact form of the value
};

std::string show(std::u16string_view s) { return toUtf8(s.substr(0, 200)); }

void expectReadings(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const ParseResult r = parseXml(c.text);
        ASSERT_TRUE(r.ok) << show(c.text) << ": " << r.error;
        EXPECT_EQ(compact(r.value), c.expected) << show(c.text);
    }
}

void expectFailures(const std::vector<std::u16string>& texts) {
    for (const auto& t : texts) {
        const ParseResult r = parseXml(t);
        EXPECT_FALSE(r.ok) << show(t) << " gave " << (r.ok ? compact(r.value) : "");
        if (!r.ok) EXPECT_FALSE(r.error.empty()) << show(t);
    }
}

std::u16string repeat(std::u16string_view piece, std::size_t times) {
    std::u16string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ParseXml, MappingExamples) {
    expectReadings({
        {u"<?xml version=\"1.0\"?><r><a>1</a><a>x</a><b/></r>",
         R"({"?xml":{"@version":"1.0"},"r":{"a":[1,"x"],"b":""}})"},
        {u"<p id=\"7\">hi <i>there</i>!</p>", R"({"p":{"i":"there","#text":"hi!","@id":"7"}})"},
        {u"<v>true</v>", R"({"v":true})"},
        {u"<v>false</v>", R"({"v":false})"},
        {u"<v> 0012 </v>", R"({"v":12})"},
        {u"<v>1&amp;2</v>", R"({"v":"1&2"})"},
        {u"<v>&#65;</v>", R"({"v":"&#65;"})"},
        {u"<v><![CDATA[ 5 ]]></v>", R"({"v":5})"},
        {u"<v><![CDATA[ x ]]></v>", R"({"v":" x "})"},
        {u"<soap:Envelope xmlns:soap=\"urn:s\"><soap:Body/></soap:Envelope>",
         R"({"soap:Envelope":{"soap:Body":"","@xmlns:soap":"urn:s"}})"},
        {u"<a>1</a><a>2</a>", R"({"a":[1,2]})"},
        {u"<a>1</a>", R"({"a":1})"},
        {u"<名前>値</名前>", R"({"名前":"値"})"},
        {u"<r><a>1</a>", R"({"r":{"a":1}})"},
        {u"<r>1</r>tail", R"({"r":1})"},
        {u"", R"({})"},
        {u"just text", R"({})"},
    });
}

TEST(ParseXml, RepeatedNamesBecomeArraysAtTheFirstPlace) {
    expectReadings({
        {u"<r><a>1</a><b/><a>2</a><a/></r>", R"({"r":{"a":[1,2,""],"b":""}})"},
        {u"<r><a x=\"1\"/><a>t</a></r>", R"({"r":{"a":[{"@x":"1"},"t"]}})"},
        {u"<r><x/><?p?><?p a='1'?></r>", R"({"r":{"x":"","?p":["",{"@a":"1"}]}})"},
    });
}

TEST(ParseXml, KeysFollowTheObjectKeyOrder) {
    // Names that are array indexes come first, ascending; "#text" and attributes follow the
    // element keys.
    expectReadings({
        {u"<r><b/><10/><2/><a/></r>", R"({"r":{"2":"","10":"","b":"","a":""}})"},
        {u"<r z=\"1\">t<y/></r>", R"({"r":{"y":"","#text":"t","@z":"1"}})"},
    });
}

TEST(ParseXml, LoneSurrogatesSurvive) {
    const std::u16string text = std::u16string(u"<a t=\"") + char16_t(0xDC00) + u"\">x" + char16_t(0xD800) + u"</a>";
    const ParseResult r = parseXml(text);
    ASSERT_TRUE(r.ok) << r.error;
    const Value* a = r.value.root().asObject().find(u"a");
    ASSERT_TRUE(a && a->isObject());
    EXPECT_EQ(a->asObject().find(u"#text")->asString(), std::u16string(u"x") + char16_t(0xD800));
    EXPECT_EQ(a->asObject().find(u"@t")->asString(), std::u16string(1, char16_t(0xDC00)));
}

TEST(ParseXml, TextPiecesAndTheTextKey) {
    expectReadings({
        // Text on both sides of a comment is one run.
        {u"<a>1<!-- c -->2</a>", R"({"a":12})"},
        {u"<a>x <!-- c --> y</a>", R"({"a":"x  y"})"},
        // Pieces are converted one by one and joined as text.
        {u"<a>1<b/>2</a>", R"({"a":{"b":"","#text":"12"}})"},
        {u"<a>0012<![CDATA[x]]></a>", R"({"a":"12x"})"},
        {u"<a>true<b/>1.50</a>", R"({"a":{"b":"","#text":"true1.5"}})"},
        {u"<a><![CDATA[]]></a>", R"({"a":""})"},
        {u"<a><b/><![CDATA[]]></a>", R"({"a":{"b":""}})"},
        {u"<a n=\"1\">5</a>", R"({"a":{"#text":5,"@n":"1"}})"},
        {u"<a n=\"1\"></a>", R"({"a":{"@n":"1"}})"},
        {u"<a>  </a>", R"({"a":""})"},
        // Top-level text: dropped before a start tag, kept before an instruction, CDATA or end tag.
        {u"hello<a/>", R"({"a":""})"},
        {u"hello<?pi?>", R"({"?pi":"","#text":"hello"})"},
        {u"7<![CDATA[]]>", R"({"#text":"7"})"},
        {u"t</x>", R"({"#text":"t"})"},
    });
}

TEST(ParseXml, LineEndsAreUnifiedFirst) {
    const ParseResult crlf = parseXml(u"<a>x\r\ny</a>");
    const ParseResult lf = parseXml(u"<a>x\ny</a>");
    const ParseResult cr = parseXml(u"<a>x\ry</a>");
    ASSERT_TRUE(crlf.ok && lf.ok && cr.ok);
    EXPECT_EQ(compact(lf.value), R"({"a":"x\ny"})");
    EXPECT_EQ(compact(crlf.value), compact(lf.value));
    EXPECT_EQ(compact(cr.value), compact(lf.value));
    expectReadings({{u"<a t=\"x\r\ny\"><![CDATA[p\r\rq]]></a>", R"({"a":{"#text":"p\n\nq","@t":"x\ny"}})"}});
}

// Line ends are unified where the text is taken, so every place that counts or joins characters
// must see the text as if it had been unified before reading.
TEST(ParseXml, LineEndsUnifiedWhereTextIsTaken) {
    const std::u16string longValue = repeat(u"\r\n", 6000);  // 12000 units, 6000 once unified
    expectReadings({
        // The CDATA content starts nine characters after "<", a CR LF counting as one.
        {u"<a><![\r\nCDATAxyz]]></a>", R"({"a":"xyz"})"},
        {u"<a><![CD\r\n\r\nxyz]]></a>", R"({"a":"z"})"},
        // Runs joined across a comment: a CR before the comment is a line end of its own.
        {u"<a>x\r<!-- c -->\ny</a>", R"({"a":"x\n\ny"})"},
        {u"<a>x &am<!-- c -->p; y\r\n</a>", R"({"a":"x & y"})"},
        // References and line ends decoded in one pass, in text and attribute values.
        {u"<a t='1&amp;\r\n2\r3'>&lt;\r\n&gt;</a>", R"({"a":{"#text":"<\n>","@t":"1&\n2\n3"}})"},
        // An entity value's length counts unified line ends.
        {u"<!DOCTYPE r [<!ENTITY e '" + longValue + u"'>]><r>[&e;]</r>", R"({"r":"[)" + toUtf8(repeat(u"\\n", 6000)) + R"(]"})"},
        {u"<!DOCTYPE r [<!ENTITY e 'v\r\nw'>]><r>&e;</r>", R"({"r":"v\nw"})"},
    });
}

TEST(ParseXml, TagsAndAttributes) {
    expectReadings({
        {u"<a x=\"1\" y='2' z=3 disabled x=\" 4 \"/>", R"({"a":{"@x":"4","@y":"2"}})"},
        {u"<a n=\"5\" b=\"true\"/>", R"({"a":{"@n":"5","@b":"true"}})"},
        {u"<a t=\"&lt;b&gt; &amp;amp;\"/>", R"({"a":{"@t":"<b> &amp;"}})"},
        {u"<a x = 'y' />", R"({"a":{"@x":"y"}})"},
        {u"<a\nx='1'\n/>", R"({"a":{"@x":"1"}})"},
        {u"<br/>", R"({"br":""})"},
        {u"<br />", R"({"br":""})"},
        // With a slash on the name the attribute text is gone.
        {u"<a/ x=\"1\"/>", R"({"a":""})"},
        // The tag ends at the first ">" outside quotes.
        {u"<a t=\"x>y\">z</a>", R"({"a":{"#text":"z","@t":"x>y"}})"},
        {u"<a t='\">'/>", R"({"a":{"@t":"\">"}})"},
        // Attribute text equal to the name is not read.
        {u"<a=\"1\">x</a=\"1\">", R"({"a=\"1\"":"x"})"},
        // End-tag names are not compared.
        {u"<a>1</b>", R"({"a":1})"},
        {u"<>x</>", R"({"":"x"})"},
        {u"<a x=\"1\" / >t</a>", R"({"a":{"#text":"t","@x":"1"}})"},
    });
}

// Tags of plain names and quoted values are read in one pass; these sit at its edges, where the
// reading must be what the general one gives.
TEST(ParseXml, PlainTagsReadAsAnyOther) {
    expectReadings({
        {u"<r><a x=\"1\"y=\"2\">t</a></r>", R"({"r":{"a":{"#text":"t","@x":"1","@y":"2"}}})"},
        {u"<r><a x =\"1\" y= '2'/></r>", R"({"r":{"a":{"@x":"1","@y":"2"}}})"},
        // "<b/ >" opens an element named "b/".
        {u"<r><a x=\"1>2\"/><b/ ><c\t/><d  ></d></r>", R"({"r":{"a":{"@x":"1>2"},"b/":{"c":"","d":""}}})"},
        {u"<r><a x=\" 1 \" y=\"&amp;&lt;\" z=\"a\r\nb\" w=\"\r\"/></r>",
         R"({"r":{"a":{"@x":"1","@y":"&<","@z":"a\nb","@w":""}}})"},
        // A repeated attribute, and elements named like attribute keys: the last value, first place.
        {u"<r a=\"1\" a=\"2\" b=\"3\"><@a>x</@a><@b>y</@b>t</r>", R"({"r":{"@a":"2","@b":"3","#text":"t"}})"},
        {u"<r><a x=\"1\" x=\"2\" x=\"3\"/></r>", R"({"r":{"a":{"@x":"3"}}})"},
        {u"<r><a-b.c:d e_f=\"1\" g:h=\"2\">3</a-b.c:d></r>", R"({"r":{"a-b.c:d":{"#text":3,"@e_f":"1","@g:h":"2"}}})"},
        {u"<r><a x=\"1\"/><a x=\"2\">t</a><a>u</a></r>", R"({"r":{"a":[{"@x":"1"},{"#text":"t","@x":"2"},"u"]}})"},
        {u"<r><p x=\"1\"><q/></p><p x=\"2\" y=\"&bogus;\">z</p></r>",
         R"({"r":{"p":[{"q":"","@x":"1"},{"#text":"z","@x":"2","@y":"&bogus;"}]}})"},
        {u"<r><a x=\"1\" #=\"2\"/><é x=\"1\"/><a x=\"1\"z/></r>", R"({"r":{"a":[{"@x":"1","@#":"2"},{"@x":"1"}],"é":{"@x":"1"}}})"},
        {u"<r><a x='it\"s'>1.5</a><a x=\"\">0x1F</a></r>", R"({"r":{"a":[{"#text":1.5,"@x":"it\"s"},{"#text":31,"@x":""}]}})"},
    });
}

// Elements at every depth keep their own children, text and attributes while nested ones are
// read, and names that repeat (short, long, or alike but for their last unit) keep their keys.
TEST(ParseXml, NestedElementsKeepTheirOwnMembers) {
    expectReadings({
        {u"<r><item x=\"1\"><item x=\"2\"><item x=\"3\">t</item></item></item><item x=\"4\"/></r>",
         R"({"r":{"item":[{"item":{"item":{"#text":"t","@x":"3"},"@x":"2"},"@x":"1"},{"@x":"4"}]}})"},
        {u"<r><longelementname a=\"1\"/><longelementname>2</longelementname><anotherlongname>3</anotherlongname></r>",
         R"({"r":{"longelementname":[{"@a":"1"},2],"anotherlongname":3}})"},
        {u"<r><a x=\"1\"><b x=\"2\"/></a><a y=\"3\"><c>4</c></a></r>",
         R"({"r":{"a":[{"b":{"@x":"2"},"@x":"1"},{"c":4,"@y":"3"}]}})"},
        {u"<r><x>1</x><a x=\"2\" verylongattributename=\"3\"/><a verylongattributename=\"4\" x=\"5\"/></r>",
         R"({"r":{"x":1,"a":[{"@x":"2","@verylongattributename":"3"},{"@verylongattributename":"4","@x":"5"}]}})"},
        {u"<r><@x>1</@x><a x=\"2\"><@x>3</@x></a><a x=\"4\" x=\"5\"/></r>",
         R"({"r":{"@x":1,"a":[{"@x":"2"},{"@x":"5"}]}})"},
        {u"<r a=\"1\" b=\"2\" a=\"3\"><@b>x</@b><c/></r>",
         R"({"r":{"@b":"2","c":"","@a":"3"}})"},
        {u"<r><c1/><c2/><c3/><c4/><c5/><c6/><c7/><c8/><c9/><c1>again</c1><c10 a=\"1\"><d/></c10>text</r>",
         R"({"r":{"c1":["","again"],"c2":"","c3":"","c4":"","c5":"","c6":"","c7":"","c8":"","c9":"","c10":{"d":"","@a":"1"},"#text":"text"}})"},
        {u"<r><a><b><c><d>1</d></c><c>2</c></b></a><a>3</a></r>",
         R"({"r":{"a":[{"b":{"c":[{"d":1},2]}},3]}})"},
        {u"<r><abcdefgh>1</abcdefgh><abcdefgi>2</abcdefgi><abcdefgh>3</abcdefgh></r>",
         R"({"r":{"abcdefgh":[1,3],"abcdefgi":2}})"},
        {u"<r><p x=\"1\">a<q/>b</p><p><q y=\"2\"/>c<!-- c -->d</p></r>",
         R"({"r":{"p":[{"q":"","#text":"ab","@x":"1"},{"q":{"@y":"2"},"#text":"cd"}]}})"},
    });
}

// Names, white space and digits are scanned several units at a time: each run ends where a scan
// unit by unit would end it, at any length and at the end of the text; an object's members are
// put together in place, with index keys and a key table where they are due.
TEST(ParseXml, RunsEndWhereTheyWouldUnitByUnit) {
    expectReadings({
        {u"<r><n>1</n><abcdefg>2</abcdefg><abcdefgh>3</abcdefgh><abcdefghi>4</abcdefghi><a-b.c:d_9>5</a-b.c:d_9><n>6</n></r>",
         R"({"r":{"n":[1,6],"abcdefg":2,"abcdefgh":3,"abcdefghi":4,"a-b.c:d_9":5}})"},
        {u"<r><n/><abcdefghijklmnopq x='1'/></r>", R"({"r":{"n":"","abcdefghijklmnopq":{"@x":"1"}}})"},
        {u"<r abcdefghijklmnop=\"1\" ab='say \"hi\"' c='&amp;&lt;'/>",
         R"({"r":{"@abcdefghijklmnop":"1","@ab":"say \"hi\"","@c":"&<"}})"},
        {u"<r>          \u00a0 x \u00a0         </r>", R"({"r":"x"})"},
        {u"<r><a>1</a>\t\n\v\f\r\n            <b>2</b>         \u3000       <c>3</c>\u00a0</r>",
         R"({"r":{"a":1,"b":2,"c":3}})"},
        {u"<r><a>1</a>           ", R"({"r":{"a":1}})"},
        {u"<r><0 a=\"1\">x</0><1>y</1></r>", R"({"r":{"0":{"#text":"x","@a":"1"},"1":"y"}})"},
        {u"<r a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\"><i/><j/><k/><l/><m/><n/><o/>t</r>",
         R"({"r":{"i":"","j":"","k":"","l":"","m":"","n":"","o":"","#text":"t","@a":"1","@b":"2","@c":"3","@d":"4","@e":"5","@f":"6","@g":"7","@h":"8"}})"},
        {u"<r a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\"><i/><j/><k/><l/><m/><n/><o/><p/>t</r>",
         R"({"r":{"i":"","j":"","k":"","l":"","m":"","n":"","o":"","p":"","#text":"t","@a":"1","@b":"2","@c":"3","@d":"4","@e":"5","@f":"6","@g":"7","@h":"8"}})"},
        {u"<r><n>123456789012345</n><n>1234567890123456</n><n>1.23456789012345</n><n>5.</n><n>.5</n><n>1.2.3</n>"
         u"<n>00.5</n><n>-0.05e2</n></r>",
         R"({"r":{"n":[123456789012345,1234567890123456,1.23456789012345,5,0.5,"1.2.3",0.5,-5]}})"},
        // White space before any text is dropped at once; after text it is kept until the run ends.
        {u"<r>  <!-- c -->  x  <!-- c -->  </r>", R"({"r":"x"})"},
        {u"<r>\r\n <!-- c --> a <!-- c --> b \r\n</r>", R"({"r":"a  b"})"},
        {u"<r>\u00a0 <n> 5\u00a0</n>\u3000<n>\u00a0</n></r>", R"({"r":{"n":[5,""]}})"},
        // Attribute keys held in the node (up to six units of name) and longer ones.
        {u"<r><e a='1' abcdef='2' abcdefg='3' abcdefgh='4'/><e abcdef='5'/></r>",
         R"({"r":{"e":[{"@a":"1","@abcdef":"2","@abcdefg":"3","@abcdefgh":"4"},{"@abcdef":"5"}]}})"},
        {u"<r abcdef='1'><@abcdef>x</@abcdef></r>", R"({"r":{"@abcdef":"1"}})"},
        // Lists grow past their first blocks; digit-led names still come first.
        {u"<r><n>1</n><n>2</n><n>3</n><n>4</n><n>5</n><n>6</n><n>7</n><n>8</n><n>9</n></r>",
         R"({"r":{"n":[1,2,3,4,5,6,7,8,9]}})"},
        {u"<r><b>1</b><2 a='x'>y</2><1>z</1></r>", R"({"r":{"1":"z","2":{"#text":"y","@a":"x"},"b":1}})"},
    });
}

TEST(ParseXml, ProcessingInstructions) {
    expectReadings({
        {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>",
         R"({"?xml":{"@version":"1.0","@encoding":"UTF-8"},"r":""})"},
        {u"<?pi a=\"?>\"?><r/>", R"({"?pi":{"@a":"?>"},"r":""})"},
        {u"<?pi just words?><r/>", R"({"?pi":"","r":""})"},
        {u"<?pi?>", R"({"?pi":""})"},
        {u"<r><?pi x='1'?>t</r>", R"({"r":{"?pi":{"@x":"1"},"#text":"t"}})"},
    });
}

TEST(ParseXml, ExtraEndTagsCloseTheDocument) {
    expectReadings({
        {u"<a/></x>", R"({"a":""})"},
        {u"<a/></x>text</y>", R"({"a":""})"},
        {u"<a/></x><!-- c --><!DOCTYPE d>", R"({"a":""})"},
    });
    expectFailures({u"<a/></x><b/>", u"<a/></x><?pi?>", u"</x><![CDATA[1]]>", u"</x></y><a>"});
}

TEST(ParseXml, ScalarConversion) {
    struct Scalar {
        std::u16string text;
        std::string expected;
    };
    const Scalar cases[] = {
        {u"0012", "12"},
        {u"0.10000000000000001", R"("0.10000000000000001")"},
        {u"00e5", R"("00e5")"},
        {u"-00e1", R"("-00e1")"},
        {u"0e5", "0"},
        {u"00.5e1", "5"},
        {u"001e2", "100"},
        {u"-00.50", "-0.5"},
        {u"0x1F", "31"},
        {u"-0x1f", "-31"},
        {u"+0x10", "16"},
        {u"0X1F", R"("0X1F")"},
        {u"0X1E5", R"("0X1E5")"},
        {u"0x1e5", "485"},
        {u"0x", R"("0x")"},
        {u"0b11", R"("0b11")"},
        {u"0o7", R"("0o7")"},
        {u"007", "7"},
        {u"+5", "5"},
        {u"0", "0"},
        {u"000", "0"},
        {u"1.50", "1.5"},
        {u"1.0", "1"},
        {u"5.", "5"},
        {u".5", "0.5"},
        {u"100", "100"},
        {u"100.", "100"},
        {u"1e5", "100000"},
        {u"1E5", "100000"},
        {u"1.5e-7", "1.5e-7"},
        {u"0.0000001", "1e-7"},
        {u"0.000001", "0.000001"},
        {u"1000000000000000000000", "1e+21"},
        {u"100000000000000000000", "100000000000000000000"},
        {u"123456789012345678", R"("123456789012345678")"},
        {u"12345678901234567", R"("12345678901234567")"},
        {u"1234567890123456", "1234567890123456"},
        {u"Infinity", R"("Infinity")"},
        {u"-Infinity", R"("-Infinity")"},
        {u"NaN", R"("NaN")"},
        {u"1e999", R"("1e999")"},
        {u"1_000", R"("1_000")"},
        {u"12abc", R"("12abc")"},
        {u"1.2.3", R"("1.2.3")"},
        {u"TRUE", R"("TRUE")"},
        {u"-", R"("-")"},
        {u".", R"(".")"},
    };
    for (const Scalar& c : cases) {
        const ParseResult r = parseXml(u"<v>" + c.text + u"</v>");
        ASSERT_TRUE(r.ok) << show(c.text) << ": " << r.error;
        EXPECT_EQ(compact(r.value), "{\"v\":" + c.expected + "}") << show(c.text);
    }
    // A string stays as the piece stood; the trimmed form only decides.
    expectReadings({
        {u"<v><![CDATA[ 0x1F ]]></v>", R"({"v":31})"},
        {u"<v><![CDATA[ 0X1F ]]></v>", R"({"v":" 0X1F "})"},
    });
    const ParseResult negZero = parseXml(u"<v>-0.0</v>");
    ASSERT_TRUE(negZero.ok);
    const Value* v = negZero.value.root().asObject().find(u"v");
    ASSERT_TRUE(v && v->isNumber());
    EXPECT_TRUE(std::signbit(v->asNumber()));
}

TEST(ParseXml, EntityReferences) {
    expectReadings({
        {u"<v>&lt;&gt;&amp;&quot;&apos;</v>", R"({"v":"<>&\"'"})"},
        {u"<v>&amp;lt;</v>", R"({"v":"&lt;"})"},
        {u"<v>&nbsp;x</v>", R"({"v":"&nbsp;x"})"},
        {u"<v>a & b &amp; c</v>", R"({"v":"a & b & c"})"},
        {u"<v>&amp</v>", R"({"v":"&amp"})"},
        // A name longer than 32 characters is no reference.
        {u"<v>&" + repeat(u"a", 33) + u";</v>", "{\"v\":\"&" + std::string(33, 'a') + ";\"}"},
        // Numeric references stay as written, except the ones that may not appear.
        {u"<v>a&#0;b</v>", R"({"v":"ab"})"},
        {u"<v>a&#x0000;b</v>", R"({"v":"ab"})"},
        {u"<v>a&#x1;b&#31;c</v>", R"({"v":"abc"})"},
        {u"<v>a&#9;b&#xA;c&#13;d</v>", R"({"v":"a&#9;b&#xA;c&#13;d"})"},
        {u"<v>a&#xD800;b&#57343;c</v>", R"({"v":"abc"})"},
        {u"<v>a&#X41;b&#1114112;c</v>", R"({"v":"a&#X41;b&#1114112;c"})"},
        // XML 1.1 keeps the control characters' references.
        {u"<?xml version=\"1.1\"?><v>a&#x1;b&#0;c</v>", R"({"?xml":{"@version":"1.1"},"v":"a&#x1;bc"})"},
        {u"<?xml version=\"1.10\"?><v>a&#x1;b</v>", R"({"?xml":{"@version":"1.10"},"v":"a&#x1;b"})"},
        {u"<?xml version=\"1.1\"?><?xml version=\"1.0\"?><v>a&#x1;b</v>", R"({"?xml":[{"@version":"1.1"},{"@version":"1.0"}],"v":"ab"})"},
        // Decoding happens after trimming; the scalar conversion then sees the decoded text.
        {u"<v>&#49;</v>", R"({"v":"&#49;"})"},
    });
}

TEST(ParseXml, DeclaredEntities) {
    expectReadings({
        {u"<r>&e;</r>", R"({"r":"&e;"})"},
        {u"<!DOCTYPE r [<!ENTITY e 'v'>]><r>&e;</r>", R"({"r":"v"})"},
        {u"<!DOCTYPE r [\n  <!ENTITY e \"1\">\n  <!ENTITY f 'x'>\n]>\n<r a=\"&f;\">&e;&e;</r>",
         R"({"r":{"#text":11,"@a":"x"}})"},
        // Declared names come before the predefined five.
        {u"<!DOCTYPE r [<!ENTITY lt 'LT'>]><r>&lt;</r>", R"({"r":"LT"})"},
        // A replacement is not scanned again.
        {u"<!DOCTYPE r [<!ENTITY e '&#60;'>]><r>&e;</r>", R"({"r":"&e;"})"},
        {u"<!DOCTYPE r [<!ENTITY e 'a&amp;b'>]><r>&e;</r>", R"({"r":"&e;"})"},
        {u"<!DOCTYPE r [<!ENTITY x:e 'v'>]><r>&x:e;</r>", R"({"r":"v"})"},
        // A later declaration replaces the earlier one's entities.
        {u"<!DOCTYPE r [<!ENTITY e 'v'>]><!DOCTYPE r [<!ENTITY f 'w'>]><r>&e;&f;</r>", R"({"r":"&e;w"})"},
        // Values that could carry active content are not registered.
        {u"<!DOCTYPE r [<!ENTITY e '<script>x'><!ENTITY f 'ok'>]><r>&e;&f;</r>", R"({"r":"&e;ok"})"},
        {u"<!DOCTYPE r [<!ENTITY e 'javascript:x'>]><r>&e;</r>", R"({"r":"&e;"})"},
        // Comments, element, attribute-list and notation declarations.
        {u"<!DOCTYPE r [<!-- <x> --><!ELEMENT r (#PCDATA|a)*><!ELEMENT a EMPTY><!ELEMENT b ANY>"
         u"<!ATTLIST r id CDATA #IMPLIED><!NOTATION n SYSTEM \"x\"><!NOTATION m PUBLIC 'p' 's'>"
         u"<!ENTITY e 'v'>]><r>&e;</r>",
         R"({"r":"v"})"},
        {u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html/>",
         R"({"html":""})"},
        {u"<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", R"({"r":""})"},
        {u"<!DOCTYPE r><r/>", R"({"r":""})"},
        // The pending text runs on across the declaration.
        {u"<a>x<!DOCTYPE d>y</a>", R"({"a":"xy"})"},
    });
}

TEST(ParseXml, DocumentTypeFailures) {
    expectFailures({
        u"<!DOCTYPX r><r/>",
        u"<!Doctype r><r/>",
        u"<!DOCTYPE r [<!ENTITY e SYSTEM \"f\">]><r/>",
        u"<!DOCTYPE r [<!ENTITY e system \"f\">]><r/>",
        u"<!DOCTYPE r [<!ENTITY % p 'v'>]><r/>",
        u"<!DOCTYPE r [<!ENTITY e v>]><r/>",
        u"<!DOCTYPE r [<!ENTITY e PUBLIC 'a' 'b'>]><r/>",
        u"<!DOCTYPE r [<!ENTITY e 'v>]><r/>",
        u"<!DOCTYPE r [<!ENTITY 1e 'v'>]><r/>",
        u"<!DOCTYPE r [<!ENTITY a:b:c 'v'>]><r/>",
        u"<!DOCTYPE r [<!ENTITY e'v'>]><r/>",
        u"<!DOCTYPE r [<!ELEMENT r>]><r/>",
        u"<!DOCTYPE r [<!ELEMENT r (a>]><r/>",
        u"<!DOCTYPE r [<!ELEMENT r FOO>]><r/>",
        u"<!DOCTYPE r [<!NOTATION n>]><r/>",
        u"<!DOCTYPE r [<!NOTATION n SYSTEM>]><r/>",
        u"<!DOCTYPE r [<?pi?>]><r/>",
        u"<!DOCTYPE r [<x>]><r/>",
        u"<!DOCTYPE r [<!-- c ]><r/>",
        u"<!DOCTYPE r [<!ENTITY e 'v'>]<r/>",
        u"<!DOCTYPE r",
    });
}

TEST(ParseXml, EntityLimits) {
    const std::u16string longest = repeat(u"x", 10000);
    expectReadings({{u"<!DOCTYPE r [<!ENTITY e '" + longest + u"'>]><r/>", R"({"r":""})"}});
    expectFailures({u"<!DOCTYPE r [<!ENTITY e '" + longest + u"x'>]><r/>"});

    auto declarations = [](std::size_t count, std::u16string_view value) {
        std::u16string d = u"<!DOCTYPE r [";
        for (std::size_t i = 0; i < count; ++i) {
            d += u"<!ENTITY e" + fromUtf8(std::to_string(i)) + u" '" + std::u16string(value) + u"'>";
        }
        return d + u"]>";
    };
    expectReadings({{declarations(1000, u"v") + u"<r>&e999;</r>", R"({"r":"v"})"}});
    expectFailures({declarations(1001, u"v") + u"<r/>"});
    // Ignored values (they refer to entities) do not count.
    expectReadings({{declarations(1001, u"&amp;") + u"<r>&e7;</r>", R"({"r":"&e7;"})"}});

    // Each use of a 10000-character entity grows the text by 9997.
    const std::u16string big = u"<!DOCTYPE r [<!ENTITY e '" + longest + u"'>]>";
    const ParseResult ten = parseXml(big + u"<r>" + repeat(u"&e;", 10) + u"</r>");
    ASSERT_TRUE(ten.ok) << ten.error;
    EXPECT_EQ(ten.value.root().asObject().find(u"r")->asString().size(), 100000u);
    expectFailures({big + u"<r>" + repeat(u"&e;", 11) + u"</r>"});
    expectFailures({big + u"<r a=\"" + repeat(u"&e;", 11) + u"\"/>"});
    // Each declaration starts the total again.
    const ParseResult twice = parseXml(big + u"<r>" + repeat(u"&e;", 10) + u"</r>" + big + u"<s>" +
                                       repeat(u"&e;", 10) + u"</s>");
    EXPECT_TRUE(twice.ok) << twice.error;
}

TEST(ParseXml, ActiveContentPatterns) {
    const std::u16string active[] = {
        u"<script>", u"<SCRIPT src=x>", u"<object/", u"<embed ", u"<iframe>", u"<form>", u"</script >",
        u"<base>", u"java script:", u"JaVa\tScRiPt\n:", u"vbscript :", u"data:text/html,x",
        u"data : image/svg+xml", u"DATA:application/xhtml+xml", u"onclick=", u"x onload =1", u"srcdoc=",
        u"style=\"x:expression (1)\"", u"<meta http-equiv=\"refresh\" content=0>", u"&lt;script",
        u"&#60;script", u"&#0060 script", u"&#x3C;script", u"&#x003c;SCRIPT", u"&#106;avascript:",
        u"&#x6A;&#x61;vascript:", u"<![CDATA[", u"]]>", u"<!--", u"-->", u"?>", u"<?xml-stylesheet",
        u"<?xml version", u"<?php", u"<?ASP", u"<!DOCTYPE x", u"<!doctype[", u"<!DOCTYPE", u"<!ENTITY e",
        u"<!ENTITY%", u"SYSTEM \"x\"", u"public 'x'", u"xmlns=", u"xmlns:a =", u"&a;&b;&c;",
    };
    for (const auto& v : active) EXPECT_TRUE(xml::isActiveEntityValue(v)) << show(v);
    const std::u16string harmless[] = {
        u"",      u"plain text", u"<b>bold</b>", u"<scripts>", u"<form", u"<basement>", u"javascript",
        u"data:text/plain", u"button=1", u"on=1", u"cron=1", u"o" + repeat(u"n", 32) + u"=", u"styles",
        u"<meta name=x>", u"&#61;script", u"<?xml", u"<!DOCTYPEx", u"<!ENTITYx", u"SYSTEMS 'x'",
        u"mySYSTEM 'x'", u"xmlnsx=", u"&a;&b;", u"&a; &b; &c;", u"<a href='x'>",
    };
    for (const auto& v : harmless) EXPECT_FALSE(xml::isActiveEntityValue(v)) << show(v);
}

TEST(ParseXml, NestingBound) {
    auto nested = [](std::size_t depth) { return repeat(u"<a>", depth) + u"1" + repeat(u"</a>", depth); };
    const ParseResult ok = parseXml(nested(kMaxOpenXmlElements));
    ASSERT_TRUE(ok.ok) << ok.error;
    const Value* v = &ok.value.root();
    for (std::size_t i = 0; i < kMaxOpenXmlElements; ++i) {
        ASSERT_TRUE(v->isObject());
        v = v->asObject().find(u"a");
        ASSERT_NE(v, nullptr);
    }
    EXPECT_EQ(compact(*v), "1");
    EXPECT_FALSE(parseXml(nested(kMaxOpenXmlElements + 1)).ok);
    // Self-closing elements open nothing.
    EXPECT_TRUE(parseXml(repeat(u"<a>", kMaxOpenXmlElements) + u"<b/>").ok);
    // Siblings do not add up.
    EXPECT_TRUE(parseXml(u"<r>" + repeat(u"<a>x</a>", 500) + u"</r>").ok);
    // Deep hostile input fails quickly instead of overflowing anything.
    EXPECT_FALSE(parseXml(repeat(u"<a>", 200000)).ok);
}

TEST(ParseXml, Failures) {
    expectFailures({
        u"<a",
        u"<a x='>",
        u"<r></r",
        u"<?pi",
        u"<?pi a='?>",
        u"<!-- x",
        u"<!-->",
        u"<![CDATA[x",
        u"<r><![CDATA[x]]</r>",
        u"<#text>x</#text>",
        u"<#text a='1'/>",
        u"<#text/>",
        u"<r><",
    });
}

}  // namespace
}  // namespace lumatrove
