#include "engine/wasm/wasm_bridge.h"

#include <cstdlib>

namespace lumatrove::wasm {
std::u16string& resultBuffer() {
    static std::u16string buffer;
    return buffer;
}

void setResult(std::u16string text) { resultBuffer() = std::move(text); }

}  // namespace lumatrove::wasm

LT_EXPORT(lt_alloc) void* lt_alloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
LT_EXPORT(lt_free) void lt_free(void* ptr) { std::free(ptr); }
LT_EXPORT(lt_result_ptr) const char16_t* lt_result_ptr() { return lumatrove::wasm::resultBuffer().data(); }
LT_EXPORT(lt_result_len) std::size_t lt_result_len() { return lumatrove::wasm::resultBuffer().size(); }
