// Shared pieces of lumatrove-convert: the options, the verb table entry and what a verb writes to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/utf8_writer.h"
#include "input.h"
#include "render_options.h"

namespace lumatrove::cli {

struct StreamDocument;

enum class OutputFormat { Json, Yaml };

struct Options {
    OutputFormat to = OutputFormat::Json;
    bool compact = false;
    int indent = 2;
    bool quiet = false;
    bool enhanced = false;
    bool tabs = false;       // indent JSON by one tab per level
    bool sortKeys = false;
    bool raw = false;        // a string value printed as its text, without quotes
    bool colour = false;     // JSON in terminal colours (decided once the output is known)
    bool documents = false;  // the input is a sequence of documents
    bool inPlace = false;    // each input file is replaced by its output
    std::string outputFile;  // empty: standard output
    RenderOptions render;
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
    // The input file's name; empty for standard input.
    std::string_view source() const noexcept { return source_; }

    // "info: ", "warn: " or "error: " lines on standard error; info lines only without --quiet.
    void diagnostic(LogLevel level, std::string_view text) const;
    void log(const DiagnosticLog& log) const;

    // With --documents: the document the diagnostics are about (by the line it starts on), and the
    // shift of the positions in its readers' messages; nullptr between documents.
    void setDocument(const StreamDocument* document) { document_ = document; }

    // Warns, once per kind and input, where printing the value loses something (a number beyond
    // 2^53 kept as the nearest double, NaN or an infinity written as null, -0 as 0), naming the
    // first place. Nothing with --quiet.
    void reportLosses(const Value& value);

    // Starts this input's output (after a "---" line between YAML documents, when an earlier input
    // printed something) and gives the writer. Every output ends with a line feed.
    Utf8Writer& output();
    // Hands what is buffered to the output now.
    void flushOutput() { out_.flush(); }

private:
    Utf8Writer& out_;
    std::string_view source_;
    bool& outputWritten_;
    bool yamlDocuments_;
    bool lastInput_;
    const StreamDocument* document_ = nullptr;
    unsigned lossesReported_ = 0;
};

// What a verb does with the options.
enum VerbTraits : unsigned {
    kPrintsValue = 1,    // --to, --compact, --indent apply
    kTakesEnhanced = 2,  // --enhanced applies
    kDrawsPicture = 4,   // one input; --format, --scale, --background apply
    kReadsDocuments = 8, // --documents applies (read json and read yaml)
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
// --documents: reads the input `file` as JSON values (or YAML documents) one after another and
// prints each as it is read; exit 1 when any document or the input failed.
int printDocuments(const std::string& file, bool yaml, Session& session);

// Prints a text, ending it with a line feed unless it is empty or ends with one.
void putText(Session& session, std::u16string_view text);
// Prints a formatter's text (exit 0), or its error (exit 1).
int printText(const TextResult& result, Session& session);

}  // namespace lumatrove::cli
