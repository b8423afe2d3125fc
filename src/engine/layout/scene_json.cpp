/*
 * Writes a scene as JSON text in one pass over scene.order, appending to a single UTF-8 string.
 * Each card is followed directly by its connector, if it has one, and both go through the same
 * separator step, so they are elements of one flat array.
 */
#include "engine/layout/scene_json.h"

#include "engine/core/number_text.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {

namespace {

// JSON string; a lone surrogate is written as its \u escape so that no code unit is lost.
void appendString(std::string& out, std::u16string_view text) {
    // Escaped while still UTF-16, because UTF-8 has no encoding for a lone surrogate.
    std::u16string quoted;
    appendJsonString(quoted, text);
    out += toUtf8(quoted);
}

void appendNumber(std::string& out, double n) { out += numberTextAscii(n); }

}  // namespace

std::string sceneJson(const Scene& scene) {
    std::string out = "[";
    bool first = true;
    // Called before every node: the first gets only a line feed, later ones a comma as well.
    auto next = [&] {
        out += first ? "\n" : ",\n";
        first = false;
    };
    // The layout adds a card to the order once its last row has been visited, so child cards come
    // before their parent.
    for (std::int32_t id32 : scene.order) {
        const std::size_t id = std::size_t(id32);
        next();
        out += "{\"path\":";
        appendString(out, scene.cardPath(id));
        out += ",\"x\":";
        appendNumber(out, scene.cardX(id));
        out += ",\"y\":";
        appendNumber(out, scene.y[id]);
        out += ",\"root\":";
        out += scene.isRootCard(id) ? "true" : "false";
        out += ",\"rows\":[";
        // A card's rows are one contiguous run: start 5 with count 3 covers rows 5, 6 and 7.
        const std::size_t start = std::size_t(scene.rowStart[id]);
        for (std::size_t r = start; r < start + std::size_t(scene.rowCount[id]); ++r) {
            if (r != start) out += ',';
            const GraphEntry entry = scene.rowEntry(r);
            out += '[';
            appendString(out, entry.name);
            out += ',';
            appendString(out, entry.value);
            out += ",\"";
            // Needs no escaping, being one of three fixed ASCII words.
            out += entryTypeName(entry.type);
            out += "\"]";
        }
        out += "]}";
        if (scene.hasConnector(id)) {
            next();
            out += "{\"from\":[";
            appendNumber(out, scene.anchorX(id));
            out += ',';
            appendNumber(out, scene.anchorY(id));
            out += "],\"to\":[";
            appendNumber(out, scene.cardX(id));
            out += ',';
            appendNumber(out, scene.connectorEndY(id));
            out += "]}";
        }
    }
    // With no cards the result is [] on one line.
    out += first ? "]" : "\n]";
    return out;
}

}  // namespace lumatrove
