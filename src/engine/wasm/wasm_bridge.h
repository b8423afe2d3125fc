// Helpers shared by the WebAssembly exports: text crosses as UTF-16 code units in wasm memory,
// string results are parked in one buffer the page reads right after the call, and diagnostic
// lines are gathered into the log batch, which the page writes after each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/core/value_tree.h"

#define LT_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace lumatrove::wasm {

// The text the page placed at ptr (len UTF-16 code units).
inline std::u16string_view inputText(const char16_t* ptr, std::size_t len) { return {ptr, len}; }

// A pointer as the page reads it from a header: its offset in wasm memory.
template <typename T>
std::int32_t addressOf(const T* p) {
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// Parks a UTF-16 result for lt_result_ptr/lt_result_len.
void setResult(std::u16string text);
std::u16string& resultBuffer();

// The text of the current editor update (or paste), staged once by the page; see scene_exports.cpp.
std::u16string& stagedText();

// The room to spare a staged text of `len` units is made with, so that typing into it does not make
// it grow: a growing copy would be held twice at once (on top of the scene of the text before), and
// doubled, in a memory that never shrinks.
inline std::size_t roomToEdit(std::size_t len) { return len / 64 > 4096 ? len / 64 : 4096; }

// A result the page read and asked to keep: a formatted paste, which goes into the editor and is
// staged right after, from here rather than copied back unit by unit.
std::u16string& heldResult();

// The tree of a formatted paste, when reading its text again would give exactly that tree. It goes
// with that text from the result to the held result to the staged text, whose scene build takes it,
// and is dropped as soon as the text it belongs to is, or another text is staged: it never outlives
// the change it was made for.
enum class ReadingOf { None, Result, Held, Staged };
struct TextReading {
    std::optional<Document> tree;
    ReadingOf of = ReadingOf::None;

    void drop() {
        tree.reset();
        of = ReadingOf::None;
    }
    // Drops it when it belongs to `text`, which is going away or being replaced.
    void dropIf(ReadingOf text) {
        if (of == text) drop();
    }
};
TextReading& textReading();

}  // namespace lumatrove::wasm
