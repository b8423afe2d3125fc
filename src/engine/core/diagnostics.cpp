/*
 * Converts offsets to line and column by scanning from the start of the text, and appends log
 * lines that may merge into the previous entry. Merging looks only at the last entry, so Warn,
 * Info, Warn stays three entries.
 */
#include "engine/core/diagnostics.h"

namespace lumatrove {

LineColumn lineColumnOf(std::u16string_view text, std::size_t offset) noexcept {
    if (offset > text.size()) offset = text.size();
    LineColumn place;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == u'\n') {
            ++place.line;
            place.column = 1;
        } else {
            ++place.column;
        }
    }
    return place;
}

std::string atLineColumn(LineColumn place) {
    return " at line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

std::string& openLogLine(DiagnosticLog& log, LogLevel level, bool joinRuns) {
    if (joinRuns && !log.empty() && log.back().level == level) {
        log.back().text += '\n';
    } else {
        log.push_back(LogLine{level, std::string()});
    }
    // The reference points into the vector, so finish writing through it before adding another
    // entry.
    return log.back().text;
}

void addLogLine(DiagnosticLog& log, LogLevel level, std::string text, bool joinRuns) {
    if (joinRuns && !log.empty() && log.back().level == level) {
        log.back().text += '\n';
        log.back().text += text;
        return;
    }
    log.push_back(LogLine{level, std::move(text)});
}

void addLogLines(DiagnosticLog& log, DiagnosticLog&& lines, bool joinRuns) {
    for (LogLine& line : lines) addLogLine(log, line.level, std::move(line.text), joinRuns);
    lines.clear();
}

}  // namespace lumatrove
