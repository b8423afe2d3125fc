/*
 * Checks the render verb's options in two stages, gathering them in one RenderOptions.
 * setRenderOption judges each value by itself, so the options may come in any order, and a
 * repeated one overwrites the earlier value. settleRenderOptions has to run after the last of
 * them, since the format may depend on the output file's name and the scale is accepted for PNG
 * alone.
 */
#include "render_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace lumatrove::cli {

namespace {

bool isColour(std::string_view v) {
    if ((v.size() != 4 && v.size() != 7) || v[0] != '#') return false;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(v[i]))) return false;
    }
    return true;
}

// Ignores case, and leaves format as it was when the name is unknown.
bool formatNamed(std::string_view name, PictureFormat& format) {
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "svg") {
        format = PictureFormat::Svg;
    } else if (lower == "png") {
        format = PictureFormat::Png;
    } else if (lower == "pdf") {
        format = PictureFormat::Pdf;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool isRenderOption(std::string_view name) { return name == "--format" || name == "--scale" || name == "--background"; }

bool setRenderOption(RenderOptions& options, std::string_view name, std::string_view value, std::string& error) {
    options.given = true;
    if (name == "--format") {
        if (!formatNamed(value, options.format)) {
            error = "--format takes svg, png or pdf, not " + std::string(value);
            return false;
        }
        return true;
    }
    if (name == "--scale") {
        const std::string text(value);
        char* end = nullptr;
        const double s = text.empty() ? NAN : std::strtod(text.c_str(), &end);
        // Empty text leaves end null, "2x" leaves it at the x, and NaN fails s > 0, so each is
        // refused.
        if (!end || *end != '\0' || !(s > 0 && s <= 64)) {
            error = "--scale takes a number above 0 and up to 64, not " + text;
            return false;
        }
        options.scale = s;
        options.scaleGiven = true;
        return true;
    }
    // Any name but the two above is taken as --background, so callers must check isRenderOption
    // first.
    if (value != "transparent" && !isColour(value)) {
        error = "--background takes transparent, #rgb or #rrggbb, not " + std::string(value);
        return false;
    }
    options.background = value;
    return true;
}

bool settleRenderOptions(RenderOptions& options, const std::string& outputFile, std::string& error) {
    if (options.format == PictureFormat::FromName) {
        if (outputFile.empty()) {
            options.format = PictureFormat::Svg;
        } else {
            const std::size_t slash = outputFile.rfind('/');
            const std::size_t dot = outputFile.rfind('.');
            // A dot before the last slash belongs to a directory: "out.d/picture" has dot 3 and
            // slash 5, hence no extension.
            if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
                !formatNamed(std::string_view(outputFile).substr(dot + 1), options.format)) {
                error = "cannot tell the picture format from " + outputFile + "; give --format svg, png or pdf";
                return false;
            }
        }
    }
    // Tested once the format is known, so a format taken from "a.svg" counts too; scaleGiven makes
    // even --scale 1 an error there.
    if (options.scaleGiven && options.format != PictureFormat::Png) {
        error = "--scale applies to PNG pictures";
        return false;
    }
    return true;
}

}  // namespace lumatrove::cli
