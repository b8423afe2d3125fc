// Writes a value tree as block-style YAML that our own YAML reader reads back to an equal tree,
// key order included. Strings go plain where that reads back as the same string under the YAML 1.2
// core schema, our reader and the YAML 1.1 rules (timestamps included) alike; otherwise
// single-quoted, or double-quoted when they hold characters that need escapes (tabs, controls,
// line separators, lone surrogates: a lone surrogate is the value, so it stays, as "\uD800").
// Multi-line strings become literal block scalars where that keeps every character and no line
// holds white space only; empty collections are written `{}` and `[]`. Every line ends with a
// line feed.
#pragma once

#include <cstddef>
#include <string>

#include "engine/core/limits.h"
#include "engine/core/result.h"
#include "engine/core/utf8_writer.h"

namespace lumatrove {

struct YamlStyle {
    // Spaces per mapping level, 1 to 8 (sequence items take at least 2, the width of "- ").
    int indent = 2;
};

// Streams the YAML text into `out`. False (with `error` set, and nothing written) when collections
// nest deeper than kMaxYamlNesting, empty ones included.
bool writeYaml(const Value& value, Utf8Writer& out, const YamlStyle& style, std::string& error);

// The same as one text.
TextResult writeYaml(const Value& value, const YamlStyle& style = {});

}  // namespace lumatrove
