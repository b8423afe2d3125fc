// The scalar conversion of an XML text piece: a boolean, a number, or the piece itself.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/value_tree.h"

namespace lumatrove::xml {

// Examines the trimmed piece; when the result is a string it is the piece exactly as given.
Value convertScalar(Document& doc, std::u16string_view piece);

// The text form of a converted piece: the string itself, NumberText of a number, "true"/"false".
void appendTextForm(const Value& piece, std::u16string& out);

}  // namespace lumatrove::xml
