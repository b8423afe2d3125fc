// The verbs over the YAML reader and the content pipeline (read yaml, parse, format, kind).
#pragma once

#include <string>

#include "cli.h"

namespace lumatrove::cli {

int readYamlVerb(std::u16string input, Session& session);
// parseContent, or decodeNested of it with --enhanced when the value is a collection.
int parseVerb(std::u16string input, Session& session);
// formatPaste's formatted text.
int formatVerb(std::u16string input, Session& session);
// formatPaste's kind name.
int kindVerb(std::u16string input, Session& session);

}  // namespace lumatrove::cli
