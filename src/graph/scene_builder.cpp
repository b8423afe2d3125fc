#include "graph/scene_builder.h"

#if __has_include("convert/content_parser.h")
#include "convert/content_parser.h"
#else
// Until the content reader lands: JSON only, the text itself otherwise.
#include "convert/json_reader.h"
namespace lumatrove {
static Value parseContent(std::u16string_view text, DiagnosticLog& log) {
    ParseResult r = parseJson(text);
    if (r.ok) return std::move(r.value);
    log.push_back(LogLine{LogLevel::Warn, "JSON\xE8\xA7\xA3\xE6\x9E\x90\xE5\xA4\xB1\xE8\xB4\xA5" + r.error});
    return Value::string(std::u16string(text));
}
}  // namespace lumatrove
#endif

namespace lumatrove {

static Value readContent(std::u16string_view text, DiagnosticLog& log) { return parseContent(text, log); }

std::unique_ptr<Scene> buildScene(std::u16string_view text, bool enhanced, DiagnosticLog& log, bool joinLogRuns) {
    auto scene = std::make_unique<Scene>();
    Value root;
    if (joinLogRuns) {
        DiagnosticLog lines;
        root = parseContent(text, lines);
        for (LogLine& line : lines) {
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
    layoutScene(*scene, std::move(root), enhanced, readContent, log, joinLogRuns);
    return scene;
}

}  // namespace lumatrove
