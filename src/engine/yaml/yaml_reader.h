// Our own YAML 1.2 reader (it also runs inside the page as WebAssembly, so no library).
// One reading of a text gives both the value and what the YAML detection test needs, so a text
// that turns out to be YAML is read only once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/value_tree.h"

namespace lumatrove {

// One reading of a text as YAML: the value or the failure, plus the warnings met on the way.
struct YamlReading {
    bool ok = false;
    Document value;
    std::string error;                  // line and column included
    std::vector<std::string> warnings;  // in the order met
    bool explicitTag = false;           // the top-level node carried an explicit tag
};

// Reads exactly one YAML document (core schema, or YAML 1.1 rules under "%YAML 1.1").
YamlReading readYaml(std::u16string_view text);

// The reading as a ParseResult; its warnings are appended to the log.
ParseResult parseYaml(std::u16string_view text, DiagnosticLog& log);

// The YAML detection test, judged from a reading of this same text.
bool isYamlText(std::u16string_view text, const YamlReading& reading);
// The same, reading the text itself; the reading's warnings are appended to the log.
bool isYamlText(std::u16string_view text, DiagnosticLog& log);

}  // namespace lumatrove
