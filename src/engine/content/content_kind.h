// The kind tag of a text and the three cheap shape tests (the YAML test reads the whole text and
// lives with the YAML reader).
#pragma once

#include <string_view>

namespace lumatrove {

enum class ContentKind { Json, Xml, Yaml, Query, Unknown };

// "json", "xml", "yaml", "query", "unknown".
const char* contentKindName(ContentKind kind);

// Trimmed text starts with "{" and ends with "}", or starts with "[" and ends with "]".
bool isJsonText(std::u16string_view text);

// Trimmed text starts with "<" and ends with ">".
bool isXmlText(std::u16string_view text);

// Somewhere a "?" is followed by one or more characters other than "&" and "=", then "=".
bool isQueryText(std::u16string_view text);

// The kind of a text: the first of JSON, XML, YAML and query whose test holds, else Unknown. The
// YAML test is the caller's `isYaml()`, asked only when JSON and XML do not hold: it reads the
// whole text, and a caller may keep that reading.
template <typename IsYaml>
ContentKind kindOf(std::u16string_view text, IsYaml&& isYaml) {
    if (isJsonText(text)) return ContentKind::Json;
    if (isXmlText(text)) return ContentKind::Xml;
    if (isYaml()) return ContentKind::Yaml;
    if (isQueryText(text)) return ContentKind::Query;
    return ContentKind::Unknown;
}

}  // namespace lumatrove
