// Everything the host needs, fixed at build time in one read-only record: no configuration file,
// command-line option or environment variable of the program's own.
#pragma once

#include <array>
#include <string_view>

#include "host/asset_table.h"

namespace lumatrove {

// The application id: it names the per-user configuration and data folders.
inline constexpr std::string_view kApplicationId = "com.orvanta.lumatrove";

struct Identity {
    std::string_view productName;
    std::string_view identifier;  // kApplicationId
};

struct WindowSettings {
    std::string_view label;
    std::string_view title;
    int innerWidth;   // logical pixels
    int innerHeight;  // logical pixels
    bool resizable;
    bool decorations;
    bool visible;
    bool focused;
    bool maximized;   // when created; saved geometry may change it
    bool fullscreen;  // when created; saved geometry may change it
    bool fileDropByHost;  // dropped files are taken by the host, never by the page
    bool zoomHotkeys;     // page zoom by keyboard and Ctrl + wheel
    bool developerTools;
};

// What the host starts beside the window and its page.
enum class HostService { WindowGeometryMemory, LinkOpener };

struct HostConfig {
    Identity identity;
    WindowSettings window;
    const AssetTable* assets;
    std::array<HostService, 2> services;  // set up in this order, and told of the new window in it

    // The web view's local origin: a custom scheme answered from the asset table.
    std::string_view originScheme;
    std::string_view originUrl;
};

const HostConfig& hostConfig();

}  // namespace lumatrove
