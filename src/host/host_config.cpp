/*
 * Fills the single record of identity, window, asset, service and origin settings that the host
 * starts from.
 */
#include "host/host_config.h"

namespace lumatrove {

const HostConfig& hostConfig() {
    // Initialized once, on the first call, even with concurrent callers. The outer values carry no
    // names, so they must stay in HostConfig's member order.
    static const HostConfig config{
        Identity{"Lumatrove", kApplicationId},
        WindowSettings{
            .label = "main",
            .title = "Lumatrove",
            .innerWidth = 800,
            .innerHeight = 600,
            .resizable = true,
            .decorations = true,
            .visible = true,
            .focused = true,
            .maximized = false,
            .fullscreen = false,
            .fileDropByHost = true,
            .zoomHotkeys = false,
#ifdef NDEBUG
            .developerTools = false,
#else
            .developerTools = true,
#endif
        },
        &compiledAssetTable(),
        {HostService::WindowGeometryMemory, HostService::LinkOpener},
        "lumatrove",
        "lumatrove://app",
    };
    return config;
}

}  // namespace lumatrove
