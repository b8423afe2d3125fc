// parseContent on arbitrary text never fails; when no reader gave a value the value is the text.
// The decoded value (enhanced) must write as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/content/content_parser.h"
#include "engine/json/json_writer.h"
#include "engine/content/nested_decoder.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::u16string text = lumatrove::fuzz::textFromFuzzInput(data, size);
    lumatrove::DiagnosticLog log;
    lumatrove::ContentParse parsed = lumatrove::parseContentWithKind(text, log);
    if (parsed.type == lumatrove::ContentKind::Unknown &&
        !(parsed.value.root().isString() && parsed.value.root().asString() == text)) {
        std::abort();
    }
    if (parsed.value.root().isArray() || parsed.value.root().isObject()) {
        const lumatrove::Document decoded = lumatrove::decodeNested(std::move(parsed.value), true, log);
        lumatrove::writeJson(decoded);
    }
    return 0;
}
