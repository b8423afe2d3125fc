// The engine functions behind the editor: paste formatting.
#include <optional>
#include <utility>

#include "engine/content/paste_formatter.h"
#include "engine/wasm/log_batch.h"
#include "engine/wasm/page_interface.h"
#include "engine/wasm/wasm_bridge.h"

// Formats the pasted text the page staged (lt_text_bytes + lt_text_stage_utf8, or lt_text_units +
// lt_text_stage_units), which it then releases; the text to insert is parked as the result, the
// kind is returned. The reader's lines wait in the log batch. The tree of formatted JSON goes with
// the result (see TextReading): when the paste becomes the whole document, its scene is laid out
// from that tree instead of reading the text again. Formatted JSON is made with the room a staged
// text keeps, so it can become the staged text without a copy (lt_text_stage_held).
LT_EXPORT(lt_format_staged) int lt_format_staged(int decodeNestedStrings) {
    using lumatrove::wasm::ReadingOf;
    lumatrove::wasm::TextReading& reading = lumatrove::wasm::textReading();
    reading.dropIf(ReadingOf::Staged);
    lumatrove::DiagnosticLog log;
    std::u16string text;
    text.swap(lumatrove::wasm::stagedText());
    std::optional<lumatrove::Document> tree;
    lumatrove::PasteFormat result =
        lumatrove::formatPasteTakingText(std::move(text), decodeNestedStrings != 0, log, &tree, &lumatrove::wasm::roomToEdit);
    lumatrove::wasm::addToBatch(log);
    lumatrove::wasm::setResult(std::move(result.formatted));
    if (tree) {
        reading.drop();
        reading.tree = std::move(tree);
        reading.of = ReadingOf::Result;
    }
    return lumatrove::page::kindCode(result.type);
}
