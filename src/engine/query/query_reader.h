// Reading of the query string inside a text (a URL or a bare "?a=1&b=2").
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/core/result.h"

namespace lumatrove {

// Position of the leftmost "?" that is followed by a pair (one or more characters other than "&"
// and "=", then "="), or npos.
std::size_t findQueryStart(std::u16string_view text) noexcept;

// The run of pairs after that "?" as an object: keys verbatim, values percent-decoded as strict
// UTF-8 ("+" stays "+"), a repeated key gathering its values in an array. Fails with
// "query format" when there is no such "?", and on a bad "%" escape or bytes that are not UTF-8.
ParseResult parseQuery(std::u16string_view text);

}  // namespace lumatrove
