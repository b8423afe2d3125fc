// The verbs over the YAML reader and the content pipeline (read yaml, parse, format, kind).
#pragma once

#include <string_view>

#include "cli.h"

namespace lumatrove::cli {

// The text parse and scene read: the input without its final line end, unless it is YAML.
std::u16string_view contentText(std::u16string_view text);

int readYamlVerb(InputText& input, Session& session);
// parseContent, or decodeNested of it with --enhanced when the value is a collection.
int parseVerb(InputText& input, Session& session);
// formatPaste's formatted text.
int formatVerb(InputText& input, Session& session);
// formatPaste's kind name.
int kindVerb(InputText& input, Session& session);

}  // namespace lumatrove::cli
