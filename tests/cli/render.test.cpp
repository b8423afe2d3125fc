// lumatrove-convert render as a black box: the SVG it draws is read back and every card body and
// connector must sit where the scene verb puts them; the PNG and PDF are checked by what reads
// them (cairo, pdfinfo, rsvg-convert); bad options and inputs without cards fail as the other verbs do.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "engine/wasm/page_interface.h"

namespace {

namespace fs = std::filesystem;
using lumatrove::CARD_WIDTH;
using lumatrove::ROW_HEIGHT;

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("lumatrove-render-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the tool in the test's folder with `input` on standard input.
    CliRun run(const std::string& args, const std::string& input = "") {
        const fs::path in = dir_ / ".stdin";
        const fs::path out = dir_ / ".stdout";
        const fs::path err = dir_ / ".stderr";
        std::ofstream(in, std::ios::binary) << input;
        const std::string command = "cd '" + dir_.string() + "' && '" + LUMATROVE_CONVERT_CLI + "' " + args + " < '" +
                                    in.string() + "' > '" + out.string() + "' 2> '" + err.string() + "'";
        const int status = std::system(command.c_str());
        CliRun r{WEXITSTATUS(status), slurp(out), slurp(err)};
        fs::remove(in);
        fs::remove(out);
        fs::remove(err);
        return r;
    }
    int shell(const std::string& command) {
        const int status = std::system(("cd '" + dir_.string() + "' && " + command).c_str());
        return WEXITSTATUS(status);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
    fs::path dir_;
};

struct Box {
    double left, top, right, bottom;
    bool operator<(const Box& o) const {
        return std::tie(left, top, right, bottom) < std::tie(o.left, o.top, o.right, o.bottom);
    }
};
std::string show(const Box& b) {
    std::ostringstream s;
    s << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
    return s.str();
}

// What the picture draws in the page's own colours: body outlines per fill colour, connector
// segments, and the texts of the headers and row names.
struct Drawn {
    std::map<std::string, std::vector<Box>> bodies;  // by fill colour
    std::vector<Box> connectors;                      // (from x, from y)-(to x, to y)
    // (class, text) -> left ends at the baseline, as (x, y, x, y)
    std::map<std::pair<std::string, std::string>, std::vector<Box>> texts;
};

Drawn readSvg(const std::string& svg) {
    Drawn drawn;
    static const std::regex group(R"re(<g ([^>]*)>\n((?:[^<]|<[^/]|</[^g])*)</g>)re");
    static const std::regex fill(R"re(fill="(#[0-9a-f]+)")re");
    static const std::regex rect(R"re(<rect x="([-0-9.]+)" y="([-0-9.]+)" width="([0-9.]+)" height="([0-9.]+)" rx="[0-9.]+"/>)re");
    static const std::regex segment(R"re(M([-0-9.]+) ([-0-9.]+)L([-0-9.]+) ([-0-9.]+))re");
    static const std::regex text(R"re(<text x="([-0-9.]+)" y="([-0-9.]+)" class="([a-z]+)">([^<]*)</text>)re");
    const std::string connectorGroup = std::string("fill=\"none\" stroke=\"") + lumatrove::page::CONNECTOR_COLOUR + "\"";
    for (auto g = std::sregex_iterator(svg.begin(), svg.end(), group); g != std::sregex_iterator(); ++g) {
        const std::string attributes = (*g)[1];
        const std::string content = (*g)[2];
        std::smatch colour;
        if (attributes.rfind(connectorGroup, 0) == 0) {
            for (auto it = std::sregex_iterator(content.begin(), content.end(), segment); it != std::sregex_iterator(); ++it) {
                drawn.connectors.push_back(
                    Box{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
            }
        } else if (std::regex_search(attributes, colour, fill)) {
            for (auto it = std::sregex_iterator(content.begin(), content.end(), rect); it != std::sregex_iterator(); ++it) {
                const double x = std::stod((*it)[1]);
                const double y = std::stod((*it)[2]);
                drawn.bodies[colour[1]].push_back(Box{x, y, x + std::stod((*it)[3]), y + std::stod((*it)[4])});
            }
        } else {
            for (auto it = std::sregex_iterator(content.begin(), content.end(), text); it != std::sregex_iterator(); ++it) {
                const double x = std::stod((*it)[1]);
                const double y = std::stod((*it)[2]);
                drawn.texts[{(*it)[3], (*it)[4]}].push_back(Box{x, y, x, y});
            }
        }
    }
    return drawn;
}

// What the scene verb says should be drawn, in the same terms.
Drawn expectedFromScene(const std::string& sceneJson) {
    Drawn want;
    const auto nodes = nlohmann::json::parse(sceneJson);
    for (const auto& node : nodes) {
        if (node.contains("from")) {
            want.connectors.push_back(Box{node["from"][0], node["from"][1], node["to"][0], node["to"][1]});
            continue;
        }
        const double x = node["x"];
        const double y = node["y"];
        const std::size_t rows = node["rows"].size();
        // Texts short enough not to be cut start one padding in from their box's left edge.
        const double left = x + lumatrove::page::PADDING_X;
        const std::string path = node["path"];
        if (!path.empty() && path.size() < 30) {
            want.texts[{"h", path}].push_back(Box{left, y + lumatrove::page::BASELINE, left, y + lumatrove::page::BASELINE});
        }
        for (std::size_t i = 0; i < rows; ++i) {
            const std::string name = node["rows"][i][0];
            const double baseline = y + ROW_HEIGHT * double(i + 1) + lumatrove::page::BASELINE;
            if (!name.empty() && name.size() < 12) want.texts[{"n", name}].push_back(Box{left, baseline, left, baseline});
        }
        if (rows == 0) continue;
        // The body below the header row, outlined half a unit inside its edge.
        const Box b{x + 0.5, y + ROW_HEIGHT + 0.5, x + CARD_WIDTH - 0.5, y + ROW_HEIGHT * double(rows + 1) - 0.5};
        want.bodies[node["root"] ? lumatrove::page::ROOT_FILL : lumatrove::page::CARD_FILL].push_back(b);
    }
    return want;
}

void expectSame(std::vector<Box> got, std::vector<Box> want, const std::string& what) {
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const bool near = std::abs(got[i].left - want[i].left) < 1e-3 && std::abs(got[i].top - want[i].top) < 1e-3 &&
                          std::abs(got[i].right - want[i].right) < 1e-3 &&
                          std::abs(got[i].bottom - want[i].bottom) < 1e-3;
        EXPECT_TRUE(near) << what << ": drawn " << show(got[i]) << ", scene " << show(want[i]);
    }
}

struct Doc {
    const char* name;
    const char* options;
    std::string text;
};

const std::vector<Doc> kDocs = {
    {"JSON", "", R"({"name":"Lumatrove","list":[1,{"a":2,"b":[true,null]}],"empty":{},"long":"a text too long for its column, cut with three dots at the end"})"},
    {"XML", "", "<feed lang=\"en\"><entry id=\"1\"><title>One</title></entry><entry id=\"2\"><title>Two</title></entry></feed>"},
    {"YAML", "", "server:\n  host: example.test\n  ports: [80, 443]\nusers:\n  - name: ann\n    roles: [admin]\n  - name: bo\n"},
    {"query", "", "https://x.test/search?q=cards&page=2&tag=a&tag=b"},
    {"enhanced nested string", "--enhanced", R"({"payload":"{\"inner\":[1,2,{\"deep\":\"<a><b>x</b></a>\"}]}","plain":"text"})"},
};

TEST_F(RenderTest, SvgDrawsEveryBodyAndConnectorWhereTheSceneHasThem) {
    for (const Doc& doc : kDocs) {
        SCOPED_TRACE(doc.name);
        const CliRun scene = run(std::string("-q scene ") + doc.options, doc.text);
        ASSERT_EQ(scene.exitCode, 0) << scene.err;
        const CliRun svg = run(std::string("-q render --format svg ") + doc.options, doc.text);
        ASSERT_EQ(svg.exitCode, 0) << svg.err;
        ASSERT_EQ(svg.err, "");
        const Drawn want = expectedFromScene(scene.out);
        const Drawn got = readSvg(svg.out);
        ASSERT_FALSE(want.connectors.empty());
        for (const auto& [colour, boxes] : want.bodies) {
            const auto found = got.bodies.find(colour);
            ASSERT_NE(found, got.bodies.end()) << "no body filled with " << colour;
            expectSame(found->second, boxes, "bodies filled with " + colour);
        }
        EXPECT_EQ(got.bodies.size(), want.bodies.size()) << "body colours";
        expectSame(got.connectors, want.connectors, "connectors");
        // Headers and row names are text elements of their classes where the canvas puts them.
        ASSERT_FALSE(want.texts.empty());
        for (const auto& [key, places] : want.texts) {
            const auto found = got.texts.find(key);
            ASSERT_NE(found, got.texts.end()) << "no text " << key.second << " of class " << key.first;
            expectSame(found->second, places, "text " + key.second);
        }
        // in the page's colours and font
        for (const auto& [selector, colour] : {std::pair{".h", lumatrove::page::HEADER_COLOUR}, {".n", lumatrove::page::NAME_COLOUR}}) {
            EXPECT_NE(svg.out.find(selector + std::string("{fill:") + colour + "}"), std::string::npos) << colour;
        }
        EXPECT_NE(svg.out.find(std::string("font-family=\"") + lumatrove::page::FONT_FAMILY + "\""), std::string::npos);
    }
}

TEST_F(RenderTest, PictureSizeIsTheSceneExtentAtTheScale) {
    // Two columns: the root card of 2 rows and the card of "b" with 3 rows, beside it.
    const std::string doc = R"({"a":1,"b":[1,2,3]})";
    const double width = CARD_WIDTH * 2 + lumatrove::COLUMN_GAP;
    const CliRun svg = run("render", doc);
    ASSERT_EQ(svg.exitCode, 0) << svg.err;
    std::smatch size;
    ASSERT_TRUE(std::regex_search(svg.out, size, std::regex(R"(width="([0-9.]+)px" height="([0-9.]+)px")")));
    EXPECT_EQ(std::stod(size[1]), width);
    EXPECT_EQ(std::stod(size[2]), ROW_HEIGHT * 4.0);

    for (const auto& [args, scale] : std::vector<std::pair<std::string, double>>{{"", 1}, {"--scale 2 ", 2}, {"--scale 0.5 ", 0.5}}) {
        SCOPED_TRACE(args);
        write("doc.json", doc);
        ASSERT_EQ(run("-q render " + args + "doc.json -o picture.png").exitCode, 0);
        cairo_surface_t* png = cairo_image_surface_create_from_png((dir_ / "picture.png").c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(png), int(std::ceil(width * scale)));
        EXPECT_EQ(cairo_image_surface_get_height(png), int(std::ceil(ROW_HEIGHT * 4 * scale)));
        cairo_surface_destroy(png);
    }
}

// A PNG side may not exceed cairo's 32767 pixels: the picture is drawn smaller, with one warning.
TEST_F(RenderTest, TallPngIsScaledDownWithOneWarning) {
    std::string doc = "[0";
    for (int i = 1; i < 1200; ++i) doc += "," + std::to_string(i);
    write("tall.json", doc + "]");
    const double height = ROW_HEIGHT * 1201.0;  // the header row and 1200 rows
    const double scale = 32767 / height;
    const CliRun r = run("-q render tall.json -o tall.png");
    ASSERT_EQ(r.exitCode, 0);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%.4g", scale);
    EXPECT_EQ(r.err, "warn: tall.json: picture scaled to " + std::string(expected) +
                         " to fit the PNG size limit of 32767 pixels a side\n");
    cairo_surface_t* png = cairo_image_surface_create_from_png((dir_ / "tall.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_height(png), 32767);
    EXPECT_EQ(cairo_image_surface_get_width(png), int(std::ceil(CARD_WIDTH * scale)));
    cairo_surface_destroy(png);
    // The vector formats keep scale 1 at this size.
    EXPECT_EQ(run("-q render tall.json -o tall.svg").err, "");
}

// The top left corner lies above the root card's body: only the background is there.
TEST_F(RenderTest, BackgroundIsOpaqueWhiteUnlessToldOtherwise) {
    write("doc.json", R"({"a":1})");
    const struct {
        const char* args;
        std::uint32_t pixel;  // premultiplied ARGB, as cairo holds it
    } cases[] = {{"", 0xffffffffu}, {"--background transparent", 0}, {"--background '#102030'", 0xff102030u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ASSERT_EQ(run(std::string("render ") + c.args + " doc.json -o out.png").exitCode, 0);
        cairo_surface_t* png = cairo_image_surface_create_from_png((dir_ / "out.png").c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        cairo_surface_flush(png);
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png));
        EXPECT_EQ(pixels[0], c.pixel);
        cairo_surface_destroy(png);
    }
}

// Each format is read by a program made to read it: the SVG by librsvg, the PDF by poppler.
TEST_F(RenderTest, OtherProgramsReadTheFormats) {
    write("doc.yaml", "list:\n  - 名前: 数据\n  - b: [1, 2]\n");
    ASSERT_EQ(run("-q render doc.yaml -o doc.svg").exitCode, 0);
    ASSERT_EQ(run("-q render doc.yaml --format pdf -o doc.out").exitCode, 0);
    ASSERT_EQ(run("-q render doc.yaml -o doc.PNG").exitCode, 0);
    EXPECT_EQ(slurp(dir_ / "doc.PNG").substr(1, 3), "PNG");
    EXPECT_EQ(shell("rsvg-convert doc.svg -o back.png 2> rsvg.err"), 0) << slurp(dir_ / "rsvg.err");
    EXPECT_EQ(shell("pdfinfo doc.out > info.txt 2>&1"), 0) << slurp(dir_ / "info.txt");
    const std::string info = slurp(dir_ / "info.txt");
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Creator: +lumatrove-convert\n"))) << info;
    // The page is the picture's size in points, as the SVG's in pixels.
    std::smatch size;
    const std::string svg = slurp(dir_ / "doc.svg");
    ASSERT_TRUE(std::regex_search(svg, size, std::regex(R"(width="([0-9]+)px" height="([0-9]+)px")")));
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +" + size[1].str() + " x " + size[2].str() + " pts")))
        << info;
}

// The PDF holds the same shapes as the PNG (its bodies are built another way, see BodyShape): poppler's
// drawing of it at 72 dpi, one pixel a unit, agrees with the PNG outside the text bands, where only
// the anti-aliasing of round corners and slanted connectors may differ. The second document has
// bodies of several heights and one too tall for a glyph (150 rows), which keeps its path.
TEST_F(RenderTest, PdfDrawsTheShapesOfThePng) {
    std::string tall = R"({"tall":[)";
    for (int i = 0; i < 150; ++i) tall += (i ? "," : "") + std::to_string(i);
    tall += R"(],"one":{"a":1},"three":{"b":[1,2,3],"c":{"d":true}},"again":{"e":2}})";
    for (const std::string& text : {kDocs[0].text, tall}) {
        SCOPED_TRACE(text.substr(0, 20));
        write("doc.json", text);
        ASSERT_EQ(run("-q render doc.json -o doc.png").exitCode, 0);
        ASSERT_EQ(run("-q render doc.json -o doc.pdf").exitCode, 0);
        ASSERT_EQ(shell("pdftoppm -r 72 -png -singlefile doc.pdf back 2> pdftoppm.err"), 0) << slurp(dir_ / "pdftoppm.err");
        cairo_surface_t* png = cairo_image_surface_create_from_png((dir_ / "doc.png").c_str());
        cairo_surface_t* back = cairo_image_surface_create_from_png((dir_ / "back.png").c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
        const int w = cairo_image_surface_get_width(png);
        const int h = cairo_image_surface_get_height(png);
        ASSERT_EQ(cairo_image_surface_get_width(back), w);
        ASSERT_EQ(cairo_image_surface_get_height(back), h);
        cairo_surface_flush(png);
        cairo_surface_flush(back);
        int compared = 0;
        int differ = 0;
        for (int y = 0; y < h; ++y) {
            // Rows clear of any text: the band across each row boundary.
            if (y % ROW_HEIGHT >= 5 && y % ROW_HEIGHT < ROW_HEIGHT - 4) continue;
            const auto* a = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png) +
                                                                   std::ptrdiff_t(y) * cairo_image_surface_get_stride(png));
            const auto* b = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(back) +
                                                                   std::ptrdiff_t(y) * cairo_image_surface_get_stride(back));
            for (int x = 0; x < w; ++x) {
                ++compared;
                int d = 0;
                for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a[x] >> shift) & 0xff) - int((b[x] >> shift) & 0xff)));
                if (d > 24) ++differ;
            }
        }
        cairo_surface_destroy(png);
        cairo_surface_destroy(back);
        EXPECT_LE(differ, compared / 1000) << differ << " of " << compared << " pixels differ by more than 24";
    }
}

// Characters cairo refuses in a text (noncharacters), lone surrogates and controls are drawn as the
// browser draws them (U+FFFD, spaces, nothing) instead of failing the picture.
TEST_F(RenderTest, AnyCharacterIsDrawn) {
    write("odd.json", R"({"\uffff\ufdd0key":"\ud800 \udfff \u0000\u0001\t\r\u0085\u2028 \ud83f\udffe end",)"
                      R"("中文":"\ufffe数据\ufdef","<a & b>":"]]> \"'"})");
    for (const char* format : {"svg", "png", "pdf"}) {
        SCOPED_TRACE(format);
        const CliRun r = run(std::string("-q render odd.json --format ") + format + " -o odd." + format);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(shell("pdfinfo odd.pdf > /dev/null 2>&1"), 0);
    EXPECT_EQ(shell("rsvg-convert odd.svg > odd.rsvg.png 2> rsvg.err"), 0) << slurp(dir_ / "rsvg.err");
    // The SVG's texts: markup escaped, characters XML cannot hold as U+FFFD, controls as the canvas
    // draws them (tab and carriage return as spaces, the others left out).
    const std::string svg = slurp(dir_ / "odd.svg");
    EXPECT_NE(svg.find(">&lt;a &amp; b&gt;</text>"), std::string::npos);
    EXPECT_NE(svg.find(">]]&gt; \"'</text>"), std::string::npos);
    EXPECT_NE(svg.find(">\uFFFD\uFFFDkey</text>"), std::string::npos);
    EXPECT_NE(svg.find(">\uFFFD \uFFFD   \u2028 \uFFFD end</text>"), std::string::npos);
}

TEST_F(RenderTest, FailuresWriteNothing) {
    write("bare.txt", "just a sentence");
    write("doc.json", R"({"a":1})");
    const struct {
        const char* args;
        int exitCode;
        const char* err;  // a line of standard error; for exit code 2 the one line, before the pointer to --help
    } cases[] = {
        {"render bare.txt -o out.svg", 1, "error: bare.txt: gives no cards to draw\n"},
        {"render -o out.png", 1, "error: standard input gives no cards to draw\n"},
        {"render --format gif doc.json", 2, "error: --format takes svg, png or pdf, not gif"},
        {"render doc.json -o out.txt", 2, "error: cannot tell the picture format from out.txt; give --format svg, png or pdf"},
        {"render --scale 2 doc.json", 2, "error: --scale applies to PNG pictures"},
        {"render --scale 0 doc.json -o out.png", 2, "error: --scale takes a number above 0 and up to 64, not 0"},
        {"render --scale x doc.json -o out.png", 2, "error: --scale takes a number above 0 and up to 64, not x"},
        {"render --background red doc.json", 2, "error: --background takes transparent, #rgb or #rrggbb, not red"},
        {"render doc.json doc.json", 2, "error: render takes one input"},
        {"scene --format svg doc.json", 2, "error: --format, --scale and --background apply to render"},
        {"render --to yaml doc.json", 2, "error: --to, --compact and --indent do not apply to render"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = run(c.args, "");
        EXPECT_EQ(r.exitCode, c.exitCode);
        if (c.exitCode == 2) {
            EXPECT_EQ(r.err, std::string(c.err) + " (see lumatrove-convert --help)\n");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.out, "");
        for (const char* name : {"out.svg", "out.png", "out.txt"}) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    }
}

}  // namespace
