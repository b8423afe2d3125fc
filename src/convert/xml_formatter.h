// The XML pretty-printer used on paste: its own reading of the text into a node tree, then a
// writer with two spaces per level that keeps inline text content on one line.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert/result.h"

namespace lumatrove {

// Elements nested deeper than this fail the formatting (the output would grow with the square
// of the depth).
inline constexpr std::size_t kMaxFormatXmlDepth = 1000;

// Formats an XML text, or fails with a description: no element at the top level, a second
// top-level element, text at the top level or left after the document, a processing instruction
// without "?>", a start tag whose attributes cannot be read, or nesting beyond the bound.
TextResult formatXml(std::u16string_view text);

}  // namespace lumatrove
