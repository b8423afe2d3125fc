// One rebuild: the text read with parseContent, then laid out as cards.
#pragma once

#include <memory>
#include <string_view>

#include "engine/content/content_parser.h"
#include "engine/layout/scene_layout.h"

namespace lumatrove {

std::unique_ptr<Scene> buildScene(std::u16string_view text, bool decodeNestedStrings, DiagnosticLog& log,
                                  bool joinLogRuns = false);

// The same from a reading already made of the text (what parseContentWithKind gives, and logs
// nothing more).
std::unique_ptr<Scene> buildScene(ContentParse parsed, bool decodeNestedStrings, DiagnosticLog& log,
                                  bool joinLogRuns = false);

}  // namespace lumatrove
