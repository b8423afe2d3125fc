// Shared pieces of lumatrove-convert: the verb table entry and the standard stream helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/result.h"

namespace lumatrove::cli {

// A verb is one or two words ("read json", "format-xml"). `run` gets the decoded standard input
// and returns the exit code.
struct Verb {
    std::vector<std::string_view> words;
    const char* summary;
    int (*run)(std::u16string_view input);
};

const std::vector<Verb>& verbs();

// Writes text as UTF-8 on standard output, adding nothing.
void writeOut(std::u16string_view text);
// Writes "error: ..." (and similar) lines on standard error.
void writeDiagnostic(LogLevel level, std::string_view text);
void writeLog(const DiagnosticLog& log);

// Prints writeJson of a successful reading (exit 0), or its error (exit 1).
int printReading(const ParseResult& result);
// Prints a formatter's text (exit 0), or its error (exit 1).
int printText(const TextResult& result);

}  // namespace lumatrove::cli
