// formatPaste on arbitrary text, with and without nested decoding: never fails, and "unknown",
// "yaml" and "query" always give back the pasted text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/paste_formatter.h"
#include "convert/text_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::u16string text;
    if (data[0] & 1) {
        for (std::size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        text = lumatrove::fromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    }
    for (bool enhanced : {false, true}) {
        lumatrove::DiagnosticLog log;
        const lumatrove::PasteFormat out = lumatrove::formatPaste(text, enhanced, log);
        const bool unchangedKind = out.type == lumatrove::ContentKind::Unknown ||
                                   out.type == lumatrove::ContentKind::Yaml ||
                                   out.type == lumatrove::ContentKind::Query;
        if (unchangedKind && out.formatted != text) std::abort();
    }
    return 0;
}
