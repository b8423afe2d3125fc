// The scene for the page. One call lays out the whole text; the page then reads the card arrays in
// place (typed-array views over wasm memory, described by lt_scene_header) and asks for row texts
// and card paths only for the cards it draws. The previous scene is freed before the next is built.
#include <cstdint>
#include <memory>

#include "convert/text_helpers.h"
#include "engine/wasm_bridge.h"
#include "graph/scene_builder.h"

namespace {

std::unique_ptr<lumatrove::Scene>& current() {
    static std::unique_ptr<lumatrove::Scene> scene;
    return scene;
}

// Field order is read by src/engine/scene.ts.
std::int32_t header[16];

template <typename T>
std::int32_t addressOf(const std::vector<T>& v) {
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(v.data()));
}

void fillHeader(const lumatrove::Scene* s) {
    for (std::int32_t& h : header) h = 0;
    if (!s) return;
    header[0] = static_cast<std::int32_t>(s->cardCount());
    header[1] = static_cast<std::int32_t>(s->rows.size());
    header[2] = static_cast<std::int32_t>(s->columnTops.size());
    header[3] = addressOf(s->depth);
    header[4] = addressOf(s->y);
    header[5] = addressOf(s->rowStart);
    header[6] = addressOf(s->rowCount);
    header[7] = addressOf(s->parent);
    header[8] = addressOf(s->parentRow);
    header[9] = addressOf(s->sceneIndex);
    header[10] = addressOf(s->order);
    header[11] = addressOf(s->columnStart);
    header[12] = addressOf(s->columnCards);
}

void appendLength(std::u16string& out, std::size_t n) {
    out += static_cast<char16_t>(n >> 16);
    out += static_cast<char16_t>(n & 0xFFFF);
}


// The log of the last build: runs of lines of one level, each run joined by line feeds (UTF-8).
// The page takes them after the call and writes each run with one console call, decoding UTF-8
// natively; a scene of a million cards has a million trace lines.
lumatrove::DiagnosticLog& sceneLog() {
    static lumatrove::DiagnosticLog log;
    return log;
}

std::int32_t build(std::u16string_view text, int decodeNestedStrings) {
    current().reset();
    fillHeader(nullptr);
    sceneLog().clear();
    current() = lumatrove::buildScene(text, decodeNestedStrings != 0, sceneLog(), true);
    fillHeader(current().get());
    return header[0];
}

}  // namespace

// Rebuilds the scene from the text (UTF-16 code units); returns the number of cards.
LT_EXPORT(lt_scene_build) std::int32_t lt_scene_build(const char16_t* text, std::size_t len, int decodeNestedStrings) {
    return build(lumatrove::wasm::inputText(text, len), decodeNestedStrings);
}

// The same from well-formed UTF-8, which the page encodes natively (a text without lone surrogates).
LT_EXPORT(lt_scene_build_utf8) std::int32_t lt_scene_build_utf8(const char* text, std::size_t len, int decodeNestedStrings) {
    // Documents are mostly ASCII: widen that run directly, and decode only what follows it.
    std::u16string units(len, u'\0');
    std::size_t i = 0;
    for (; i < len && static_cast<unsigned char>(text[i]) < 0x80; ++i) units[i] = static_cast<char16_t>(text[i]);
    if (i < len) {
        const std::u16string rest = lumatrove::fromUtf8(std::string_view(text + i, len - i));
        units.resize(i);
        units += rest;
    }
    return build(units, decodeNestedStrings);
}

LT_EXPORT(lt_scene_log_count) std::int32_t lt_scene_log_count() { return static_cast<std::int32_t>(sceneLog().size()); }
LT_EXPORT(lt_scene_log_level) std::int32_t lt_scene_log_level(std::int32_t i) {
    return static_cast<std::int32_t>(sceneLog()[std::size_t(i)].level);
}
LT_EXPORT(lt_scene_log_ptr) const char* lt_scene_log_ptr(std::int32_t i) { return sceneLog()[std::size_t(i)].text.data(); }
LT_EXPORT(lt_scene_log_len) std::int32_t lt_scene_log_len(std::int32_t i) {
    return static_cast<std::int32_t>(sceneLog()[std::size_t(i)].text.size());
}
LT_EXPORT(lt_scene_log_clear) void lt_scene_log_clear() { lumatrove::DiagnosticLog().swap(sceneLog()); }

LT_EXPORT(lt_scene_clear) void lt_scene_clear() {
    current().reset();
    fillHeader(nullptr);
}

LT_EXPORT(lt_scene_header) const std::int32_t* lt_scene_header() { return header; }

// Texts of rows [first, first + count) as the result: per row its type (0 VALUE, 1 ARRAY, 2 OBJECT),
// then name and value, each as a length in two units (high, low) followed by its code units.
LT_EXPORT(lt_scene_rows) void lt_scene_rows(std::int32_t first, std::int32_t count) {
    std::u16string out;
    const lumatrove::Scene* s = current().get();
    if (s && first >= 0 && count > 0) {
        const std::size_t end = std::min(s->rows.size(), std::size_t(first) + std::size_t(count));
        for (std::size_t r = std::size_t(first); r < end; ++r) {
            const lumatrove::GraphEntry entry = s->rowEntry(r);
            out += static_cast<char16_t>(entry.type);
            appendLength(out, entry.name.size());
            out += entry.name;
            appendLength(out, entry.value.size());
            out += entry.value;
        }
    }
    lumatrove::wasm::setResult(std::move(out));
}

LT_EXPORT(lt_scene_card_path) void lt_scene_card_path(std::int32_t id) {
    const lumatrove::Scene* s = current().get();
    lumatrove::wasm::setResult(s && id >= 0 && std::size_t(id) < s->cardCount() ? s->cardPath(std::size_t(id))
                                                                                 : std::u16string());
}

// The first card in scene order with this CardPath, or -1.
LT_EXPORT(lt_scene_find) std::int32_t lt_scene_find(const char16_t* path, std::size_t len) {
    const lumatrove::Scene* s = current().get();
    return s ? s->findCard(lumatrove::wasm::inputText(path, len)) : -1;
}
