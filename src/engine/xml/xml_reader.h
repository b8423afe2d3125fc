// The XML reader: a lenient scan of an XML text into a value tree. Elements become object keys
// (repeated names become arrays), attributes become "@"-prefixed keys, text becomes "#text" or
// the element's value, and numeric or boolean text becomes numbers or booleans.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/core/limits.h"
#include "engine/core/result.h"

namespace lumatrove {

// Reads an XML text into an object keyed by the top-level elements and processing instructions,
// or fails with a description. Never throws; nesting and entity expansion are bounded.
ParseResult parseXml(std::u16string_view text);

}  // namespace lumatrove
