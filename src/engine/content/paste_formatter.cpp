#include "engine/content/paste_formatter.h"

#include <utility>

#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "engine/content/nested_decoder.h"
#include "engine/xml/xml_formatter.h"
#include "engine/yaml/yaml_reader.h"

namespace lumatrove {

namespace {

PasteFormat keepJson(std::u16string_view text, const std::string& error, DiagnosticLog& log) {
    log.push_back(LogLine{LogLevel::Warn, "JSON解析失败，保持原样: " + error});
    return PasteFormat{std::u16string(text), ContentKind::Unknown};
}

}  // namespace

PasteFormat formatPaste(std::u16string_view text, bool decodeNestedStrings, DiagnosticLog& log) {
    const ContentKind kind = kindOf(text, [&] { return isYamlText(text, log); });
    if (kind == ContentKind::Json) {
        ParseResult read = parseJson(text);
        if (!read.ok) return keepJson(text, read.error, log);
        const Document decoded = decodeNested(std::move(read.value), decodeNestedStrings, log);
        return PasteFormat{writeJson(decoded), kind};
    }
    if (kind == ContentKind::Xml) {
        TextResult formatted = formatXml(text);
        if (!formatted.ok) {
            log.push_back(LogLine{LogLevel::Warn, formatted.error});
            return PasteFormat{std::u16string(text), ContentKind::Unknown};
        }
        return PasteFormat{std::move(formatted.text), kind};
    }
    // YAML, query and plain text are kept as they are.
    return PasteFormat{std::u16string(text), kind};
}

}  // namespace lumatrove
