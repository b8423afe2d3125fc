#include "engine/wasm/wasm_bridge.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/text_helpers.h"

namespace lumatrove::wasm {
std::u16string& resultBuffer() {
    static std::u16string buffer;
    return buffer;
}

void setResult(std::u16string text) { resultBuffer() = std::move(text); }

std::u16string& stagedText() {
    static std::u16string text;
    return text;
}

std::u16string& heldResult() {
    static std::u16string text;
    return text;
}

namespace {

// The result's line feeds, found only when the page asks for them.
std::vector<std::int32_t>& resultLineFeeds() {
    static std::vector<std::int32_t> feeds;
    return feeds;
}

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
// surrogate, which UTF-8 cannot carry; then the page reads the code units.
LT_EXPORT(lt_result_utf8) std::int32_t lt_result_utf8() {
    const std::u16string& result = lumatrove::wasm::resultBuffer();
    if (!lumatrove::wasm::isWellFormed(result)) return -1;
    lumatrove::wasm::resultUtf8() = lumatrove::toUtf8(result);
    return static_cast<std::int32_t>(lumatrove::wasm::resultUtf8().size());
}
LT_EXPORT(lt_result_utf8_bytes) const char* lt_result_utf8_bytes() { return lumatrove::wasm::resultUtf8().data(); }

// Where the result's lines start, for a page that splits it into lines: returns the number of line
// feeds (their offsets in code units, at lt_result_line_feeds), or -1 when the result holds a carriage
// return, which also ends a line in the editor. The offsets live until lt_result_release.
LT_EXPORT(lt_result_lines) std::int32_t lt_result_lines() {
    const std::u16string& result = lumatrove::wasm::resultBuffer();
    std::vector<std::int32_t>& feeds = lumatrove::wasm::resultLineFeeds();
    feeds.clear();
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (result[i] == u'\n') feeds.push_back(static_cast<std::int32_t>(i));
        else if (result[i] == u'\r') return -1;
    }
    return static_cast<std::int32_t>(feeds.size());
}
LT_EXPORT(lt_result_line_feeds) const std::int32_t* lt_result_line_feeds() {
    return lumatrove::wasm::resultLineFeeds().data();
}

// Frees the result and its UTF-8 form once the page has read a large one. With hold, the result is
// kept aside instead (see heldResult).
LT_EXPORT(lt_result_release) void lt_result_release(int hold) {
    if (hold) lumatrove::wasm::heldResult().swap(lumatrove::wasm::resultBuffer());
    std::u16string().swap(lumatrove::wasm::resultBuffer());
    std::string().swap(lumatrove::wasm::resultUtf8());
    std::vector<std::int32_t>().swap(lumatrove::wasm::resultLineFeeds());
}

LT_EXPORT(lt_alloc) void* lt_alloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
LT_EXPORT(lt_free) void lt_free(void* ptr) { std::free(ptr); }
LT_EXPORT(lt_result_ptr) const char16_t* lt_result_ptr() { return lumatrove::wasm::resultBuffer().data(); }
LT_EXPORT(lt_result_len) std::size_t lt_result_len() { return lumatrove::wasm::resultBuffer().size(); }
