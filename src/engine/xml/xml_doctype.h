// The document type declaration of the XML reader: its nesting, the internal subset with entity,
// element and notation declarations, its limits, and the filter that keeps entity values which
// could carry active content from being registered.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/limits.h"
#include "engine/xml/xml_entities.h"

namespace lumatrove::xml {

// Reads the declaration whose "<!D" stands at `start`. On success `end` is the position after
// its closing ">" and `entities` holds the entities it registers; otherwise `error` says why.
bool readDocType(std::u16string_view text, std::size_t start, std::size_t& end, EntityMap& entities,
                 std::string& error);

// True when an entity value holds markup or text that could carry active content.
bool isActiveEntityValue(std::u16string_view value);

// An XML name, optionally with one prefix and colon ("a", "x:a"; not ":a", "a:", "a:b:c").
bool isXmlEntityName(std::u16string_view name);

}  // namespace lumatrove::xml
