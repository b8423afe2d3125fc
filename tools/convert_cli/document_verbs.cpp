// --documents: the input's documents read and printed one at a time.
#include <cstdio>
#include <string>

#include "cli.h"
#include "engine/json/json_reader.h"
#include "engine/yaml/yaml_reader.h"
#include "document_stream.h"

namespace lumatrove::cli {

// Returns 0 when every document was read and printed, 1 otherwise. A document that fails to parse
// or print is only noted in the status and the loop goes on, while a failed read ends it;
// documents already printed stay printed.
int printDocuments(const std::string& file, bool yaml, Session& session) {
    StreamInput input;
    std::string error;
    auto failedInput = [&]() {
        std::fprintf(stderr, "error: %s: %s\n", file == "-" ? "standard input" : file.c_str(), error.c_str());
        return 1;
    };
    if (!input.open(file, error)) return failedInput();
    const std::unique_ptr<DocumentSplitter> splitter = yaml ? makeYamlSplitter() : makeJsonSplitter();
    std::u16string text;
    int status = 0;
    bool reported = false;
    for (;;) {
        if (!input.readMore(text, error)) {
            status = failedInput();
            break;
        }
        const InputNotes& notes = input.notes();
        // The notes stay set across reads, so the flag keeps this warning to one per input.
        if (notes.byteOrderMarkSkipped && !reported) session.diagnostic(LogLevel::Warn, "skipped a UTF-8 byte-order mark");
        reported = reported || notes.byteOrderMarkSkipped;
        StreamDocument document;
        while (splitter->next(text, input.atEnd(), document)) {
            const std::u16string_view part = std::u16string_view(text).substr(document.begin, document.end - document.begin);
            DiagnosticLog log;
            ParseResult result = yaml ? parseYaml(part, log) : parseJson(part);
            // The session is handed a pointer to a local that the next search overwrites, hence
            // the reset to null at the end of each pass.
            session.setDocument(&document);
            for (LogLine& line : log) line.text = inputPositions(line.text, document);
            session.log(log);
            if (!result.ok) {
                session.diagnostic(LogLevel::Error, inputPositions(result.error, document));
                status = 1;
            } else if (printValue(result.value, session) != 0) {
                status = 1;
            }
            session.setDocument(nullptr);
        }
        // Tested only after the splitting, so the last piece is searched once with atEnd true and
        // an unterminated final document still comes out.
        if (input.atEnd()) break;
        if (input.live()) session.flushOutput();
        // The same count goes to erase and to the splitter, or its offsets would no longer match
        // the text: after dropping 40 units, unit 50 is unit 10.
        const std::size_t keep = splitter->keepFrom();
        text.erase(0, keep);
        splitter->dropped(keep);
    }
    if (const std::size_t repaired = input.notes().repaired) {
        session.diagnostic(LogLevel::Warn, std::to_string(repaired) + " invalid UTF-8 sequence" +
                                               (repaired == 1 ? "" : "s") + " replaced with U+FFFD");
    }
    return status;
}

}  // namespace lumatrove::cli
