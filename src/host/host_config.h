// Everything the host needs, fixed at build time in one read-only record: no configuration file,
// command-line option or environment variable of the program's own.
#pragma once

#include <array>
#include <string_view>

#include "host/asset_table.h"

namespace lumatrove {

struct Identity {
    std::string_view productName;
    std::string_view version;
    std::string_view identifier;  // names the per-user configuration and data folders
    std::string_view company;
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
    bool maximized;
    bool fullscreen;
    bool fileDropByHost;  // dropped files are taken by the host, never by the page
    bool zoomHotkeys;     // page zoom by keyboard and Ctrl + wheel
    bool developerTools;
};

enum class HostService { WindowGeometryMemory, LinkOpener };

struct HostConfig {
    Identity identity;
    WindowSettings window;
    const AssetTable* assets;
    std::array<HostService, 2> services;  // in registration order

    // The web view's local origin: a custom scheme answered from the asset table.
    std::string_view originScheme;
    std::string_view originUrl;
};

const HostConfig& hostConfig();

}  // namespace lumatrove
