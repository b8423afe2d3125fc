/*
 * Makes a laid-out scene from a text or from a finished parse; the text overload parses, passes on
 * the parser's log lines and then hands over to the other.
 */
#include "engine/layout/scene_builder.h"

#include "engine/content/content_parser.h"
#include "engine/core/diagnostics.h"

namespace lumatrove {

std::unique_ptr<Scene> buildScene(std::u16string_view text, bool decodeNestedStrings, DiagnosticLog& log, bool joinLogRuns) {
    DiagnosticLog lines;
    ContentParse parsed = parseContentWithKind(text, lines);
    // Done before the layout, which logs trace lines of its own.
    addLogLines(log, std::move(lines), joinLogRuns);
    return buildScene(std::move(parsed), decodeNestedStrings, log, joinLogRuns);
}

std::unique_ptr<Scene> buildScene(ContentParse parsed, bool decodeNestedStrings, DiagnosticLog& log, bool joinLogRuns) {
    auto scene = std::make_unique<Scene>();
    scene->kind = parsed.type;
    layoutScene(*scene, std::move(parsed.value), decodeNestedStrings, log, joinLogRuns);
    return scene;
}

}  // namespace lumatrove
