// The text form of a number: shortest round-trip digits laid out as "1e+21", "1.5e-7",
// "0.000001", "123000000000000000000"; NaN, Infinity, -Infinity; -0 gives "0".
#pragma once

#include <string>

namespace lumatrove {

std::u16string NumberText(double value);

// The same text in ASCII, for writers that build narrow text.
std::string numberTextAscii(double value);

}  // namespace lumatrove
