// Any text to a value tree: the kind tests in the order JSON, XML, YAML, query pick the reader.
// Never fails: when no kind applies, or the chosen reader fails, the value is the text itself.
#pragma once

#include <string_view>

#include "engine/content/content_kind.h"
#include "engine/core/result.h"
#include "engine/core/value_tree.h"

namespace lumatrove {

// The document and the kind of the reader that produced it (Unknown when its value is the text).
struct ContentParse {
    Document value;
    ContentKind type = ContentKind::Unknown;
};

// Log lines: "yaml" / "query" (information) when those readers are chosen, the YAML reader's
// warnings, and "JSON解析失败", "XML解析失败", "YAML解析失败", "QUERY解析失败" (warnings) with the
// reader's error when the chosen reader fails.
ContentParse parseContentWithKind(std::u16string_view text, DiagnosticLog& log);

Document parseContent(std::u16string_view text, DiagnosticLog& log);

}  // namespace lumatrove
