// The verbs over the YAML reader and the content pipeline (read yaml, parse, format, kind).
#pragma once

#include <string_view>

namespace lumatrove::cli {

int readYamlVerb(std::u16string_view input);
// writeJson of parseContent, or of decodeNested of it when `decodeNestedStrings`.
int parseVerb(std::u16string_view input, bool decodeNestedStrings);
// formatPaste's formatted text.
int formatVerb(std::u16string_view input, bool decodeNestedStrings);
// formatPaste's kind name.
int kindVerb(std::u16string_view input, bool decodeNestedStrings);

}  // namespace lumatrove::cli
