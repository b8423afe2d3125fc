// The engine functions behind the editor: paste formatting.
#include "engine/content/paste_formatter.h"
#include "engine/wasm/log_batch.h"
#include "engine/wasm/page_interface.h"
#include "engine/wasm/wasm_bridge.h"

// Formats the pasted text the page staged (lt_text_bytes + lt_text_stage_utf8, or lt_text_units +
// lt_text_stage_units), which it then releases; the text to insert is parked as the result, the
// kind is returned. The reader's lines wait in the log batch.
LT_EXPORT(lt_format_staged) int lt_format_staged(int decodeNestedStrings) {
    lumatrove::DiagnosticLog log;
    std::u16string text;
    text.swap(lumatrove::wasm::stagedText());
    lumatrove::PasteFormat result = lumatrove::formatPasteTakingText(std::move(text), decodeNestedStrings != 0, log);
    lumatrove::wasm::addToBatch(log);
    lumatrove::wasm::setResult(std::move(result.formatted));
    return lumatrove::page::kindCode(result.type);
}
