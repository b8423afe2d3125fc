// Strict RFC 8259 reading of a whole text into a value tree.
#pragma once

#include <string_view>

#include "engine/core/limits.h"
#include "engine/core/result.h"

namespace lumatrove {

// Reads the untrimmed text as exactly one JSON value. White space between tokens is only space,
// tab, LF and CR. Escapes are decoded (a lone surrogate from \u is kept), numbers become the
// nearest double (out of range: +-Infinity or +-0), a repeated key keeps its first place and takes
// the later value. Fails with a description that names the line and column.
ParseResult parseJson(std::u16string_view text);

}  // namespace lumatrove
