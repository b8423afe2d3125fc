// snprintf and __snprintf_chk for this program, fast at the lone numbers cairo prints.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace lumatrove::cli {

// Formats one number as vsnprintf(out, size, format, args) would, with the same characters, the same
// truncation and the same result, when format is exactly one of "%d", "%u", "%ld", "%lu", "%x", "%0Nx",
// "%0*x", "%f", "%.Nf" or "%.*f" (N of one or two digits) and the number is one it handles: a width of
// 0 to 64; a finite double, a precision of 0 to 64, a "." decimal point and rounding to nearest.
// Returns false, having read nothing from args (a copy is read), for every other case: the caller then
// asks libc.
bool formatNumber(char* out, std::size_t size, const char* format, va_list args, int& length) noexcept;

}  // namespace lumatrove::cli
