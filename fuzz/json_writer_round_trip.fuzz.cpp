// The JSON writer's round trip: for every tree our readers give (JSON, YAML, XML or query text,
// picked by the first byte), parseJson(writeJson(tree)) is the same tree, keys in order, at every
// layout of the streamed UTF-8 writer too; the UTF-8 text is valid and, at two spaces, the UTF-16
// text byte for byte. Deliberate differences, as JavaScript writes JSON: NaN and +-Infinity are
// written as null, -0 as 0.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "engine/query/query_reader.h"
#include "engine/core/utf8_writer.h"
#include "engine/xml/xml_reader.h"
#include "engine/yaml/yaml_reader.h"
#include "fuzz_input.h"
#include "tree_compare.h"

namespace {

using namespace lumatrove;

void checkReadsBack(const Value& tree, std::u16string_view written, const char* what) {
    const ParseResult back = parseJson(written);
    if (!back.ok) {
        if (fuzz::treeDepth(tree) >= static_cast<std::size_t>(kJsonMaxDepth)) return;  // deeper than JSON reads
        fuzz::propertyFailed(what, written, fromUtf8(back.error));
    }
    if (!fuzz::sameTree(tree, back.value, true)) fuzz::propertyFailed(what, written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::u16string text = fuzz::textFromFuzzInput(data + 1, size - 1);
    ParseResult read;
    switch (data[0] & 3) {
        case 0: read = parseJson(text); break;
        case 1: {
            YamlReading r = readYaml(text);
            read.ok = r.ok;
            read.value = std::move(r.value);
            break;
        }
        case 2: read = parseXml(text); break;
        default: read = parseQuery(text); break;
    }
    if (!read.ok) return 0;
    const Value& tree = read.value;

    const std::u16string once = writeJson(tree);
    checkReadsBack(tree, once, "writeJson did not read back to the same tree");

    JsonLayout layout;
    layout.indent = (data[0] >> 2) % 9;
    layout.compact = (data[0] & 0x80) != 0;
    StringUtf8Writer out;
    writeJson(tree, out, layout);
    const std::string& utf8 = out.text();
    const std::u16string streamed = fromUtf8(utf8);
    if (toUtf8(streamed) != utf8) fuzz::propertyFailed("the streamed JSON is not valid UTF-8", streamed);
    checkReadsBack(tree, streamed, "the streamed JSON did not read back to the same tree");
    if (layout.indent == 2 && !layout.compact && streamed != once) {
        fuzz::propertyFailed("the streamed JSON at two spaces differs from writeJson's text", once, streamed);
    }
    return 0;
}
