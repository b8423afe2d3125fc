/*
 * Writes a scene as a JSON array with one object per line, following the scene's order list. A
 * card with a connector is followed directly by the connector's object, which has "from" and "to"
 * instead of "path". The helpers all append to one growing UTF-8 string, so the order of calls is
 * the order of the output.
 */
#include "graph/scene_json.h"

#include "convert/number_text.h"

namespace lumatrove {

namespace {

// The lead byte carries the top bits and each following byte six more: U+20AC becomes E2 82 AC.
// Surrogates are not checked here, so the caller must combine or escape them first.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// JSON string; a lone surrogate is written as its \u escape so that no code unit is lost.
void appendString(std::string& out, std::u16string_view text) {
    static const char hex[] = "0123456789abcdef";
    auto escape = [&](char16_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
    };
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // Each continue moves on to the next code unit, skipping the range checks below the
        // switch.
        switch (u) {
            case u'"': out += "\\\""; continue;
            case u'\\': out += "\\\\"; continue;
            case u'\n': out += "\\n"; continue;
            case u'\r': out += "\\r"; continue;
            case u'\t': out += "\\t"; continue;
            case u'\b': out += "\\b"; continue;
            case u'\f': out += "\\f"; continue;
            default: break;
        }
        if (u < 0x20) {
            escape(u);
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            // The low half is already written; without this step it would come round again as a
            // lone surrogate.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            escape(u);
        } else {
            appendUtf8(out, u);
        }
    }
    out += '"';
}

void appendNumber(std::string& out, double n) { out += numberTextAscii(n); }

}  // namespace

std::string sceneJson(const Scene& scene) {
    std::string out = "[";
    bool first = true;
    // Puts the separator before an object, so no comma trails the last one. If it is never called,
    // first stays true and the closing line yields "[]".
    auto next = [&] {
        out += first ? "\n" : ",\n";
        first = false;
    };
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
        const std::size_t start = std::size_t(scene.rowStart[id]);
        // Rows of all cards share one numbering, so r is an index into the whole scene: start 5
        // and count 3 visit rows 5, 6 and 7.
        for (std::size_t r = start; r < start + std::size_t(scene.rowCount[id]); ++r) {
            if (r != start) out += ',';
            out += '[';
            appendString(out, scene.rowName(r));
            out += ',';
            appendString(out, scene.rowValue(r));
            out += ",\"";
            // The type name goes between the quotes as it is, so it must hold nothing that JSON
            // would escape.
            out += entryTypeName(scene.rowType(r));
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
    out += first ? "]" : "\n]";
    return out;
}

}  // namespace lumatrove
