// The engine functions the page calls. Each takes the text as (pointer, length in UTF-16 units).
#include "convert/content_kind.h"
#include "engine/wasm_bridge.h"

using lumatrove::wasm::inputText;

LT_EXPORT(lt_is_json_text) int lt_is_json_text(const char16_t* text, std::size_t len) {
    return lumatrove::isJsonText(inputText(text, len)) ? 1 : 0;
}

LT_EXPORT(lt_is_xml_text) int lt_is_xml_text(const char16_t* text, std::size_t len) {
    return lumatrove::isXmlText(inputText(text, len)) ? 1 : 0;
}

// Round trip of a text through engine memory; lets tests check that code units survive unchanged.
LT_EXPORT(lt_echo) void lt_echo(const char16_t* text, std::size_t len) {
    lumatrove::wasm::setResult(std::u16string(inputText(text, len)));
}
