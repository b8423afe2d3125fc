// Scalar resolution for the YAML reader: the YAML 1.2 core schema (every number a double) and,
// for documents that declare "%YAML 1.1", the YAML 1.1 type rules mapped onto the same kinds.
#pragma once

#include <optional>
#include <string_view>

#include "engine/core/value_tree.h"

namespace lumatrove::yaml {

enum class Schema : std::uint8_t { Core, Yaml11 };

// The value of an untagged plain scalar.
Value resolvePlainScalar(Document& doc, std::u16string_view text, Schema schema);

// Whether an untagged plain scalar with this text is a string.
bool plainScalarIsString(std::u16string_view text, Schema schema);

// The prefix of the core schema's tags ("!!str" is short for "tag:yaml.org,2002:str").
inline constexpr std::u16string_view kCoreTagPrefix = u"tag:yaml.org,2002:";

// The kinds a core tag (kCoreTagPrefix + name) may force a scalar into.
enum class ScalarTag : std::uint8_t { Str, Null, Bool, Int, Float, Unknown };
ScalarTag scalarTagOf(std::u16string_view coreName);

// Reads text as the given kind; nothing when the text does not match that kind.
std::optional<Value> resolveTaggedScalar(Document& doc, ScalarTag tag, std::u16string_view text, Schema schema);

}  // namespace lumatrove::yaml
