// Helpers shared by the WebAssembly exports: text crosses as UTF-16 code units in wasm memory,
// string results are parked in one buffer the page reads right after the call, and diagnostic
// lines go to the page through the imported lt_log function, in the order produced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/content_kind.h"
#include "convert/result.h"

#define LT_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace lumatrove::wasm {

// The text the page placed at ptr (len UTF-16 code units).
inline std::u16string_view inputText(const char16_t* ptr, std::size_t len) { return {ptr, len}; }

// Parks a UTF-16 result for lt_result_ptr/lt_result_len.
void setResult(std::u16string text);
std::u16string& resultBuffer();

// The kind as the page's bridges read it: json 0, xml 1, yaml 2, query 3, unknown 4 (explicit, so the
// enum's order is free to change).
int kindCode(ContentKind kind);

// Sends every line to the page's console, then clears the log.
void flushLog(DiagnosticLog& log);

}  // namespace lumatrove::wasm
