/*
 * Lets the shape tests choose one reader and wraps its outcome as a document with a kind. A failed
 * reading becomes a warning plus a document holding the whole text as one string; no second reader
 * is tried. YAML differs from the others: its reading happens inside the kind test and is kept for
 * the switch, so the text is not read twice.
 */
#include "engine/content/content_parser.h"

#include <string>
#include <utility>

#include "engine/json/json_reader.h"
#include "engine/query/query_reader.h"
#include "engine/xml/xml_reader.h"
#include "engine/yaml/yaml_reader.h"

namespace lumatrove {

namespace {

// The text itself, as a document of its own.
Document textDocument(std::u16string_view text) {
    Document doc;
    doc.setRoot(doc.string(text));
    return doc;
}

void warn(DiagnosticLog& log, const char* label, const std::string& error) {
    log.push_back(LogLine{LogLevel::Warn, std::string(label) + " " + error});
}

ContentParse fromReading(ParseResult result, ContentKind kind, std::u16string_view text, DiagnosticLog& log,
                         const char* label) {
    // The kind drops to Unknown together with the value, so a result tagged Json or Xml holds a
    // tree its reader really produced.
    if (!result.ok) {
        warn(log, label, result.error);
        return ContentParse{textDocument(text), ContentKind::Unknown};
    }
    return ContentParse{std::move(result.value), kind};
}

}  // namespace

ContentParse parseContentWithKind(std::u16string_view text, DiagnosticLog& log) {
    // The YAML test and the YAML value come from one reading, whose warnings are logged whichever
    // way the test goes.
    YamlReading yaml;
    // The callback runs at most once, and not at all for text shaped like JSON or XML; `yaml` then
    // stays default and the switch does not look at it.
    const ContentKind kind = kindOf(text, [&] {
        yaml = readYaml(text);
        const bool isYaml = isYamlText(text, yaml);
        if (isYaml) log.push_back(LogLine{LogLevel::Info, "yaml"});
        // Only the warnings are moved out here; the value and the error must stay in `yaml` for
        // the switch below.
        for (std::string& w : yaml.warnings) log.push_back(LogLine{LogLevel::Warn, std::move(w)});
        return isYaml;
    });
    switch (kind) {
        case ContentKind::Json: return fromReading(parseJson(text), kind, text, log, "JSON解析失败");
        case ContentKind::Xml: return fromReading(parseXml(text), kind, text, log, "XML解析失败");
        case ContentKind::Yaml:
            // Being taken for YAML does not mean the reading succeeded, so `ok` is checked before
            // the value is moved out.
            if (!yaml.ok) {
                warn(log, "YAML解析失败", yaml.error);
                return ContentParse{textDocument(text), ContentKind::Unknown};
            }
            return ContentParse{std::move(yaml.value), kind};
        case ContentKind::Query:
            log.push_back(LogLine{LogLevel::Info, "query"});
            return fromReading(parseQuery(text), kind, text, log, "QUERY解析失败");
        case ContentKind::Unknown: break;
    }
    return ContentParse{textDocument(text), ContentKind::Unknown};
}

Document parseContent(std::u16string_view text, DiagnosticLog& log) {
    return std::move(parseContentWithKind(text, log).value);
}

}  // namespace lumatrove
