// Results and diagnostic lines shared by the readers and formatters. Nothing here throws:
// a reader returns either a value or a description of why it failed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "value_tree.h"

namespace lumatrove {

// A reading: ok with the document it read, or failed with a human-readable description (UTF-8).
struct ParseResult {
    bool ok = false;
    Document value;
    std::string error;

    static ParseResult success(Document d) { return ParseResult{true, std::move(d), {}}; }
    static ParseResult failure(std::string message) { return ParseResult{false, Document(), std::move(message)}; }
};

// A formatter's text result: ok with the text, or failed with a description (UTF-8).
struct TextResult {
    bool ok = false;
    std::u16string text;
    std::string error;

    static TextResult success(std::u16string t) { return TextResult{true, std::move(t), {}}; }
    static TextResult failure(std::string message) { return TextResult{false, {}, std::move(message)}; }
};

enum class LogLevel { Info, Warn, Error };

// One diagnostic line (UTF-8). The page writes them to its console in the order produced.
struct LogLine {
    LogLevel level;
    std::string text;
};

using DiagnosticLog = std::vector<LogLine>;

}  // namespace lumatrove
