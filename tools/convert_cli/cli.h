// Shared pieces of lumatrove-convert: the options, the verb table entry and what a verb writes to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/utf8_writer.h"
#include "input.h"

namespace lumatrove::cli {

enum class OutputFormat { Json, Yaml };

struct Options {
    OutputFormat to = OutputFormat::Json;
    bool compact = false;
    int indent = 2;
    bool quiet = false;
    bool enhanced = false;
    std::string outputFile;  // empty: standard output
};

// One input's run of a verb: its diagnostics (named after the input file, if any) and its output.
class Session {
public:
    Session(const Options& options, Utf8Writer& out, std::string_view source, bool& outputWritten, bool yamlDocuments,
            bool lastInput)
        : options(options),
          out_(out),
          source_(source),
          outputWritten_(outputWritten),
          yamlDocuments_(yamlDocuments),
          lastInput_(lastInput) {}

    const Options& options;

    // "info: ", "warn: " or "error: " lines on standard error; info lines only without --quiet.
    void diagnostic(LogLevel level, std::string_view text) const;
    void log(const DiagnosticLog& log) const;

    // Starts this input's output (after a "---" line between YAML documents, when an earlier input
    // printed something) and gives the writer. Every output ends with a line feed.
    Utf8Writer& output();

private:
    Utf8Writer& out_;
    std::string_view source_;
    bool& outputWritten_;
    bool yamlDocuments_;
    bool lastInput_;
};

// What a verb does with the options.
enum VerbTraits : unsigned {
    kPrintsValue = 1,    // --to, --compact, --indent apply
    kTakesEnhanced = 2,  // --enhanced applies
};

// A verb is one or two words ("read json", "format-xml"). `run` gets the decoded input, to release
// as soon as it is read, and returns the exit code.
struct Verb {
    std::vector<std::string_view> words;
    const char* summary;
    const char* example;
    const char* exampleResult;  // what the example prints
    unsigned traits;
    int (*run)(InputText& input, Session& session);
};

const std::vector<Verb>& verbs();
// The verb a name other than its own stands for ("format-paste" for "format"), or nothing.
std::string_view verbAlias(std::string_view word);

// Prints the value as JSON or YAML as the options say (exit 0), or why YAML could not hold it (exit 1).
int printValue(const Value& value, Session& session);
// Prints a successful reading's value (then exit 0), or its error (exit 1).
int printReading(const ParseResult& result, Session& session);
// Prints a text, ending it with a line feed unless it is empty or ends with one.
void putText(Session& session, std::u16string_view text);
// Prints a formatter's text (exit 0), or its error (exit 1).
int printText(const TextResult& result, Session& session);

}  // namespace lumatrove::cli
