#include "render_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/wasm/page_interface.h"

namespace lumatrove::cli {

namespace {

// Paths and glyph runs go to cairo in bounded batches, so that a large scene never exists as one
// path in memory.
constexpr std::size_t kCardsPerPath = 4096;
constexpr std::size_t kConnectorsPerPath = 8192;
constexpr std::size_t kGlyphsPerRun = 16384;

int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void setColour(cairo_t* cr, const char* colour) {
    Rgb c;
    parseColour(colour, c);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// The canvas's rounded rectangle: circular corners of the radius, at most half of either side.
void roundRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    if (w <= 0 || h <= 0) return;
    const double r = std::min({radius, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Bodies of the given cards. The canvas fills each body to its edge, then strokes its outline one
// unit wide inside the edge; filling the outline's own path and stroking it gives the same pixels
// (the stroke covers the band between that path and the edge) with half the path data.
void drawBodies(cairo_t* cr, const Scene& scene, const std::vector<std::size_t>& cards, const char* fill) {
    const double lineWidth = 1;
    const double inset = lineWidth / 2;
    for (std::size_t id : cards) {
        roundRect(cr, scene.cardX(id) + inset, scene.y[id] + ROW_HEIGHT + inset, CARD_WIDTH - lineWidth,
                  scene.bodyHeight(id) - lineWidth, std::max(0.0, page::CARD_RADIUS - inset));
    }
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    setColour(cr, page::OUTLINE);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

// Glyphs of one colour, shown in runs.
class GlyphRun {
public:
    GlyphRun(cairo_t* cr, CardFont& font, const char* colour) : cr_(cr), font_(font), colour_(colour) {
        glyphs_.reserve(kGlyphsPerRun + 256);
    }
    ~GlyphRun() { flush(); }

    // The fitted text with its box's top left at (left, top).
    void add(const TextFit& fit, double left, double top) {
        if (!fit.drawn()) return;
        double x = left + fit.x;
        const double y = top + page::BASELINE;
        const double start = x;
        if (font_.appendGlyphs(fit.kept, x, y, glyphs_) && (!fit.cut || font_.appendGlyphs(ellipsis(), x, y, glyphs_))) {
            if (glyphs_.size() >= kGlyphsPerRun) flush();
            return;
        }
        // A character the card face lacks: the whole drawn line through pango, as one text.
        std::u16string line(fit.kept);
        if (fit.cut) line += ellipsis();
        setColour(cr_, colour_);
        font_.drawFallback(cr_, line, start, y);
    }

    void flush() {
        if (glyphs_.empty()) return;
        setColour(cr_, colour_);
        font_.select(cr_);
        cairo_show_glyphs(cr_, glyphs_.data(), int(glyphs_.size()));
        glyphs_.clear();
    }

private:
    cairo_t* cr_;
    CardFont& font_;
    const char* colour_;
    std::vector<cairo_glyph_t> glyphs_;
};

}  // namespace

bool parseColour(const char* text, Rgb& out) {
    const std::size_t n = std::strlen(text);
    if ((n != 4 && n != 7) || text[0] != '#') return false;
    int v[6];
    for (std::size_t i = 1; i < n; ++i) {
        v[i - 1] = hexDigit(text[i]);
        if (v[i - 1] < 0) return false;
    }
    if (n == 4) {
        out = Rgb{v[0] * 17 / 255.0, v[1] * 17 / 255.0, v[2] * 17 / 255.0};
    } else {
        out = Rgb{(v[0] * 16 + v[1]) / 255.0, (v[2] * 16 + v[3]) / 255.0, (v[4] * 16 + v[5]) / 255.0};
    }
    return true;
}

PictureSize pictureSize(const Scene& scene) {
    PictureSize size;
    for (std::size_t id = 0; id < scene.cardCount(); ++id) {
        size.width = std::max(size.width, scene.cardX(id) + CARD_WIDTH);
        size.height = std::max(size.height, scene.y[id] + ROW_HEIGHT + scene.bodyHeight(id));
    }
    return size;
}

void drawScene(cairo_t* cr, const Scene& scene, CardFont& font) {
    const std::size_t n = scene.cardCount();

    // Bodies: the root card, then the others.
    std::vector<std::size_t> batch;
    batch.reserve(kCardsPerPath);
    for (const bool root : {true, false}) {
        for (std::size_t id = 0; id < n; ++id) {
            if (scene.isRootCard(id) != root) continue;
            batch.push_back(id);
            if (batch.size() == kCardsPerPath) {
                drawBodies(cr, scene, batch, root ? page::ROOT_FILL : page::CARD_FILL);
                batch.clear();
            }
        }
        if (!batch.empty()) drawBodies(cr, scene, batch, root ? page::ROOT_FILL : page::CARD_FILL);
        batch.clear();
    }

    // Connectors: from the parent row's right end to the middle of the card body's left edge.
    setColour(cr, page::CONNECTOR_COLOUR);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    std::size_t pending = 0;
    for (std::size_t id = 0; id < n; ++id) {
        if (!scene.hasConnector(id)) continue;
        cairo_move_to(cr, scene.anchorX(id), scene.anchorY(id));
        cairo_line_to(cr, scene.cardX(id), scene.connectorEndY(id));
        if (++pending == kConnectorsPerPath) {
            cairo_stroke(cr);
            pending = 0;
        }
    }
    if (pending) cairo_stroke(cr);

    // Texts: each card's header above its body, then per row its name and, right-aligned, its value.
    GlyphRun headers(cr, font, page::HEADER_COLOUR);
    GlyphRun names(cr, font, page::NAME_COLOUR);
    GlyphRun values(cr, font, page::VALUE_COLOUR);
    GlyphRun counts(cr, font, page::COUNT_COLOUR);
    for (std::size_t id = 0; id < n; ++id) {
        const double x = scene.cardX(id);
        const double top = scene.y[id];
        const std::u16string path = scene.cardPath(id);
        headers.add(fitText(path, CARD_WIDTH, false, font), x, top);
        const std::size_t start = std::size_t(scene.rowStart[id]);
        const std::size_t count = std::size_t(scene.rowCount[id]);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t row = start + i;
            const double rowTop = top + ROW_HEIGHT * double(i + 1);
            const std::u16string name = scene.rowName(row);
            names.add(fitText(name, NAME_WIDTH, false, font), x, rowTop);
            const std::u16string value = scene.rowValue(row);
            GlyphRun& run = scene.rowType(row) == EntryType::Value ? values : counts;
            run.add(fitText(value, NAME_WIDTH, true, font), x + NAME_WIDTH, rowTop);
        }
    }
}

}  // namespace lumatrove::cli
