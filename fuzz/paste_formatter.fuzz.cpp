// formatPaste on arbitrary text, with and without nested decoding: never fails, and "unknown",
// "yaml" and "query" always give back the pasted text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/content/paste_formatter.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::u16string text = lumatrove::fuzz::textFromFuzzInput(data, size);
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
