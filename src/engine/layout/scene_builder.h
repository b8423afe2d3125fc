// One rebuild: the text read with parseContent, then laid out as cards.
#pragma once

#include <memory>
#include <string_view>

#include "engine/layout/scene_layout.h"

namespace lumatrove {

std::unique_ptr<Scene> buildScene(std::u16string_view text, bool decodeNestedStrings, DiagnosticLog& log,
                                  bool joinLogRuns = false);

}  // namespace lumatrove
