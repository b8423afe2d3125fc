// Diagnostics in one place: where a message points into its text (" at line N, column M", the ending
// of every reader's errors and warnings) and how log lines of one level join into one run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace lumatrove {

// A place in a text, counted from 1: its line, and its column in UTF-16 code units.
struct LineColumn {
    std::size_t line = 1;
    std::size_t column = 1;
};

// The place of the unit at `offset` (the end of the text when past it); lines end at LF.
LineColumn lineColumnOf(std::u16string_view text, std::size_t offset) noexcept;

// " at line N, column M".
std::string atLineColumn(LineColumn place);

// Adds a line to the log. With joinRuns, a line of the same level as the log's last line joins it
// after a line feed, so a run of such lines reaches the page's console as one entry.
void addLogLine(DiagnosticLog& log, LogLevel level, std::string text, bool joinRuns);

// The text a new line of this level is written into, opened as addLogLine opens it.
std::string& openLogLine(DiagnosticLog& log, LogLevel level, bool joinRuns);

// Adds every line of `lines`, in order, as addLogLine does.
void addLogLines(DiagnosticLog& log, DiagnosticLog&& lines, bool joinRuns);

}  // namespace lumatrove
