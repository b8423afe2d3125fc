#include "content_verbs.h"

#include <utility>

#include "engine/content/content_kind.h"
#include "engine/content/content_parser.h"
#include "engine/content/nested_decoder.h"
#include "engine/content/paste_formatter.h"
#include "engine/core/text_helpers.h"
#include "engine/yaml/yaml_reader.h"

namespace lumatrove::cli {

// A file's final line end would make any one-line text a YAML scalar, so the kind is decided without
// it; a YAML text is then read with it, since a block scalar that ends the text keeps it as content.
std::u16string_view contentText(std::u16string_view text) {
    const std::u16string_view trimmed = withoutFinalLineEnd(text);
    if (trimmed.size() == text.size() || isJsonText(trimmed) || isXmlText(trimmed)) return trimmed;
    // Without "|" or ">" there is no block scalar, and the YAML value is the same either way.
    if (trimmed.find_first_of(u"|>") == std::u16string_view::npos) return trimmed;
    return isYamlText(trimmed, readYaml(trimmed)) ? text : trimmed;
}

int readYamlVerb(InputText& input, Session& session) {
    DiagnosticLog log;
    ParseResult result = parseYaml(input.view(), log);
    input.release();
    session.log(log);
    return printReading(result, session);
}

int parseVerb(InputText& input, Session& session) {
    DiagnosticLog log;
    const std::u16string_view text = input.view();
    // One reading of the whole text settles it when that is JSON, XML or a YAML collection: the final
    // line end changes neither their kind nor anything but a block scalar's last line break.
    ContentParse read = parseContentWithKind(text, log);
    const bool settled = read.type == ContentKind::Json || read.type == ContentKind::Xml ||
                         (read.type == ContentKind::Yaml && (read.value.root().isArray() || read.value.root().isObject()));
    if (!settled && withoutFinalLineEnd(text).size() != text.size()) {
        log.clear();
        read = parseContentWithKind(contentText(text), log);
    }
    Document value = std::move(read.value);
    input.release();
    if (session.options.enhanced && (value.root().isArray() || value.root().isObject())) value = decodeNested(std::move(value), true, log);
    session.log(log);
    return printValue(value, session);
}

int formatVerb(InputText& input, Session& session) {
    DiagnosticLog log;
    const std::u16string_view text = input.view();
    PasteFormat result = formatPaste(withoutFinalLineEnd(text), session.options.enhanced, log);
    session.log(log);
    // YAML, query and unknown texts are given back as they are: then as the input had them.
    const bool passedThrough = result.type != ContentKind::Json && result.type != ContentKind::Xml;
    putText(session, passedThrough ? text : std::u16string_view(result.formatted));
    return 0;
}

int kindVerb(InputText& input, Session& session) {
    DiagnosticLog log;
    PasteFormat result = formatPaste(withoutFinalLineEnd(input.view()), session.options.enhanced, log);
    session.log(log);
    Utf8Writer& out = session.output();
    out.put(contentKindName(result.type));
    out.put('\n');
    return 0;
}

}  // namespace lumatrove::cli
