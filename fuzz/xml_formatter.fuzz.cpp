// formatXml on arbitrary text: a formatted text or a failure with a description, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_input.h"
#include "engine/xml/xml_formatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumatrove;
    const std::u16string text = lumatrove::fuzz::textFromFuzzInput(data, size);
    const TextResult r = formatXml(text);
    if (!r.ok && r.error.empty()) std::abort();
    return 0;
}
