#include "engine/wasm/wasm_bridge.h"

#include <cstdint>
#include <cstdlib>

#include "engine/core/text_helpers.h"

namespace lumatrove::wasm {
std::u16string& resultBuffer() {
    static std::u16string buffer;
    return buffer;
}

void setResult(std::u16string text) {
    textReading().dropIf(ReadingOf::Result);
    resultBuffer() = std::move(text);
}

std::u16string& stagedText() {
    static std::u16string text;
    return text;
}

std::u16string& heldResult() {
    static std::u16string text;
    return text;
}

TextReading& textReading() {
    static TextReading reading;
    return reading;
}

namespace {

// The result's UTF-8 form, made only when the page asks for it.
std::string& resultUtf8() {
    static std::string bytes;
    return bytes;
}

bool isWellFormed(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u < 0xD800 || u > 0xDFFF) continue;
        if (u > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
        ++i;
    }
    return true;
}

}  // namespace

}  // namespace lumatrove::wasm

// The result as UTF-8, which the page decodes natively (much faster than reading code units one by
// one): returns its length in bytes (at lt_result_utf8_bytes), or -1 when the result holds a lone
// surrogate, which UTF-8 cannot carry; then the page reads the code units. Results are mostly ASCII:
// that leading run is narrowed in place, and only what follows it is encoded.
LT_EXPORT(lt_result_utf8) std::int32_t lt_result_utf8() {
    const std::u16string_view result = lumatrove::wasm::resultBuffer();
    std::string& bytes = lumatrove::wasm::resultUtf8();
    const std::size_t n = result.size();
    bytes.resize(n);
    const std::size_t i = lumatrove::narrowAscii(result.data(), n, bytes.data());
    if (i < n) {
        const std::u16string_view rest = result.substr(i);
        if (!lumatrove::wasm::isWellFormed(rest)) {
            std::string().swap(bytes);
            return -1;
        }
        bytes.resize(i);
        bytes += lumatrove::toUtf8(rest);
    }
    return static_cast<std::int32_t>(bytes.size());
}
LT_EXPORT(lt_result_utf8_bytes) const char* lt_result_utf8_bytes() { return lumatrove::wasm::resultUtf8().data(); }

// Frees the result and its UTF-8 form once the page has read a large one. With hold, the result is
// kept aside instead (see heldResult).
LT_EXPORT(lt_result_release) void lt_result_release(int hold) {
    using lumatrove::wasm::ReadingOf;
    lumatrove::wasm::TextReading& reading = lumatrove::wasm::textReading();
    if (hold) {
        reading.dropIf(ReadingOf::Held);
        if (reading.of == ReadingOf::Result) reading.of = ReadingOf::Held;
    }
    reading.dropIf(ReadingOf::Result);
    if (hold) lumatrove::wasm::heldResult().swap(lumatrove::wasm::resultBuffer());
    std::u16string().swap(lumatrove::wasm::resultBuffer());
    std::string().swap(lumatrove::wasm::resultUtf8());
}

LT_EXPORT(lt_alloc) void* lt_alloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
LT_EXPORT(lt_free) void lt_free(void* ptr) { std::free(ptr); }
LT_EXPORT(lt_result_ptr) const char16_t* lt_result_ptr() { return lumatrove::wasm::resultBuffer().data(); }
LT_EXPORT(lt_result_len) std::size_t lt_result_len() { return lumatrove::wasm::resultBuffer().size(); }
