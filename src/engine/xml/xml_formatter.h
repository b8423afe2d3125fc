// The XML pretty-printer used on paste: its own reading of the text into a list of tokens, then a
// writer with two spaces per level that keeps inline text content on one line.
//
// It scans with the same core as the reader (xml_chars.h: the class table, white space, the
// searches for "<", "-->", "]]>" and "?>"). Its rules differ from the reader's on purpose, because
// it must give back the text as written rather than a value:
// - nothing is decoded: entity references, CDATA sections, comments and the document type
//   declaration are kept whole, and line ends are unified only in the output;
// - names are read by character sets (an end tag's name from a narrower set that leaves out most
//   non-Latin letters), where the reader splits a tag at its first white space;
// - a processing instruction ends at the first "?>" even inside quotes;
// - an unquoted attribute value is read (the reader skips the attribute), and an attribute
//   without "=" fails the formatting (the reader ignores it);
// - the document must be one element with only comments, instructions and a document type
//   declaration around it (the reader takes any sequence and drops stray text);
// - "#text" is an ordinary element name here (the reader refuses it, as it is the reader's text
//   key), and nesting is bounded at 1000 levels instead of the reader's 101.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/core/limits.h"
#include "engine/core/result.h"

namespace lumatrove {

// Formats an XML text, or fails with a description: no element at the top level, a second
// top-level element, text at the top level or left after the document, a processing instruction
// without "?>", a start tag whose attributes cannot be read, nesting beyond the bound, a text of
// 2^32 - 1 code units or more, or an output beyond `maxOutputLength` code units.
TextResult formatXml(std::u16string_view text, std::size_t maxOutputLength = kFormatXmlOutputLimit);

}  // namespace lumatrove
