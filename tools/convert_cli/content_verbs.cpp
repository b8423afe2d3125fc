#include "content_verbs.h"

#include <utility>

#include "cli.h"
#include "convert/content_kind.h"
#include "convert/content_parser.h"
#include "convert/json_writer.h"
#include "convert/nested_decoder.h"
#include "convert/paste_formatter.h"
#include "convert/text_helpers.h"
#include "convert/yaml_reader.h"

namespace lumatrove::cli {

int readYamlVerb(std::u16string_view input) {
    DiagnosticLog log;
    ParseResult result = parseYaml(input, log);
    writeLog(log);
    return printReading(result);
}

int parseVerb(std::u16string_view input, bool decodeNestedStrings) {
    DiagnosticLog log;
    Document value = parseContent(input, log);
    if (decodeNestedStrings) value = decodeNested(std::move(value), true, log);
    writeLog(log);
    writeOut(writeJson(value));
    return 0;
}

int formatVerb(std::u16string_view input, bool decodeNestedStrings) {
    DiagnosticLog log;
    PasteFormat result = formatPaste(input, decodeNestedStrings, log);
    writeLog(log);
    writeOut(result.formatted);
    return 0;
}

int kindVerb(std::u16string_view input, bool decodeNestedStrings) {
    DiagnosticLog log;
    PasteFormat result = formatPaste(input, decodeNestedStrings, log);
    writeLog(log);
    writeOut(fromUtf8(contentKindName(result.type)));
    return 0;
}

}  // namespace lumatrove::cli
