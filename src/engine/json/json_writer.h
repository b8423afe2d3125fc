// Writes a value tree as JSON text: two-space indentation as UTF-16, or any layout streamed as UTF-8.
#pragma once

#include "engine/core/result.h"
#include "engine/core/utf8_writer.h"

namespace lumatrove {

struct JsonLayout {
    int indent = 2;        // spaces per level, 0 to 8
    bool compact = false;  // one line, no spaces
};

// Line feeds between lines, no final line feed; index keys first as the tree orders them.
// NaN and +-Infinity are written as null, lone surrogates as lower-case \udxxx. Never fails.
std::u16string writeJson(const Value& value);

// The same text streamed as UTF-8 with the layout given; at two spaces it is writeJson's text,
// byte for byte once in UTF-8.
void writeJson(const Value& value, Utf8Writer& out, const JsonLayout& layout);

}  // namespace lumatrove
