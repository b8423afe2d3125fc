#include "engine/layout/scene_builder.h"

#include "engine/content/content_parser.h"

namespace lumatrove {

static Document readContent(std::u16string_view text, DiagnosticLog& log) { return parseContent(text, log); }

std::unique_ptr<Scene> buildScene(std::u16string_view text, bool decodeNestedStrings, DiagnosticLog& log, bool joinLogRuns) {
    auto scene = std::make_unique<Scene>();
    ContentParse parsed;
    if (joinLogRuns) {
        DiagnosticLog lines;
        parsed = parseContentWithKind(text, lines);
        for (LogLine& line : lines) {
            if (!log.empty() && log.back().level == line.level) {
                log.back().text += '\n';
                log.back().text += line.text;
            } else {
                log.push_back(std::move(line));
            }
        }
    } else {
        parsed = parseContentWithKind(text, log);
    }
    scene->kind = parsed.type;
    layoutScene(*scene, std::move(parsed.value), decodeNestedStrings, readContent, log, joinLogRuns);
    return scene;
}

}  // namespace lumatrove
