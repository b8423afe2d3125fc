/*
 * Classifies a text by its outer shape without parsing it, so a text that passes a test here can
 * still be refused by its reader.
 */
#include "engine/content/content_kind.h"

#include "engine/query/query_reader.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {

const char* contentKindName(ContentKind kind) {
    switch (kind) {
        case ContentKind::Json: return "json";
        case ContentKind::Xml: return "xml";
        case ContentKind::Yaml: return "yaml";
        case ContentKind::Query: return "query";
        case ContentKind::Unknown: break;
    }
    return "unknown";
}

bool isJsonText(std::u16string_view text) {
    const std::u16string_view t = trimWhiteSpace(text);
    // Calling front() or back() on an empty view is undefined, so short texts leave first; "{}" is
    // the shortest that can pass.
    if (t.size() < 2) return false;
    return (t.front() == u'{' && t.back() == u'}') || (t.front() == u'[' && t.back() == u']');
}

bool isXmlText(std::u16string_view text) {
    const std::u16string_view t = trimWhiteSpace(text);
    if (t.size() < 2) return false;
    return t.front() == u'<' && t.back() == u'>';
}

bool isQueryText(std::u16string_view text) { return findQueryStart(text) != std::u16string_view::npos; }

}  // namespace lumatrove
