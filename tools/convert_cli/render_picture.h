// The picture of a scene as the page's canvas draws it at scale 1 (src/page/canvas/scene_draw.ts): card
// bodies (the root card in its own colour) with their outlines, then the connectors, then the texts,
// with the sizes, colours and font of page_interface.h. One walk over the scene describes the drawing;
// a sink turns it into cairo calls (PNG, PDF) or into SVG text.
#pragma once

#include <cairo.h>

#include "engine/layout/scene_layout.h"
#include "render_heap.h"
#include "render_text.h"

namespace lumatrove::cli {

// The extent of the drawn scene, in scene units from the scene's origin: the rightmost card's right
// edge and the lowest card's bottom edge.
struct PictureSize {
    double width = 0;
    double height = 0;
};
PictureSize pictureSize(const Scene& scene);

// Which colour a text is drawn in.
enum class TextRole { Header, Name, Value, Count };
const char* textColour(TextRole role) noexcept;

// One fitted text: `fit.kept`, then the cut mark when `fit.cut`, its left end at x, its baseline at y.
// `flushRight` when it is right-aligned in its box and ends at x + fit.width.
struct PlacedText {
    TextRole role;
    const TextFit& fit;
    double x;
    double y;
    bool flushRight;
};

// Receives the drawing in order, in scene units.
class PictureSink {
public:
    virtual ~PictureSink() = default;
    // A card body with its edge at (x, y, width, height): filled to the edge, rounded with CARD_RADIUS,
    // outlined one unit wide inside the edge. All bodies come before any connector.
    virtual void body(double x, double y, double width, double height, bool root) = 0;
    // A straight connector, one unit wide. All connectors come before any text.
    virtual void connector(double fromX, double fromY, double toX, double toY) = 0;
    virtual void text(const PlacedText& text) = 0;
    // After the last text.
    virtual void finish() {}
};

// Walks the scene once, fitting every text with `font`, and hands each part to the sink.
void walkScene(const Scene& scene, CardFont& font, PictureSink& sink);

// How a cairo sink outlines the rounded bodies. Arcs is the canvas's own construction; RoundJoins
// gives the same shape from a plain rectangle stroked with round joins (a rounded rectangle is a
// rectangle widened by its radius), which a PDF holds in a quarter of the numbers. Glyphs draws each
// body as two glyphs of a font made for it (the outline colour over the whole body, the fill inside
// the outline's unit), one pair of glyphs per body height: a PDF then holds each shape once and each
// column of bodies as two strings of glyphs. Bodies a glyph does not suit take round joins.
enum class BodyShape { Arcs, RoundJoins, Glyphs };

// Draws every card and connector on cr in scene units; the caller has set the scale. With `heap`, its
// advise() is called between drawing calls.
void drawScene(cairo_t* cr, const Scene& scene, CardFont& font, BodyShape shape, HugePageHeap* heap = nullptr);

// A colour of the form "#rgb" or "#rrggbb"; false for anything else.
struct Rgb {
    double r = 0, g = 0, b = 0;
};
bool parseColour(const char* text, Rgb& out);

}  // namespace lumatrove::cli
