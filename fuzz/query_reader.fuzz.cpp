// parseQuery on arbitrary text: it agrees with isQueryText, and its object writes and reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/content/content_kind.h"
#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "engine/query/query_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = lumatrove::fuzz::textFromFuzzInput(data, size);
    const lumatrove::ParseResult r = lumatrove::parseQuery(text);
    const bool shaped = lumatrove::isQueryText(text);
    if (!r.ok) {
        // Only a text without the query shape fails with "query format"; others fail on escapes.
        if ((r.error == "query format") == shaped) std::abort();
        return 0;
    }
    if (!shaped || !r.value.root().isObject() || r.value.root().asObject().empty()) std::abort();
    r.value.root().asObject().forEach([](std::u16string_view key, const lumatrove::Value& v) {
        if (key.empty()) std::abort();
        if (v.isArray()) {
            if (v.asArray().size() < 2) std::abort();
            for (const auto& e : v.asArray()) {
                if (!e.isString()) std::abort();
            }
        } else if (!v.isString()) {
            std::abort();
        }
    });
    const lumatrove::ParseResult back = lumatrove::parseJson(lumatrove::writeJson(r.value));
    if (!back.ok || !(back.value == r.value)) std::abort();
    return 0;
}
