/*
 * Parses the content text into a document and hands it to the layout, which fills a new scene. The
 * same parser is passed along as a callback, so text parsed during layout reports into the same
 * log.
 */
#include "graph/scene_builder.h"

#include "convert/content_parser.h"

namespace lumatrove {

static Document readContent(std::u16string_view text, DiagnosticLog& log) { return parseContent(text, log); }

std::unique_ptr<Scene> buildScene(std::u16string_view text, bool decodeNestedStrings, DiagnosticLog& log, bool joinLogRuns) {
    auto scene = std::make_unique<Scene>();
    Document root;
    if (joinLogRuns) {
        DiagnosticLog lines;
        root = parseContent(text, lines);
        for (LogLine& line : lines) {
            // Levels info, info, error become two entries; the first line can also join the
            // caller's last entry.
            if (!log.empty() && log.back().level == line.level) {
                log.back().text += '\n';
                log.back().text += line.text;
            } else {
                log.push_back(std::move(line));
            }
        }
    } else {
        root = parseContent(text, log);
    }
    layoutScene(*scene, std::move(root), decodeNestedStrings, readContent, log, joinLogRuns);
    return scene;
}

}  // namespace lumatrove
