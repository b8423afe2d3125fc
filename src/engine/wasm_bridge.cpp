/*
 * Carries text between engine and page: input goes into memory from lt_alloc, a string result
 * waits in one shared buffer until the next setResult replaces it, and log lines leave through an
 * import.
 */
#include "engine/wasm_bridge.h"

#include <cstdlib>

#include "convert/text_helpers.h"

extern "C" __attribute__((import_module("env"), import_name("lt_log"))) void lt_log(int level, const char16_t* text,
                                                                                       std::size_t len);

namespace lumatrove::wasm {
std::u16string& resultBuffer() {
    static std::u16string buffer;
    return buffer;
}

void setResult(std::u16string text) { resultBuffer() = std::move(text); }

int kindCode(ContentKind kind) {
    switch (kind) {
        case ContentKind::Json: return 0;
        case ContentKind::Xml: return 1;
        case ContentKind::Yaml: return 2;
        case ContentKind::Query: return 3;
        case ContentKind::Unknown: return 4;
    }
    return 4;
}

void flushLog(DiagnosticLog& log) {
    for (const LogLine& line : log) {
        // The converted text lives for one loop pass, so the receiver must copy the units before
        // lt_log returns.
        const std::u16string text = fromUtf8(line.text);
        lt_log(static_cast<int>(line.level), text.data(), text.size());
    }
    log.clear();
}

}  // namespace lumatrove::wasm

// A request for zero bytes still asks for one, so null means the allocation failed.
LT_EXPORT(lt_alloc) void* lt_alloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
LT_EXPORT(lt_free) void lt_free(void* ptr) { std::free(ptr); }
LT_EXPORT(lt_result_ptr) const char16_t* lt_result_ptr() { return lumatrove::wasm::resultBuffer().data(); }
// Counts UTF-16 units, so a length of 3 spans 6 bytes.
LT_EXPORT(lt_result_len) std::size_t lt_result_len() { return lumatrove::wasm::resultBuffer().size(); }
