// NumberText against a reference: for doubles from the input's bit patterns (8 bytes each), our
// text equals the shortest round-trip digits of std::to_chars laid out by JavaScript's
// Number::toString rules, and numberTextAscii gives the same text.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/number_text.h"
#include "fuzz_input.h"
#include "tree_compare.h"

namespace {

// Number::toString(10) from the shortest digits: value = 0.d1...dk x 10^n.
std::string javaScriptText(double d) {
    if (std::isnan(d)) return "NaN";
    if (d == 0) return "0";  // -0 too
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
    if (ec != std::errc()) std::abort();
    const std::string sci(buf, end);  // "d.ddde+XX" or "de-XX"
    const std::size_t e = sci.find('e');
    std::string digits = sci.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);  // drop the "."
    const int n = std::atoi(sci.c_str() + e + 1) + 1;
    const int k = static_cast<int>(digits.size());
    std::string out = d < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits + std::string(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        const int exponent = n - 1;
        out += digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each 8 bytes give a double by its bits, and a number of hundredths (the decimals of prices,
    // which take a shorter way), as its digits are rarely found by chance.
    const std::size_t words = size / 8;
    for (std::size_t i = 0; i < 2 * words; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, data + i % words * 8, sizeof bits);
        double d;
        if (i < words) {
            std::memcpy(&d, &bits, sizeof d);
        } else {
            d = static_cast<double>(static_cast<std::int64_t>(bits) >> (bits & 63)) / 100;
        }
        const std::string expected = javaScriptText(d);
        const std::u16string ours = lumatrove::NumberText(d);
        if (lumatrove::toUtf8(ours) != expected) {
            lumatrove::fuzz::propertyFailed("NumberText differs from the shortest digits in JavaScript's layout (ours first)",
                                            ours, lumatrove::fromUtf8(expected));
        }
        if (lumatrove::numberTextAscii(d) != expected) {
            lumatrove::fuzz::propertyFailed("numberTextAscii differs from NumberText", ours,
                                            lumatrove::fromUtf8(lumatrove::numberTextAscii(d)));
        }
    }
    return 0;
}
