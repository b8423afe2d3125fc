// The engine functions behind the editor: paste formatting.
#include "convert/content_kind.h"
#include "convert/paste_formatter.h"
#include "engine/wasm_bridge.h"

namespace {

// Codes read by src/engine/editor_bridge.ts; kept explicit so the enum's order is free to change.
int kindCode(lumatrove::ContentKind kind) {
    switch (kind) {
        case lumatrove::ContentKind::Json: return 0;
        case lumatrove::ContentKind::Xml: return 1;
        case lumatrove::ContentKind::Yaml: return 2;
        case lumatrove::ContentKind::Query: return 3;
        case lumatrove::ContentKind::Unknown: return 4;
    }
    return 4;
}

}  // namespace

// Formats a pasted text; the text to insert is parked as the result, the kind is returned.
LT_EXPORT(lt_format_paste) int lt_format_paste(const char16_t* text, std::size_t len, int enhanced) {
    lumatrove::DiagnosticLog log;
    lumatrove::PasteFormat result = lumatrove::formatPaste(lumatrove::wasm::inputText(text, len), enhanced != 0, log);
    lumatrove::wasm::flushLog(log);
    lumatrove::wasm::setResult(std::move(result.formatted));
    return kindCode(result.type);
}
