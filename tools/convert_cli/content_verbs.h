// The verbs over the YAML reader and the content pipeline (read yaml, parse, format, kind).
#pragma once

#include "cli.h"

namespace lumatrove::cli {

int readYamlVerb(InputText& input, Session& session);
// parseContent, or decodeNested of it with --enhanced when the value is a collection.
int parseVerb(InputText& input, Session& session);
// formatPaste's formatted text.
int formatVerb(InputText& input, Session& session);
// formatPaste's kind name.
int kindVerb(InputText& input, Session& session);

}  // namespace lumatrove::cli
