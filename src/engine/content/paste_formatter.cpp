/*
 * Turns pasted text into the text to insert, along with its kind. JSON goes through reading,
 * optional nested decoding and writing; XML goes through its own formatter; other kinds come back
 * as they were. One entry point copies from a view, the other owns the string and can release it
 * early, and both share the same JSON writing step. A failed reading or formatting gives the
 * original text and the kind Unknown.
 */
#include "engine/content/paste_formatter.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/limits.h"
#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "engine/content/nested_decoder.h"
#include "engine/xml/xml_formatter.h"
#include "engine/yaml/yaml_reader.h"

namespace lumatrove {

namespace {

void logKeptJson(const std::string& error, DiagnosticLog& log) {
    log.push_back(LogLine{LogLevel::Warn, "JSON解析失败，保持原样: " + error});
}

PasteFormat keepJson(std::u16string_view text, const std::string& error, DiagnosticLog& log) {
    logKeptJson(error, log);
    return PasteFormat{std::u16string(text), ContentKind::Unknown};
}

PasteFormat writeJsonPaste(Document read, bool decodeNestedStrings, DiagnosticLog& log,
                           std::optional<Document>* reading = nullptr,
                           std::size_t (*room)(std::size_t length) = nullptr) {
    Document decoded = decodeNested(std::move(read), decodeNestedStrings, log);
    // The text is written before the tree can be moved into `reading` on the next line; the
    // reverse order would write from a moved-from document.
    PasteFormat out{writeJson(decoded, room), ContentKind::Json};
    if (reading && readsBackAsWritten(decoded.root())) reading->emplace(std::move(decoded));
    return out;
}

}  // namespace

bool readsBackAsWritten(const Value& root) {
    if (!root.isArray() && !root.isObject()) return false;
    struct Visit {
        const Value* value;
        std::size_t depth;
    };
    // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack. The root
    // counts as depth 1 and a container at depth kJsonMaxDepth fails, so with a limit of 10000 at
    // most 9999 levels pass.
    std::vector<Visit> todo{Visit{&root, 1}};
    while (!todo.empty()) {
        // Copied rather than referenced, because the pop and the pushes below would invalidate a
        // reference into the vector.
        const Visit at = todo.back();
        todo.pop_back();
        // Nested decoding can make a tree deeper than the JSON reader goes.
        if (at.depth >= static_cast<std::size_t>(kJsonMaxDepth)) return false;
        const std::size_t n = at.value->childCount();
        for (std::size_t i = 0; i < n; ++i) {
            const Value& child = at.value->child(i);
            if (child.isNumber()) {
                const double d = child.asNumber();
                // -0.0 == 0 is true, so the sign bit is what tells it from plain zero, which
                // passes.
                if (!std::isfinite(d) || (d == 0 && std::signbit(d))) return false;
            } else if (child.isArray() || child.isObject()) {
                todo.push_back(Visit{&child, at.depth + 1});
            }
        }
    }
    return true;
}

PasteFormat formatPaste(std::u16string_view text, bool decodeNestedStrings, DiagnosticLog& log) {
    // Unlike the content parser, this keeps no YAML reading, since only the kind is needed.
    const ContentKind kind = kindOf(text, [&] { return isYamlText(text, log); });
    if (kind == ContentKind::Json) {
        ParseResult read = parseJson(text);
        if (!read.ok) return keepJson(text, read.error, log);
        return writeJsonPaste(std::move(read.value), decodeNestedStrings, log);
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

PasteFormat formatPasteTakingText(std::u16string&& text, bool decodeNestedStrings, DiagnosticLog& log,
                                  std::optional<Document>* reading, std::size_t (*room)(std::size_t length)) {
    // Cleared before any return, so a tree from an earlier paste cannot be mistaken for this one's
    // when the text is not JSON or fails to read.
    if (reading) reading->reset();
    // Other kinds take the copying path and leave the caller's string untouched; only JSON is
    // worth freeing early.
    if (!isJsonText(text)) return formatPaste(text, decodeNestedStrings, log);
    ParseResult read = parseJson(text);
    if (!read.ok) {
        logKeptJson(read.error, log);
        // Nothing has been released yet at this point, so the original text can still be handed
        // back, by move.
        return PasteFormat{std::move(text), ContentKind::Unknown};
    }
    // The tree holds copies of its strings.
    std::u16string().swap(text);
    return writeJsonPaste(std::move(read.value), decodeNestedStrings, log, reading, room);
}

}  // namespace lumatrove
