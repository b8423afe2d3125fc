// The options of the render verb: the picture's format, its scale and its background.
#pragma once

#include <string>
#include <string_view>

namespace lumatrove::cli {

enum class PictureFormat { FromName, Svg, Png, Pdf };

struct RenderOptions {
    PictureFormat format = PictureFormat::FromName;  // FromName: the -o file's extension, SVG on standard output
    double scale = 1;
    bool scaleGiven = false;
    std::string background = "#ffffff";  // "#rgb", "#rrggbb" or "transparent"
    bool given = false;                  // any of them was on the command line
};

// True for --format, --scale and --background.
bool isRenderOption(std::string_view name);
// Takes one of them with its value; false, with the reason in `error`, for a bad value.
bool setRenderOption(RenderOptions& options, std::string_view name, std::string_view value, std::string& error);
// Settles the format once every option is read: from the output file's extension when not given.
// False, with the reason, when it cannot be told or an option does not apply to it.
bool settleRenderOptions(RenderOptions& options, const std::string& outputFile, std::string& error);

}  // namespace lumatrove::cli
