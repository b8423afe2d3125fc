/*
 * Decides how much of a text fits its box, and measures and draws texts with one font. Text
 * reaches the font as code points from codePointAt, sorted by classify, so measuring, glyph output
 * and the pango path agree on which characters are spaces, invisible or replaced. fitText works
 * only through the TextMeasure it is given, while CardFont adds up cached advances of a single
 * face and hands the whole text to pango when that face lacks a character. The glyph cache and the
 * one pango layout are shared, mutable state of the CardFont.
 */
#include "render_text.h"

#include <pango/pangocairo.h>

#include <string>
#include <unordered_map>

#include "engine/core/text_helpers.h"
#include "engine/wasm/page_interface.h"

namespace lumatrove::cli {

namespace {

bool isHighSurrogate(char16_t u) noexcept { return u >= 0xd800 && u <= 0xdbff; }
bool isLowSurrogate(char16_t u) noexcept { return u >= 0xdc00 && u <= 0xdfff; }

// Noncharacters (U+FDD0..U+FDEF and the last two of every plane): cairo refuses text holding them,
// and one such text would fail the whole picture.
bool isNoncharacter(char32_t c) noexcept { return (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe; }

// The code point at text[i], and how many units it takes; a lone surrogate reads as U+FFFD, as the
// browser draws it, and so does a noncharacter.
char32_t codePointAt(std::u16string_view text, std::size_t i, std::size_t& units) noexcept {
    const char16_t u = text[i];
    units = 1;
    char32_t c = u;
    if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
        units = 2;
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(text[i + 1]) - 0xdc00);
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
        return 0xfffd;
    }
    // This also covers noncharacters written as a surrogate pair, such as U+1FFFE.
    return isNoncharacter(c) ? 0xfffd : c;
}

// The canvas draws tab, form feed and carriage return as spaces and the other controls as nothing.
enum class CharClass { Space, Invisible, Plain };
CharClass classify(char32_t c) noexcept {
    // Must be tested before the range below, since all four are under 0x20 and would otherwise
    // vanish instead of leaving a gap.
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r') return CharClass::Space;
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return CharClass::Invisible;
    return CharClass::Plain;
}

constexpr std::u16string_view kEllipsis = [] {
    // The size counts the terminating zero. The assertion checks only the length, so a different
    // mark of three characters has to be changed here by hand too.
    static_assert(sizeof(page::ELLIPSIS) == 4, "the cut mark is three ASCII characters");
    return std::u16string_view(u"...");
}();

// Expects a code point that has been through codePointAt, so no surrogate is ever encoded. U+20AC,
// for example, takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

}  // namespace

std::u16string_view ellipsis() noexcept { return kEllipsis; }

// With `xml` the result suits element content but not an attribute value, because quotes are left
// as they are.
void appendDrawnText(std::string& out, std::u16string_view text, bool xml) {
    for (std::size_t i = 0, n; i < text.size(); i += n) {
        const char32_t c = codePointAt(text, i, n);
        switch (classify(c)) {
            case CharClass::Invisible: break;
            case CharClass::Space: out += ' '; break;
            case CharClass::Plain:
                if (xml && c == '&') {
                    out += "&amp;";
                } else if (xml && c == '<') {
                    out += "&lt;";
                } else if (xml && c == '>') {
                    out += "&gt;";
                } else {
                    appendUtf8(out, c);
                }
                break;
        }
    }
}

// Only the first line is ever kept. The mark is due when a line feed follows it, even with nothing
// after that, or when the line is wider than the content box. `kept` never includes the mark, but
// `width` does.
TextFit fitText(std::u16string_view text, double boxWidth, bool alignRight, TextMeasure& measure) {
    TextFit fit;
    if (text.empty()) return fit;
    const double left = page::PADDING_X;
    const double right = boxWidth - page::PADDING_X;
    const double contentWidth = right - left;
    const std::size_t lf = text.find(u'\n');
    std::u16string_view line = lf == std::u16string_view::npos ? text : text.substr(0, lf);
    while (!line.empty() && line.back() == u' ') line.remove_suffix(1);
    bool marked = lf != std::u16string_view::npos;

    double width;
    if (line.size() > std::size_t(page::TEXT_PREFIX)) {
        // Longer lines are measured by a prefix first: it already overflows any card column.
        std::size_t cutAt = page::TEXT_PREFIX;
        // Steps back one unit so that the prefix does not end between the halves of a pair, where
        // the lone half would be measured as U+FFFD.
        if (isHighSurrogate(line[cutAt - 1])) --cutAt;
        const double w = measure.width(line.substr(0, cutAt));
        if (w > contentWidth) {
            line = line.substr(0, cutAt);
            width = w;
            marked = true;
        } else {
            width = measure.width(line);
        }
    } else {
        width = line.empty() ? 0 : measure.width(line);
    }
    if (width > contentWidth) marked = true;
    // Uses the width without the mark, and a cut text keeps this x. A line too wide for the box
    // starts at the left edge even when right-aligned.
    const double x = alignRight && width < contentWidth ? right - width : left;
    if (!marked) {
        if (line.empty()) return fit;
        fit.kept = line;
        fit.x = x;
        fit.width = width;
        return fit;
    }

    const double mark = measure.width(kEllipsis);
    const double limit = right - mark;
    fit.cut = true;
    if (line.empty()) {
        // Nothing of the first line is left: the mark alone, where the line would start.
        fit.x = alignRight ? right - mark : left;
        fit.width = mark;
        return fit;
    }
    fit.x = x;
    // Reached when a line feed caused the cut and there is room for the mark. With left 10, right
    // 110 and a mark of 12, the limit is 98: a left-aligned line of 60 ends at 70 and stays whole.
    // Right-aligned, it starts at 50 and ends at 110, so it is shortened below.
    if (x + width < limit) {
        fit.kept = line;
        fit.width = width + mark;
        return fit;
    }

    // Largest prefix (whole code points, at least the first) whose end lies left of the limit.
    std::vector<std::size_t> ends;
    // Holds the end offset of each code point, so the search cannot split a pair: units of 1, 2
    // and 1 give 1, 3, 4.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (isHighSurrogate(line[i]) && i + 1 < line.size() && isLowSurrogate(line[i + 1])) ++i;
        ends.push_back(i + 1);
    }
    std::size_t lo = 0;
    std::size_t hi = ends.size() - 1;
    while (lo < hi) {
        // Rounds up so that `lo = mid` always advances: with lo 2 and hi 3, rounding down would
        // give 2 again and never end. Index 0 is never tested, which is why the first code point
        // stays even if it does not fit.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (x + measure.width(line.substr(0, ends[mid])) < limit) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    // Drops spaces before the mark, but never the first code point. The width is measured afresh
    // because the prefix may have shrunk.
    std::size_t k = lo;
    while (k > 0 && line[ends[k] - 1] == u' ') --k;
    fit.kept = line.substr(0, ends[k]);
    fit.width = measure.width(fit.kept) + mark;
    return fit;
}

struct CardFont::Impl {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    PangoFontDescription* description = nullptr;
    PangoFont* face = nullptr;              // the first face of the family list
    cairo_scaled_font_t* scaled = nullptr;  // owned by face
    PangoLayout* layout = nullptr;          // for texts the face cannot draw alone

    // Per character: its glyph in the face and its advance, filled in on first use.
    struct Glyph {
        unsigned long index = 0;
        double advance = 0;
        // Missing sends the whole text to pango, while Zero is a character that takes no room and
        // draws nothing.
        enum : std::uint8_t { Unknown, Present, Missing, Zero } state = Unknown;
    };
    std::vector<Glyph> bmp = std::vector<Glyph>(0x10000);
    std::unordered_map<char32_t, Glyph> astral;

    // Tab and the like get the space's glyph, cached under their own code.
    const Glyph& glyph(char32_t c) {
        Glyph& g = c < 0x10000 ? bmp[c] : astral[c];
        if (g.state != Glyph::Unknown) return g;
        const CharClass cls = classify(c);
        if (cls == CharClass::Invisible) {
            g.state = Glyph::Zero;
            return g;
        }
        if (cls == CharClass::Space) c = ' ';
        // Set before the lookup, so that a failed one is remembered and not repeated.
        g.state = Glyph::Missing;
        if (!scaled) return g;
        std::string utf8;
        appendUtf8(utf8, c);
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8.data(), int(utf8.size()), &glyphs, &count, nullptr,
                                             nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
            count == 1 && glyphs[0].index != 0) {
            cairo_text_extents_t extents;
            cairo_scaled_font_glyph_extents(scaled, glyphs, 1, &extents);
            g.index = glyphs[0].index;
            g.advance = extents.x_advance;
            g.state = Glyph::Present;
        }
        cairo_glyph_free(glyphs);
        return g;
    }

    // Sum of the face's advances; false when a character is missing from the face.
    bool faceWidth(std::u16string_view text, double& width) {
        width = 0;
        for (std::size_t i = 0, n; i < text.size(); i += n) {
            const Glyph& g = glyph(codePointAt(text, i, n));
            if (g.state == Glyph::Missing) return false;
            width += g.advance;
        }
        return true;
    }

    // The text as the browser would draw it, for pango: controls as spaces or left out.
    void setLayoutText(std::u16string_view text) {
        std::string utf8;
        utf8.reserve(text.size());
        appendDrawnText(utf8, text, false);
        pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    }

    // `scaled` is not released here because it belongs to `face`.
    ~Impl() {
        if (layout) g_object_unref(layout);
        if (face) g_object_unref(face);
        if (description) pango_font_description_free(description);
        if (context) g_object_unref(context);
        if (fontMap) g_object_unref(fontMap);
    }
};

// The font options must be on the context before the face is loaded, since its scaled font takes
// them from there. If no cairo face is found, `scaled` stays null, ok() reports false and every
// visible character counts as missing.
CardFont::CardFont() : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.fontMap = pango_cairo_font_map_new();
    m.context = pango_font_map_create_context(m.fontMap);
    // Advances as the canvas measures them: unhinted and unrounded.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(m.context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(m.context, FALSE);
    m.description = pango_font_description_from_string(page::FONT_FAMILY);
    pango_font_description_set_absolute_size(m.description, double(page::FONT_SIZE) * PANGO_SCALE);
    m.face = pango_font_map_load_font(m.fontMap, m.context, m.description);
    if (m.face && PANGO_IS_CAIRO_FONT(m.face)) m.scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(m.face));
    m.layout = pango_layout_new(m.context);
    pango_layout_set_font_description(m.layout, m.description);
    pango_layout_set_single_paragraph_mode(m.layout, TRUE);
}

CardFont::~CardFont() = default;

bool CardFont::ok() const noexcept { return impl_->scaled && cairo_scaled_font_status(impl_->scaled) == CAIRO_STATUS_SUCCESS; }

// Falls back under the same condition as appendGlyphs, so a text is measured the way it will be
// drawn.
double CardFont::width(std::u16string_view text) {
    double w;
    if (impl_->faceWidth(text, w)) return w;
    impl_->setLayoutText(text);
    PangoRectangle logical;
    pango_layout_get_extents(impl_->layout, nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
}

// On success x moves to the end of the text, so another piece can follow. On false both x and
// `out` are as before, and the caller can turn to drawFallback.
bool CardFont::appendGlyphs(std::u16string_view text, double& x, double y, std::vector<cairo_glyph_t>& out) {
    const std::size_t start = out.size();
    double at = x;
    for (std::size_t i = 0, n; i < text.size(); i += n) {
        const Impl::Glyph& g = impl_->glyph(codePointAt(text, i, n));
        if (g.state == Impl::Glyph::Missing) {
            out.resize(start);
            return false;
        }
        if (g.state == Impl::Glyph::Zero) continue;
        out.push_back(cairo_glyph_t{g.index, at, y});
        at += g.advance;
    }
    x = at;
    return true;
}

void CardFont::drawFallback(cairo_t* cr, std::u16string_view text, double x, double y) {
    impl_->setLayoutText(text);
    const double baseline = double(pango_layout_get_baseline(impl_->layout)) / PANGO_SCALE;
    // Pango places a layout by its top, not its baseline: y 100 with a baseline of 14 starts at
    // 86.
    cairo_move_to(cr, x, y - baseline);
    pango_cairo_show_layout(cr, impl_->layout);
    // Clears the current point, so that a later path does not start from the text.
    cairo_new_path(cr);
}

// Glyph numbers from appendGlyphs are valid only for this face, so it has to be selected on cr
// before they are shown.
void CardFont::select(cairo_t* cr) {
    if (impl_->scaled) cairo_set_scaled_font(cr, impl_->scaled);
}

}  // namespace lumatrove::cli
