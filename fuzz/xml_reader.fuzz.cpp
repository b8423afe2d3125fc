// parseXml on arbitrary text: it must return a reading or a failure, never crash, and a reading
// is always an object that the JSON writer can write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/json/json_writer.h"
#include "fuzz_input.h"
#include "engine/xml/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumatrove;
    const std::u16string text = lumatrove::fuzz::textFromFuzzInput(data, size);
    const ParseResult r = parseXml(text);
    if (r.ok) {
        if (!r.value.root().isObject()) std::abort();
        writeJson(r.value);
    } else if (r.error.empty()) {
        std::abort();
    }
    return 0;
}
