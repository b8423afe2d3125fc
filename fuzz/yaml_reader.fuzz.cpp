// readYaml on arbitrary text: it never crashes, a failure always says where, and the detection
// test agrees with a second reading of the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/text_helpers.h"
#include "convert/yaml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the decoding: UTF-8 text, or raw UTF-16 code units (lone surrogates).
    std::u16string text;
    if (data[0] & 1) {
        for (std::size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        text = lumatrove::fromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    }
    const lumatrove::YamlReading r = lumatrove::readYaml(text);
    if (!r.ok && r.error.find("line ") == std::string::npos) std::abort();
    if (r.ok && !r.error.empty()) std::abort();
    const bool yaml = lumatrove::isYamlText(text, r);
    if (yaml != lumatrove::isYamlText(text)) std::abort();
    if (!r.ok && yaml) std::abort();
    return 0;
}
