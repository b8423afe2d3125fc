// parseJson on arbitrary text; what it reads must write and read back to the same tree.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "fuzz_input.h"

namespace {

// Infinity is written as null, so only trees without it must come back equal.
bool hasInfinity(const lumatrove::Value& root) {
    std::vector<const lumatrove::Value*> work{&root};
    while (!work.empty()) {
        const lumatrove::Value* v = work.back();
        work.pop_back();
        if (v->isNumber() && std::isinf(v->asNumber())) return true;
        if (v->isArray()) {
            for (const auto& e : v->asArray()) work.push_back(&e);
        } else if (v->isObject()) {
            v->asObject().forEach([&](std::u16string_view, const lumatrove::Value& m) { work.push_back(&m); });
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::u16string text = lumatrove::fuzz::textFromFuzzInput(data, size);
    const lumatrove::ParseResult r = lumatrove::parseJson(text);
    if (!r.ok) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    const lumatrove::Value copy = r.value.root();
    if (!(copy == r.value)) std::abort();
    const std::u16string once = lumatrove::writeJson(r.value);
    const lumatrove::ParseResult back = lumatrove::parseJson(once);
    if (!back.ok) std::abort();
    if (!hasInfinity(r.value) && !(back.value == r.value)) std::abort();
    if (lumatrove::writeJson(back.value) != once) std::abort();
    return 0;
}
