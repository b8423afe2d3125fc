// The scene drawn on a cairo context as the page's canvas draws it at scale 1
// (src/page/canvas/scene_draw.ts): card bodies (the root card in its own colour) with their
// outlines, then the connectors, then the texts, with the sizes, colours and font of page_interface.h.
#pragma once

#include <cairo.h>

#include "engine/layout/scene_layout.h"
#include "render_text.h"

namespace lumatrove::cli {

// The extent of the drawn scene, in scene units from the scene's origin: the rightmost card's right
// edge and the lowest card's bottom edge.
struct PictureSize {
    double width = 0;
    double height = 0;
};
PictureSize pictureSize(const Scene& scene);

// Draws every card and connector in scene units; the caller has set the scale.
void drawScene(cairo_t* cr, const Scene& scene, CardFont& font);

// A colour of the form "#rgb" or "#rrggbb"; false for anything else.
struct Rgb {
    double r = 0, g = 0, b = 0;
};
bool parseColour(const char* text, Rgb& out);

}  // namespace lumatrove::cli
