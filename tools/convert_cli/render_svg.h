// The picture as an SVG document written as text: rounded <rect> bodies, one <path> per batch of
// connectors and real <text> elements in the canvas's font family, so that the picture's texts stay
// selectable and searchable and the file stays small. The texts are fitted and measured as for the
// other formats (render_picture.h); the viewer draws them with its own copy of the font.
#pragma once

#include <string>

#include "engine/core/utf8_writer.h"
#include "engine/layout/scene_layout.h"
#include "render_picture.h"

namespace lumatrove::cli {

// Writes the whole document to out at scale 1. `background` is "transparent", "#rgb" or "#rrggbb".
void writeSvg(const Scene& scene, CardFont& font, PictureSize size, const std::string& background, Utf8Writer& out);

}  // namespace lumatrove::cli
