// Writes a value tree as JSON text with two-space indentation.
#pragma once

#include "convert/result.h"

namespace lumatrove {

// Line feeds between lines, no final line feed; index keys first as the tree orders them.
// NaN and +-Infinity are written as null, lone surrogates as lower-case \udxxx. Never fails.
std::u16string writeJson(const Value& value);

}  // namespace lumatrove
