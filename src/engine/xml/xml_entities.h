// Entity references in XML text and attribute values: the five predefined names, names declared
// by the document type declaration, and numeric references (kept, or removed when they name a
// code point that may not appear).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/limits.h"

namespace lumatrove::xml {

using EntityMap = std::map<std::u16string, std::u16string, std::less<>>;

struct EntityState {
    EntityMap declared;
    bool xml11 = false;
    std::size_t expansion = 0;
};

// Writes `text` with its references decoded and its line ends unified (CR LF and a lone CR become
// LF) to `out`, in one pass. Returns false when the expansion total goes above kMaxExpansionTotal.
bool decodeEntities(std::u16string_view text, EntityState& state, std::u16string& out);

}  // namespace lumatrove::xml
