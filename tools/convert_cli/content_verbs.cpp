#include "content_verbs.h"

#include <utility>

#include "engine/content/content_kind.h"
#include "engine/content/content_parser.h"
#include "engine/content/nested_decoder.h"
#include "engine/content/paste_formatter.h"
#include "engine/core/text_helpers.h"
#include "engine/yaml/yaml_reader.h"

namespace lumatrove::cli {

int readYamlVerb(InputText& input, Session& session) {
    DiagnosticLog log;
    ParseResult result = parseYaml(input.view(), log);
    input.release();
    session.log(log);
    return printReading(result, session);
}

int parseVerb(InputText& input, Session& session) {
    DiagnosticLog log;
    Document value = parseContent(input.view(), log);
    input.release();
    if (session.options.enhanced && (value.isArray() || value.isObject())) value = decodeNested(std::move(value), true, log);
    session.log(log);
    return printValue(value, session);
}

int formatVerb(InputText& input, Session& session) {
    DiagnosticLog log;
    PasteFormat result = formatPaste(input.view(), session.options.enhanced, log);
    session.log(log);
    session.output().putUtf16(result.formatted);
    return 0;
}

int kindVerb(InputText& input, Session& session) {
    DiagnosticLog log;
    PasteFormat result = formatPaste(input.view(), session.options.enhanced, log);
    session.log(log);
    session.output().put(contentKindName(result.type));
    return 0;
}

}  // namespace lumatrove::cli
