// The engine functions behind the editor: paste formatting.
#include "engine/content/paste_formatter.h"
#include "engine/wasm/log_batch.h"
#include "engine/wasm/page_interface.h"
#include "engine/wasm/wasm_bridge.h"

// Formats a pasted text; the text to insert is parked as the result, the kind is returned. The
// reader's lines wait in the log batch.
LT_EXPORT(lt_format_paste) int lt_format_paste(const char16_t* text, std::size_t len, int decodeNestedStrings) {
    lumatrove::DiagnosticLog log;
    lumatrove::PasteFormat result = lumatrove::formatPaste(lumatrove::wasm::inputText(text, len), decodeNestedStrings != 0, log);
    lumatrove::wasm::addToBatch(log);
    lumatrove::wasm::setResult(std::move(result.formatted));
    return lumatrove::page::kindCode(result.type);
}
