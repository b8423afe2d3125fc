// The scene as JSON text for the command-line tool: an array of nodes in scene order, one node a
// line; a card is {"path","x","y","root","rows":[[name, value, type], ...]}, a connector
// {"from":[x, y],"to":[x, y]}.
#pragma once

#include <string>

#include "engine/layout/scene_layout.h"

namespace lumatrove {

std::string sceneJson(const Scene& scene);

}  // namespace lumatrove
