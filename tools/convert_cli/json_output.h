// The JSON text of a value tree streamed as UTF-8, with the layout the options ask for. At two
// spaces it is the same text as the engine's writeJson, byte for byte once in UTF-8.
#pragma once

#include "convert/utf8_writer.h"
#include "convert/value_tree.h"

namespace lumatrove::cli {

struct JsonLayout {
    int indent = 2;        // spaces per level, 0 to 8
    bool compact = false;  // one line, no spaces
};

// NaN and +-Infinity as null, lone surrogates as \udxxx, index keys first as the tree orders them.
void writeJsonUtf8(const Value& value, Utf8Writer& out, const JsonLayout& layout);

}  // namespace lumatrove::cli
