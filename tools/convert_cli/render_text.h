// The card texts of a picture: the font the canvas asks for, measured and drawn as the canvas does,
// and the canvas's rule for fitting a text into its box (first line only, "..." where it is cut).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumatrove::cli {

// Advance widths of texts at the card font, in scene units.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual double width(std::u16string_view text) = 0;
};

// What of a text is drawn in its box: `kept` (a prefix of the text's first line), then the cut mark
// when `cut`. Nothing is drawn when `kept` is empty and the text is not cut.
struct TextFit {
    std::u16string_view kept;
    bool cut = false;
    double x = 0;      // left end of the drawn line within the box
    double width = 0;  // of the drawn line, the cut mark included
    bool drawn() const noexcept { return cut || !kept.empty(); }
};

// The canvas's text layout (src/page/canvas/text_layout.ts): trailing spaces dropped, right alignment only
// when the line fits, and the cut mark after the last character that ends left of the limit (the
// first character is always kept). Texts are UTF-16, as the page's strings are.
TextFit fitText(std::u16string_view text, double boxWidth, bool alignRight, TextMeasure& measure);

// The cut mark as UTF-16.
std::u16string_view ellipsis() noexcept;

// Appends `text` in UTF-8 as the canvas draws it: tab, line feed, form feed and carriage return as
// spaces, the other controls left out, lone surrogates and noncharacters as U+FFFD. With `xml`, "&",
// "<" and ">" are escaped as well; every character that is left is allowed in XML 1.0.
void appendDrawnText(std::string& out, std::u16string_view text, bool xml);

// The card font: FONT_SIZE units of FONT_FAMILY, resolved through fontconfig as the browser resolves
// it (a missing family falls to the next, "monospace" to the system's monospace face). Characters of
// that face are measured and drawn from a per-character table of glyphs and advances; a text with a
// character the face lacks goes through pango, which picks a fallback face as the browser does.
class CardFont final : public TextMeasure {
public:
    CardFont();
    ~CardFont() override;
    CardFont(const CardFont&) = delete;
    CardFont& operator=(const CardFont&) = delete;

    // False when no face could be loaded at all.
    bool ok() const noexcept;

    double width(std::u16string_view text) override;

    // Appends the glyphs of `text` with its left end at x and its baseline at y, and moves x to its
    // right end. False (nothing appended, x kept) when a character of it is not in the card face:
    // draw the text with drawFallback then.
    bool appendGlyphs(std::u16string_view text, double& x, double y, std::vector<cairo_glyph_t>& out);
    // Draws `text` with pango at the current source, left end at x, baseline at y.
    void drawFallback(cairo_t* cr, std::u16string_view text, double x, double y);
    // Makes the card face the font of cr, for cairo_show_glyphs.
    void select(cairo_t* cr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumatrove::cli
