// Pretty-printing on paste: JSON is re-written with two-space indentation (after nested-string
// decoding when `decodeNestedStrings` is on), XML is pretty-printed, YAML and query texts are only named.
#pragma once

#include <string>
#include <string_view>

#include "engine/content/content_kind.h"
#include "engine/core/result.h"

namespace lumatrove {

struct PasteFormat {
    std::u16string formatted;  // the text to insert; the pasted text itself when nothing was formatted
    ContentKind type;
};

// Never fails. A JSON text that cannot be read logs "JSON解析失败，保持原样:" with the
// error and gives the pasted text as "unknown"; so does XML that the formatter refuses (its error
// is logged).
PasteFormat formatPaste(std::u16string_view text, bool decodeNestedStrings, DiagnosticLog& log);

}  // namespace lumatrove
