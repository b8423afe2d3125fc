// The engine functions the page calls. Each takes the text as (pointer, length in UTF-16 units).
#include "convert/content_kind.h"
#include "convert/content_parser.h"
#include "convert/json_writer.h"
#include "convert/nested_decoder.h"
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

// Reads any text into a value tree (decoding nested strings when asked) and parks its JSON form
// as the result; returns the kind code.
LT_EXPORT(lt_parse_content) int lt_parse_content(const char16_t* text, std::size_t len, int decodeNestedStrings) {
    lumatrove::DiagnosticLog log;
    lumatrove::ContentParse parsed = lumatrove::parseContentWithKind(inputText(text, len), log);
    const lumatrove::Document value = lumatrove::decodeNested(std::move(parsed.value), decodeNestedStrings != 0, log);
    lumatrove::wasm::flushLog(log);
    lumatrove::wasm::setResult(lumatrove::writeJson(value));
    return lumatrove::wasm::kindCode(parsed.type);
}
