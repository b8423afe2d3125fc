// formatPaste on arbitrary text, with and without nested decoding: never fails, and "unknown",
// "yaml" and "query" always give back the pasted text. Where the paste keeps its tree for its scene
// (formatPasteTakingText with a reading), the scene laid out from that tree, its kind and its log
// lines are those of the formatted text read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/content/paste_formatter.h"
#include "engine/layout/scene_builder.h"
#include "engine/layout/scene_json.h"
#include "fuzz_input.h"
#include "tree_compare.h"

namespace {

using namespace lumatrove;

bool sameLog(const DiagnosticLog& a, const DiagnosticLog& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].level != b[i].level || a[i].text != b[i].text) return false;
    }
    return true;
}

void checkKeptReading(const std::u16string& text, bool enhanced, const PasteFormat& out) {
    DiagnosticLog log;
    std::optional<Document> reading;
    const PasteFormat taken = formatPasteTakingText(std::u16string(text), enhanced, log, &reading);
    if (taken.formatted != out.formatted || taken.type != out.type) {
        fuzz::propertyFailed("keeping the reading changed the paste", out.formatted, taken.formatted);
    }
    if (!reading) return;
    for (bool decode : {false, true}) {
        DiagnosticLog fromText;
        const auto read = buildScene(taken.formatted, decode, fromText, true);
        // A scene takes its tree: the second one needs the paste's tree made again.
        if (!reading) formatPasteTakingText(std::u16string(text), enhanced, log, &reading);
        DiagnosticLog fromTree;
        const auto kept = buildScene(ContentParse{std::move(*reading), ContentKind::Json}, decode, fromTree, true);
        reading.reset();
        if (kept->kind != read->kind || sceneJson(*kept) != sceneJson(*read) || kept->pathHash != read->pathHash ||
            !sameLog(fromTree, fromText)) {
            fuzz::propertyFailed("the kept reading's scene differs from the formatted text's", taken.formatted);
        }
    }
}

}  // namespace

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
        checkKeptReading(text, enhanced, out);
    }
    return 0;
}
