// The text of an editor update and the scene built from it. The page stages the text once per
// update (lt_text_bytes + lt_text_stage_utf8, or lt_text_units + lt_text_stage_units, or, for the
// editor's next version of the document the engine already holds, lt_text_splice per change);
// staging answers the language tests, and the scene build of the same update reads the staged copy,
// so the document crosses into wasm memory once. The page then reads the card arrays in place
// (typed-array views described by the scene header) and asks for row texts and card paths only for
// the cards it draws. The previous scene is freed before the next is built.
#include <cstdint>
#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/content/content_kind.h"
#include "engine/core/text_helpers.h"
#include "engine/wasm/log_batch.h"
#include "engine/wasm/page_interface.h"
#include "engine/wasm/wasm_bridge.h"
#include "engine/layout/scene_builder.h"
#include "engine/layout/scene_json.h"

namespace {

using lumatrove::page::SceneSlot;
using lumatrove::wasm::ReadingOf;

lumatrove::wasm::TextReading& reading() { return lumatrove::wasm::textReading(); }

// The staged text, and the landing buffer of its UTF-8 form.
std::u16string& staged() { return lumatrove::wasm::stagedText(); }
std::string& landing() {
    static std::string bytes;
    return bytes;
}

// Room for a staged text of `len` units, and some to spare (roomToEdit). With `keep` false the old
// units are not needed, and go before the new room is taken.
void makeRoom(std::u16string& text, std::size_t len, bool keep) {
    if (len <= text.capacity()) return;
    if (!keep) std::u16string().swap(text);
    text.reserve(len + lumatrove::wasm::roomToEdit(len));
}

std::int32_t testsOf(std::u16string_view text) {
    std::int32_t bits = 0;
#define LT_RUN_TEST(name, bit, test) \
    if (lumatrove::test(text)) bits |= bit;
    LT_TEXT_TESTS(LT_RUN_TEST)
#undef LT_RUN_TEST
    return bits;
}

std::unique_ptr<lumatrove::Scene>& current() {
    static std::unique_ptr<lumatrove::Scene> scene;
    return scene;
}

// What the header points into: the scene's own arrays and the connector ends worked out here.
struct Published {
    std::vector<double> connectorFromY;
    std::vector<double> connectorToY;
};
Published published;

std::int32_t header[lumatrove::page::kSceneHeaderSize];

void fillHeader(const lumatrove::Scene* s) {
    for (std::int32_t& h : header) h = 0;
    published.connectorFromY.clear();
    published.connectorToY.clear();
    if (!s) return;
    const std::size_t n = s->cardCount();
    published.connectorFromY.assign(n, 0.0);
    published.connectorToY.assign(n, 0.0);
    for (std::size_t id = 0; id < n; ++id) {
        if (!s->hasConnector(id)) continue;
        published.connectorFromY[id] = s->anchorY(id);
        published.connectorToY[id] = s->connectorEndY(id);
    }
    struct Source {
        const lumatrove::Scene& scene;
        const std::vector<std::int32_t>& depth = scene.depth;
        const std::vector<double>& y = scene.y;
        const std::vector<std::int32_t>& rowStart = scene.rowStart;
        const std::vector<std::int32_t>& rowCount = scene.rowCount;
        const std::vector<std::int32_t>& parent = scene.parent;
        const std::vector<std::int32_t>& parentRow = scene.parentRow;
        const std::vector<std::int32_t>& sceneIndex = scene.sceneIndex;
        const std::vector<std::int32_t>& order = scene.order;
        const std::vector<std::int32_t>& columnStart = scene.columnStart;
        const std::vector<std::int32_t>& columnCards = scene.columnCards;
        const std::vector<double>& connectorFromY = published.connectorFromY;
        const std::vector<double>& connectorToY = published.connectorToY;
    } source{*s};
    header[int(SceneSlot::cardCount)] = static_cast<std::int32_t>(n);
    header[int(SceneSlot::rowTotal)] = static_cast<std::int32_t>(s->rows.size());
    header[int(SceneSlot::columnCount)] = static_cast<std::int32_t>(s->columnTops.size());
    header[int(SceneSlot::kind)] = lumatrove::page::kindCode(s->kind);
#define LT_WRITE_ARRAY(name, type)                                                                        \
    static_assert(std::is_same_v<std::decay_t<decltype(source.name)>::value_type, lumatrove::page::type>); \
    header[int(SceneSlot::name)] = lumatrove::wasm::addressOf(source.name.data());                         \
    header[int(SceneSlot::name##Length)] = static_cast<std::int32_t>(source.name.size());
    LT_SCENE_ARRAYS(LT_WRITE_ARRAY)
#undef LT_WRITE_ARRAY
}

void appendLength(std::u16string& out, std::size_t n) {
    out += static_cast<char16_t>(n >> 16);
    out += static_cast<char16_t>(n & 0xFFFF);
}

}  // namespace

// A buffer of `capacity` bytes for the UTF-8 form of the text to stage.
LT_EXPORT(lt_text_bytes) char* lt_text_bytes(std::size_t capacity) {
    reading().dropIf(ReadingOf::Staged);
    landing().resize(capacity);
    return landing().data();
}

// Stages the well-formed UTF-8 in the landing buffer (which the page encodes natively, for a text
// without lone surrogates); returns the language-test bits.
LT_EXPORT(lt_text_stage_utf8) std::int32_t lt_text_stage_utf8(std::size_t len) {
    std::string bytes;
    bytes.swap(landing());
    len = std::min(len, bytes.size());
    std::u16string& units = staged();
    // Documents are mostly ASCII: widen that run directly, and decode only what follows it.
    makeRoom(units, len, false);
    units.resize(len);
    const std::size_t i = lumatrove::widenAscii(bytes.data(), len, units.data());
    if (i < len) {
        const std::u16string rest = lumatrove::fromUtf8(std::string_view(bytes.data() + i, len - i));
        units.resize(i);
        units += rest;
    }
    return testsOf(units);
}

// Room for a text of `len` UTF-16 code units, which the page writes in place (any text).
LT_EXPORT(lt_text_units) char16_t* lt_text_units(std::size_t len) {
    reading().dropIf(ReadingOf::Staged);
    makeRoom(staged(), len, false);
    staged().resize(len);
    return staged().data();
}

// Copies the held result into the text being written (after lt_text_units) at `at`, when it has
// exactly `len` units and fits there; returns whether it did. When it fills the whole text, the
// held result's reading goes with it to the staged text.
LT_EXPORT(lt_text_units_from_held) std::int32_t lt_text_units_from_held(std::size_t at, std::size_t len) {
    const std::u16string& held = lumatrove::wasm::heldResult();
    std::u16string& text = staged();
    if (held.size() != len || at > text.size() || text.size() - at < len) return 0;
    std::copy(held.begin(), held.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
    if (at == 0 && len == text.size() && reading().of == ReadingOf::Held) reading().of = ReadingOf::Staged;
    return 1;
}

// Stages the held result as the whole text, with its reading when it has one; returns the
// language-test bits. A result made with room to edit (see lt_format_staged) moves over without a
// copy; another is copied into room of its own.
LT_EXPORT(lt_text_stage_held) std::int32_t lt_text_stage_held() {
    std::u16string& held = lumatrove::wasm::heldResult();
    std::u16string& text = staged();
    reading().dropIf(ReadingOf::Staged);
    std::u16string().swap(text);
    if (held.capacity() >= held.size() + lumatrove::wasm::roomToEdit(held.size())) {
        text.swap(held);
    } else {
        makeRoom(text, held.size(), false);
        text.assign(held);
    }
    std::u16string().swap(held);
    if (reading().of == ReadingOf::Held) reading().of = ReadingOf::Staged;
    return testsOf(text);
}

// Frees the held result.
LT_EXPORT(lt_result_drop_held) void lt_result_drop_held() {
    reading().dropIf(ReadingOf::Held);
    std::u16string().swap(lumatrove::wasm::heldResult());
}

// The text written through lt_text_units is staged; returns the language-test bits.
LT_EXPORT(lt_text_stage_units) std::int32_t lt_text_stage_units() { return testsOf(staged()); }

// One change of a kept text: units [at, at + removed) give way to room for `inserted` units, which
// the page writes at the returned address; lt_text_stage_units then stages the result. Changes go
// in document order, each at its place in the text as changed so far.
LT_EXPORT(lt_text_splice) char16_t* lt_text_splice(std::size_t at, std::size_t removed, std::size_t inserted) {
    reading().dropIf(ReadingOf::Staged);
    std::u16string& text = staged();
    at = std::min(at, text.size());
    removed = std::min(removed, text.size() - at);
    makeRoom(text, text.size() - removed + inserted, true);
    text.replace(at, removed, inserted, u'\0');
    return text.data() + at;
}

// Rebuilds the scene from the staged text; returns the number of cards. With keepText the text
// stays staged, so the page can bring it to the editor's next version by its changes alone;
// otherwise it is released. The readers' lines and the trace wait in the log batch. A staged
// formatted paste comes with its reading (see TextReading), which is used instead of reading the
// text again: the same tree, kind and (no) reader lines. Whatever reading is left goes with the build.
LT_EXPORT(lt_scene_build) std::int32_t lt_scene_build(int decodeNestedStrings, int keepText) {
    current().reset();
    fillHeader(nullptr);
    lumatrove::DiagnosticLog log;
    if (reading().of == ReadingOf::Staged) {
        lumatrove::ContentParse parsed{std::move(*reading().tree), lumatrove::ContentKind::Json};
        reading().drop();
        current() = lumatrove::buildScene(std::move(parsed), decodeNestedStrings != 0, log, true);
    } else {
        reading().drop();
        current() = lumatrove::buildScene(staged(), decodeNestedStrings != 0, log, true);
    }
    if (!keepText) std::u16string().swap(staged());
    lumatrove::wasm::addToBatch(log);
    fillHeader(current().get());
    return header[int(SceneSlot::cardCount)];
}

LT_EXPORT(lt_scene_header) const std::int32_t* lt_scene_header() { return header; }

// Texts of rows [first, first + count) as the result: per row its type code, then name and value,
// each as a length in two units (high, low) followed by its code units.
LT_EXPORT(lt_scene_rows) void lt_scene_rows(std::int32_t first, std::int32_t count) {
    std::u16string out;
    const lumatrove::Scene* s = current().get();
    if (s && first >= 0 && count > 0) {
        const std::size_t end = std::min(s->rows.size(), std::size_t(first) + std::size_t(count));
        for (std::size_t r = std::size_t(first); r < end; ++r) {
            const lumatrove::GraphEntry entry = s->rowEntry(r);
            out += static_cast<char16_t>(lumatrove::page::rowTypeCode(entry.type));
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

// The scene as the command-line tool prints it (JSON, lone surrogates escaped), for the page's
// test hook.
LT_EXPORT(lt_scene_json) void lt_scene_json() {
    const lumatrove::Scene* s = current().get();
    lumatrove::wasm::setResult(s ? lumatrove::fromUtf8(lumatrove::sceneJson(*s)) : std::u16string(u"[]"));
}
