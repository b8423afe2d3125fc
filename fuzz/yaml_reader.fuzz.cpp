// readYaml on arbitrary text: it never crashes, a failure always says where, and the detection
// test agrees with a second reading of the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "engine/yaml/yaml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::u16string text = lumatrove::fuzz::textFromFuzzInput(data, size);
    const lumatrove::YamlReading r = lumatrove::readYaml(text);
    if (!r.ok && r.error.find("line ") == std::string::npos) std::abort();
    if (r.ok && !r.error.empty()) std::abort();
    const bool yaml = lumatrove::isYamlText(text, r);
    lumatrove::DiagnosticLog log;
    if (yaml != lumatrove::isYamlText(text, log)) std::abort();
    if (log.size() != r.warnings.size()) std::abort();
    if (!r.ok && yaml) std::abort();
    return 0;
}
