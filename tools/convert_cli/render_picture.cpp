#include "render_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/wasm/page_interface.h"

namespace lumatrove::cli {

namespace {

// Paths and glyph runs go to cairo in bounded batches, so that a large scene never exists as one
// path in memory. A run of glyphs stays below the C library's threshold for mapping fresh memory
// (128 KiB), so that cairo's copies of it reuse the heap instead of faulting in new pages each time.
constexpr std::size_t kCardsPerPath = 4096;
constexpr std::size_t kConnectorsPerPath = 8192;
constexpr std::size_t kGlyphsPerRun = 4096;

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

// Card bodies as glyphs of a user font. Glyph 2k + 1 is the whole body k (filled in the outline
// colour), glyph 2k + 2 the body k less its outline (filled in the body's colour); each has its top
// left corner at the glyph's origin. A PDF holds the font as a Type 3 font whose glyphs take the colour
// they are shown in, so two glyphs draw any body of that size.
//
// The font is turned a quarter so that its baseline runs down the page, and a glyph advances by its
// body's height and the gap to the next card in the column: a column of bodies is then one line of
// text, which cairo writes as one string instead of moving the text position, with two printed
// numbers, before every body.
class BodyGlyphs {
public:
    // The tallest body drawn as a glyph; a taller one keeps its path. cairo measures a user font's
    // glyph in 1/1024 of the font's unit in its 24.8 fixed point, so a glyph must stay well under
    // 8192 units.
    static constexpr double kTallest = 4096;
    // A body's advance beyond its height: the layout starts a column's next card (its header row) at
    // this card's top plus its body plus CARD_GAP, so the next body starts CARD_GAP below this one's end.
    static constexpr double kStep = double(CARD_GAP);

    static bool suits(double width, double height) noexcept {
        return width == double(CARD_WIDTH) && height > 2.0 * page::CARD_RADIUS && height <= kTallest;
    }

    explicit BodyGlyphs(cairo_t* cr) {
        // The shapes live with the font face: cairo may draw a glyph again until the surface is finished.
        cairo_font_face_t* face = cairo_user_font_face_create();
        cairo_user_font_face_set_init_func(face, init);
        cairo_user_font_face_set_render_glyph_func(face, render);
        heights_ = new std::vector<double>;
        cairo_font_face_set_user_data(face, &kHeightsKey, heights_,
                                      [](void* p) { delete static_cast<std::vector<double>*>(p); });
        cairo_matrix_t fontMatrix, ctm;
        fontToScene(fontMatrix);
        cairo_get_matrix(cr, &ctm);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        scaled_ = cairo_scaled_font_create(face, &fontMatrix, &ctm, options);
        cairo_font_options_destroy(options);
        cairo_font_face_destroy(face);
    }
    ~BodyGlyphs() { cairo_scaled_font_destroy(scaled_); }
    BodyGlyphs(const BodyGlyphs&) = delete;
    BodyGlyphs& operator=(const BodyGlyphs&) = delete;

    bool ok() const noexcept { return cairo_scaled_font_status(scaled_) == CAIRO_STATUS_SUCCESS; }
    cairo_scaled_font_t* font() const noexcept { return scaled_; }

    // The glyph of the whole body of this height (its inner part is the next glyph).
    unsigned long outer(double height) {
        const auto [at, added] = index_.try_emplace(height, 2 * heights_->size() + 1);
        if (added) heights_->push_back(height);
        return at->second;
    }

private:
    // Font space to scene units: a quarter turn, the font's x axis pointing down the page.
    static void fontToScene(cairo_matrix_t& m) { cairo_matrix_init(&m, 0, 1, -1, 0, 0, 0); }

    // The font's extents bound every glyph: cairo pads a run's extents by the larger of the widest
    // advance and the height, in every direction, before it knows the glyphs.
    static cairo_status_t init(cairo_scaled_font_t*, cairo_t*, cairo_font_extents_t* extents) {
        extents->ascent = CARD_WIDTH;
        extents->descent = 0;
        extents->height = kTallest + kStep;
        extents->max_x_advance = kTallest + kStep;
        extents->max_y_advance = 0;
        return CAIRO_STATUS_SUCCESS;
    }

    static cairo_status_t render(cairo_scaled_font_t* font, unsigned long glyph, cairo_t* cr,
                                 cairo_text_extents_t* extents) {
        const auto* heights = static_cast<const std::vector<double>*>(
            cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(font), &kHeightsKey));
        if (!heights || glyph == 0 || (glyph - 1) / 2 >= heights->size()) return CAIRO_STATUS_SUCCESS;
        const double height = (*heights)[(glyph - 1) / 2];
        // Drawn in scene units from the glyph's origin.
        cairo_matrix_t sceneToFont;
        fontToScene(sceneToFont);
        cairo_matrix_invert(&sceneToFont);
        cairo_transform(cr, &sceneToFont);
        const double in = glyph % 2 == 0 ? 1 : 0;
        roundRect(cr, in, in, CARD_WIDTH - 2 * in, height - 2 * in, page::CARD_RADIUS - in);
        cairo_fill(cr);
        extents->x_advance = height + kStep;
        extents->y_advance = 0;
        return CAIRO_STATUS_SUCCESS;
    }

    static inline const cairo_user_data_key_t kHeightsKey{};
    cairo_scaled_font_t* scaled_ = nullptr;
    std::vector<double>* heights_ = nullptr;  // owned by the font face
    std::unordered_map<double, unsigned long> index_;
};

// Glyphs of one colour, shown in runs.
class GlyphRun {
public:
    GlyphRun(cairo_t* cr, CardFont& font, const char* colour, HugePageHeap* heap)
        : cr_(cr), font_(font), colour_(colour), heap_(heap) {
        glyphs_.reserve(kGlyphsPerRun + 256);
    }

    void add(const PlacedText& text) {
        const TextFit& fit = text.fit;
        double x = text.x;
        if (font_.appendGlyphs(fit.kept, x, text.y, glyphs_) &&
            (!fit.cut || font_.appendGlyphs(ellipsis(), x, text.y, glyphs_))) {
            if (glyphs_.size() >= kGlyphsPerRun) flush();
            return;
        }
        // A character the card face lacks: the whole drawn line through pango, as one text.
        std::u16string line(fit.kept);
        if (fit.cut) line += ellipsis();
        setColour(cr_, colour_);
        font_.drawFallback(cr_, line, text.x, text.y);
    }

    void flush() {
        if (glyphs_.empty()) return;
        if (heap_) heap_->advise();
        setColour(cr_, colour_);
        font_.select(cr_);
        cairo_show_glyphs(cr_, glyphs_.data(), int(glyphs_.size()));
        glyphs_.clear();
    }

private:
    cairo_t* cr_;
    CardFont& font_;
    const char* colour_;
    HugePageHeap* heap_;
    std::vector<cairo_glyph_t> glyphs_;
};

// The drawing as cairo calls, in bounded batches of one colour each.
class CairoSink final : public PictureSink {
public:
    CairoSink(cairo_t* cr, CardFont& font, BodyShape shape, HugePageHeap* heap)
        : cr_(cr),
          shape_(shape),
          heap_(heap),
          runs_{GlyphRun(cr, font, textColour(TextRole::Header), heap),
                GlyphRun(cr, font, textColour(TextRole::Name), heap),
                GlyphRun(cr, font, textColour(TextRole::Value), heap),
                GlyphRun(cr, font, textColour(TextRole::Count), heap)} {
        bodies_.reserve(kCardsPerPath);
    }

    void body(double x, double y, double width, double height, bool root) override {
        if (width <= 0 || height <= 0) return;
        if (root != rootBodies_) flushBodies();
        rootBodies_ = root;
        bodies_.push_back(Box{x, y, width, height});
        if (bodies_.size() == kCardsPerPath) flushBodies();
    }

    void connector(double fromX, double fromY, double toX, double toY) override {
        flushBodies();
        if (connectors_ == 0) {
            setColour(cr_, page::CONNECTOR_COLOUR);
            cairo_set_line_width(cr_, 1);
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        }
        cairo_move_to(cr_, fromX, fromY);
        cairo_line_to(cr_, toX, toY);
        if (++connectors_ == kConnectorsPerPath) flushConnectors();
    }

    void text(const PlacedText& text) override {
        flushBodies();
        flushConnectors();
        runs_[std::size_t(text.role)].add(text);
    }

    void finish() override {
        flushBodies();
        flushConnectors();
        for (GlyphRun& run : runs_) run.flush();
    }

private:
    struct Box {
        double x, y, width, height;
    };

    static bool roundJoinsFit(const Box& b) noexcept {
        return b.width > 2.0 * page::CARD_RADIUS && b.height > 2.0 * page::CARD_RADIUS;
    }

    void flushConnectors() {
        if (connectors_ == 0) return;
        if (heap_) heap_->advise();
        cairo_stroke(cr_);
        connectors_ = 0;
    }

    void flushBodies() {
        if (bodies_.empty()) return;
        if (heap_) heap_->advise();
        const char* fill = rootBodies_ ? page::ROOT_FILL : page::CARD_FILL;
        const double radius = page::CARD_RADIUS;
        if (shape_ == BodyShape::Glyphs) {
            if (!bodyGlyphs_) bodyGlyphs_ = std::make_unique<BodyGlyphs>(cr_);
            if (bodyGlyphs_->ok()) {
                glyphs_.clear();
                for (const Box& b : bodies_) {
                    if (BodyGlyphs::suits(b.width, b.height)) {
                        glyphs_.push_back(cairo_glyph_t{bodyGlyphs_->outer(b.height), b.x, b.y});
                    }
                }
                if (!glyphs_.empty()) {
                    // Column by column, top to bottom, so that each column is one line of the font.
                    // Bodies do not overlap, so their order does not change the picture.
                    std::sort(glyphs_.begin(), glyphs_.end(), [](const cairo_glyph_t& a, const cairo_glyph_t& b) {
                        return a.x != b.x ? a.x < b.x : a.y < b.y;
                    });
                    // Each glyph stands for a space, so that a reader copying the PDF's text does
                    // not meet a character it cannot name.
                    const int n = int(glyphs_.size());
                    spaces_.assign(glyphs_.size(), ' ');
                    clusters_.assign(glyphs_.size(), cairo_text_cluster_t{1, 1});
                    cairo_set_scaled_font(cr_, bodyGlyphs_->font());
                    for (const bool inner : {false, true}) {
                        if (inner) {
                            for (cairo_glyph_t& g : glyphs_) ++g.index;
                        }
                        setColour(cr_, inner ? fill : page::OUTLINE);
                        cairo_show_text_glyphs(cr_, spaces_.data(), n, glyphs_.data(), n, clusters_.data(), n,
                                               cairo_text_cluster_flags_t(0));
                    }
                }
                bodies_.erase(std::remove_if(bodies_.begin(), bodies_.end(),
                                             [](const Box& b) { return BodyGlyphs::suits(b.width, b.height); }),
                              bodies_.end());
            }
        }
        if (shape_ != BodyShape::Arcs && radius >= 1 && !bodies_.empty()) {
            // The outline colour over the outer band (stroked 2 * radius wide along the rectangle
            // `radius` inside the edge, it reaches the edge with corners of that radius), then the fill
            // over everything but the outermost unit (stroked 2 * (radius - 1) wide, with the rectangle
            // filled).
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
            // cairo's PDF surface turns every stroke into a polygon (once to analyse the page, once to
            // write it) only to learn its extents; at the default tolerance each round join takes a
            // twenty-cornered pen. A tolerance of the narrower pen's radius gives pens of four to six
            // corners and the same extents (those of a rectangle's stroke lie on its straight sides);
            // the PDF holds the path itself, so the picture does not change.
            const double tolerance = cairo_get_tolerance(cr_);
            double penX = radius - 1, penY = 0;
            cairo_user_to_device_distance(cr_, &penX, &penY);
            cairo_set_tolerance(cr_, std::max(tolerance, std::hypot(penX, penY)));
            for (const bool inner : {false, true}) {
                for (const Box& b : bodies_) {
                    if (roundJoinsFit(b)) {
                        cairo_rectangle(cr_, b.x + radius, b.y + radius, b.width - 2 * radius, b.height - 2 * radius);
                    }
                }
                setColour(cr_, inner ? fill : page::OUTLINE);
                cairo_set_line_width(cr_, inner ? 2 * (radius - 1) : 2 * radius);
                if (inner) cairo_fill_preserve(cr_);
                cairo_stroke(cr_);
            }
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
            cairo_set_tolerance(cr_, tolerance);
            // Bodies too small for the construction keep the arcs.
            bodies_.erase(std::remove_if(bodies_.begin(), bodies_.end(), roundJoinsFit), bodies_.end());
        }
        if (!bodies_.empty()) {
            // The canvas fills each body to its edge, then strokes its outline one unit wide inside
            // the edge; filling the outline's own path and stroking it gives the same pixels (the
            // stroke covers the band between that path and the edge) with half the path data.
            const double lineWidth = 1;
            const double inset = lineWidth / 2;
            for (const Box& b : bodies_) {
                roundRect(cr_, b.x + inset, b.y + inset, b.width - lineWidth, b.height - lineWidth,
                          std::max(0.0, radius - inset));
            }
            setColour(cr_, fill);
            cairo_fill_preserve(cr_);
            setColour(cr_, page::OUTLINE);
            cairo_set_line_width(cr_, lineWidth);
            cairo_stroke(cr_);
        }
        bodies_.clear();
    }

    cairo_t* cr_;
    BodyShape shape_;
    HugePageHeap* heap_;
    std::vector<Box> bodies_;
    std::unique_ptr<BodyGlyphs> bodyGlyphs_;
    std::vector<cairo_glyph_t> glyphs_;
    std::string spaces_;
    std::vector<cairo_text_cluster_t> clusters_;
    bool rootBodies_ = false;
    std::size_t connectors_ = 0;
    GlyphRun runs_[4];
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

const char* textColour(TextRole role) noexcept {
    switch (role) {
        case TextRole::Header: return page::HEADER_COLOUR;
        case TextRole::Name: return page::NAME_COLOUR;
        case TextRole::Value: return page::VALUE_COLOUR;
        case TextRole::Count: return page::COUNT_COLOUR;
    }
    return page::NAME_COLOUR;
}

void walkScene(const Scene& scene, CardFont& font, PictureSink& sink) {
    const std::size_t n = scene.cardCount();

    // Bodies: the root card, then the others.
    for (const bool root : {true, false}) {
        for (std::size_t id = 0; id < n; ++id) {
            if (scene.isRootCard(id) != root) continue;
            sink.body(scene.cardX(id), scene.y[id] + ROW_HEIGHT, CARD_WIDTH, scene.bodyHeight(id), root);
        }
    }

    // Connectors: from the parent row's right end to the middle of the card body's left edge.
    for (std::size_t id = 0; id < n; ++id) {
        if (scene.hasConnector(id)) {
            sink.connector(scene.anchorX(id), scene.anchorY(id), scene.cardX(id), scene.connectorEndY(id));
        }
    }

    // Texts: each card's header above its body, then per row its name and, right-aligned, its value.
    const auto place = [&](TextRole role, std::u16string_view text, double left, double top, double width,
                           bool alignRight) {
        const TextFit fit = fitText(text, width, alignRight, font);
        if (!fit.drawn()) return;
        sink.text(PlacedText{role, fit, left + fit.x, top + page::BASELINE, alignRight && !fit.cut});
    };
    for (std::size_t id = 0; id < n; ++id) {
        const double x = scene.cardX(id);
        const double top = scene.y[id];
        place(TextRole::Header, scene.cardPath(id), x, top, CARD_WIDTH, false);
        const std::size_t start = std::size_t(scene.rowStart[id]);
        const std::size_t count = std::size_t(scene.rowCount[id]);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t row = start + i;
            const double rowTop = top + ROW_HEIGHT * double(i + 1);
            place(TextRole::Name, scene.rowName(row), x, rowTop, NAME_WIDTH, false);
            const TextRole role = scene.rowType(row) == EntryType::Value ? TextRole::Value : TextRole::Count;
            place(role, scene.rowValue(row), x + NAME_WIDTH, rowTop, NAME_WIDTH, true);
        }
    }
    sink.finish();
}

void drawScene(cairo_t* cr, const Scene& scene, CardFont& font, BodyShape shape, HugePageHeap* heap) {
    CairoSink sink(cr, font, shape, heap);
    walkScene(scene, font, sink);
}

}  // namespace lumatrove::cli
