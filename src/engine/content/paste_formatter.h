// Pretty-printing on paste: JSON is re-written with two-space indentation (after nested-string
// decoding when `decodeNestedStrings` is on), XML is pretty-printed, YAML and query texts are only named.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/content_kind.h"
#include "engine/core/result.h"
#include "engine/core/value_tree.h"

namespace lumatrove {

struct PasteFormat {
    std::u16string formatted;  // the text to insert; the pasted text itself when nothing was formatted
    ContentKind type;
};

// Never fails. A JSON text that cannot be read logs "JSON解析失败，保持原样:" with the
// error and gives the pasted text as "unknown"; so does XML that the formatter refuses (its error
// is logged).
PasteFormat formatPaste(std::u16string_view text, bool decodeNestedStrings, DiagnosticLog& log);

// The same, for a text it takes over: pasted JSON is freed as soon as it has been read, so a large
// paste and its formatted text are not both held while the latter is written. With `reading`, the
// tree of formatted JSON is moved there when reading the formatted text would give exactly that tree
// (see readsBackAsWritten), so the scene of the same paste needs no second reading; it is left
// empty otherwise. With `room`, formatted JSON is made with room to grow (see writeJson).
PasteFormat formatPasteTakingText(std::u16string&& text, bool decodeNestedStrings, DiagnosticLog& log,
                                  std::optional<Document>* reading = nullptr,
                                  std::size_t (*room)(std::size_t length) = nullptr);

// Whether parseJson(writeJson(root)) is exactly root, and the written text reads as JSON content:
// root is an array or object, no number is -0 or not finite (written as 0 and null), and the tree
// is shallower than the JSON reader's limit (nested decoding can deepen it).
bool readsBackAsWritten(const Value& root);

}  // namespace lumatrove
