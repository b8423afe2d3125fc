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

}  // namespace lumatrove
