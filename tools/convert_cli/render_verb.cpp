#include "render_verb.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "content_verbs.h"
#include "engine/layout/scene_builder.h"
#include "render_picture.h"
#include "render_svg.h"

namespace lumatrove::cli {

namespace {

// cairo keeps path coordinates as 24.8 fixed-point numbers, so a PDF picture stays within this many
// units on either side.
constexpr double kVectorSideLimit = 8'000'000;
// cairo's image surfaces take at most this many pixels a side; the pixel count is bounded too (4 bytes
// each) so that a wide and tall graph cannot ask for more memory than a machine has.
constexpr double kImageSideLimit = 32767;
constexpr double kImagePixelLimit = double(1u << 28);

cairo_status_t writeTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<Utf8Writer*>(closure)->put(std::string_view(reinterpret_cast<const char*>(data), length));
    return CAIRO_STATUS_SUCCESS;
}

std::string scaleText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", s);
    return buf;
}

// The largest scale not above `wanted` at which a picture of size `size` keeps within the limits.
double fittingScale(double wanted, PictureSize size, double sideLimit, double areaLimit) {
    double s = wanted;
    s = std::min(s, sideLimit / size.width);
    s = std::min(s, sideLimit / size.height);
    if (areaLimit > 0) s = std::min(s, std::sqrt(areaLimit / (size.width * size.height)));
    return s;
}

void paintBackground(cairo_t* cr, const std::string& background) {
    Rgb c;
    if (background == "transparent" || !parseColour(background.c_str(), c)) return;
    cairo_save(cr);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Draws the scene on the surface at the scale, then finishes the surface; cairo's reason when it failed.
cairo_status_t draw(cairo_surface_t* surface, const Scene& scene, CardFont& font, double scale,
                    const std::string& background, BodyShape shape, HugePageHeap* heap = nullptr) {
    cairo_t* cr = cairo_create(surface);
    paintBackground(cr, background);
    cairo_scale(cr, scale, scale);
    drawScene(cr, scene, font, shape, heap);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    return status;
}

}  // namespace

int renderVerb(InputText& input, Session& session) {
    const RenderOptions& options = session.options.render;
    DiagnosticLog log;
    const std::unique_ptr<Scene> scene = buildScene(contentText(input.view()), session.options.enhanced, log);
    input.release();
    session.log(log);
    const std::string inputName = session.source().empty() ? "standard input " : "";
    if (scene->cardCount() == 0) {
        session.diagnostic(LogLevel::Error, inputName + "gives no cards to draw");
        return 1;
    }
    CardFont font;
    if (!font.ok()) {
        session.diagnostic(LogLevel::Error, "no font face for the card texts: fontconfig found none");
        return 1;
    }

    const PictureSize size = pictureSize(*scene);
    Utf8Writer& out = session.output();
    if (options.format == PictureFormat::Svg) {
        // Text, not cairo: no coordinate range to keep within, so always at scale 1.
        writeSvg(*scene, font, size, options.background, out);
        return 0;
    }
    const bool image = options.format == PictureFormat::Png;
    const double wanted = image ? options.scale : 1;
    double scale = image ? fittingScale(wanted, size, kImageSideLimit, kImagePixelLimit)
                         : fittingScale(wanted, size, kVectorSideLimit, 0);
    // A PDF picture is made smaller by a power of two: its half-unit coordinates then stay exact in
    // cairo's fixed point and print with few digits, which makes a large PDF quicker to write and
    // to compress. The page size of so large a picture means nothing to a reader anyway.
    if (!image && scale < wanted) scale = std::exp2(std::floor(std::log2(scale)));
    if (scale < wanted) {
        session.diagnostic(LogLevel::Warn, "picture scaled to " + scaleText(scale) + " to fit " +
                                               (image ? "the PNG size limit of 32767 pixels a side"
                                                      : "cairo's coordinate range of 8000000 units"));
    }
    // Clamped too, so that a rounding error in the scale cannot push a side past the limit.
    const double sideLimit = image ? kImageSideLimit : kVectorSideLimit;
    const double width = std::clamp(std::ceil(size.width * scale), 1.0, sideLimit);
    const double height = std::clamp(std::ceil(size.height * scale), 1.0, sideLimit);

    cairo_status_t status;
    if (image) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
        status = draw(surface, *scene, font, scale, options.background, BodyShape::Arcs);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface, writeTo, &out);
        cairo_surface_destroy(surface);
    } else {
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(writeTo, &out, width, height);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "lumatrove-convert");
        HugePageHeap heap;
        status = draw(surface, *scene, font, scale, options.background, BodyShape::Glyphs, &heap);
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        session.diagnostic(LogLevel::Error, std::string("cannot draw the picture: ") + cairo_status_to_string(status));
        return 1;
    }
    return 0;
}

}  // namespace lumatrove::cli
