#include "content_verbs.h"

#include <utility>

#include "convert/content_kind.h"
#include "convert/content_parser.h"
#include "convert/nested_decoder.h"
#include "convert/paste_formatter.h"
#include "convert/text_helpers.h"
#include "convert/yaml_reader.h"

namespace lumatrove::cli {

int readYamlVerb(std::u16string input, Session& session) {
    DiagnosticLog log;
    ParseResult result = parseYaml(input, log);
    std::u16string().swap(input);
    session.log(log);
    return printReading(result, session);
}

int parseVerb(std::u16string input, Session& session) {
    DiagnosticLog log;
    Value value = parseContent(input, log);
    std::u16string().swap(input);
    if (session.options.enhanced && (value.isArray() || value.isObject())) value = decodeNested(std::move(value), true, log);
    session.log(log);
    return printValue(value, session);
}

int formatVerb(std::u16string input, Session& session) {
    DiagnosticLog log;
    PasteFormat result = formatPaste(input, session.options.enhanced, log);
    session.log(log);
    session.output().putUtf16(result.formatted);
    return 0;
}

int kindVerb(std::u16string input, Session& session) {
    DiagnosticLog log;
    PasteFormat result = formatPaste(input, session.options.enhanced, log);
    session.log(log);
    session.output().put(contentKindName(result.type));
    return 0;
}

}  // namespace lumatrove::cli
