// Writes a value tree as JSON text: two-space indentation as UTF-16, or any layout streamed as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/core/utf8_writer.h"

namespace lumatrove {

// Terminal escape sequences put before tokens of each kind; `reset` follows every such token.
struct JsonColours {
    std::string_view null, boolean, number, string, key, punctuation, reset;
};

struct JsonLayout {
    int indent = 2;        // spaces per level, 0 to 8
    bool compact = false;  // one line, no spaces
    bool tabs = false;     // one tab per level instead of `indent` spaces
    bool sortKeys = false;  // object keys in code point order instead of the tree's order
    const JsonColours* colours = nullptr;  // none when null
};

// Line feeds between lines, no final line feed; index keys first as the tree orders them.
// NaN and +-Infinity are written as null, lone surrogates as lower-case \udxxx. Never fails.
// With `room`, the text is made with room(its length) units to spare: a text that is edited in place
// afterwards does not have to be copied to grow.
std::u16string writeJson(const Value& value, std::size_t (*room)(std::size_t length) = nullptr);

// The same text streamed as UTF-8 with the layout given; at two spaces it is writeJson's text,
// byte for byte once in UTF-8.
void writeJson(const Value& value, Utf8Writer& out, const JsonLayout& layout);

}  // namespace lumatrove
