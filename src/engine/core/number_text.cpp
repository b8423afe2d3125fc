#include "engine/core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace lumatrove {

namespace {

// Values with one or two decimals (prices, measures), the common kind that is not whole, without the
// shortest-digits search: when k / 100 is the same double, the decimal k / 100 reads back as the value,
// and below 1e13 the doubles are too close together for any other string of at most two decimals to
// do so; fewer digits would have fewer decimals, so k with its trailing zero dropped is the shortest.
bool appendCents(std::string& out, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 0.01 && magnitude < 1e13)) return false;
    const double scaled = std::nearbyint(magnitude * 100);
    if (scaled / 100 != magnitude) return false;
    auto cents = static_cast<unsigned long long>(scaled);
    if (cents % 100 == 0) return false;  // whole: the usual path spells those
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    const unsigned fraction = static_cast<unsigned>(cents % 100);
    if (fraction % 10 != 0) *--p = static_cast<char>('0' + fraction % 10);
    *--p = static_cast<char>('0' + fraction / 10);
    *--p = '.';
    cents /= 100;
    do {
        *--p = static_cast<char>('0' + cents % 10);
        cents /= 10;
    } while (cents);
    if (value < 0) *--p = '-';
    out.assign(p, end);
    return true;
}

}  // namespace

std::string numberTextAscii(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0";
    std::string out;
    if (appendCents(out, value)) return out;
    if (value < 0) {
        out.push_back('-');
        value = -value;
    }
    // Shortest round-trip digits come from to_chars in scientific form: d[.ddd]e±XX.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    *r.ptr = '\0';  // atoi below reads up to the terminator
    const char* p = buf;
    const char* end = r.ptr;
    char digits[32];
    int k = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[k++] = *p;
        ++p;
    }
    int exp10 = 0;
    if (p < end) exp10 = std::atoi(p + 1);  // "e+21" / "e-07"; atoi takes the sign
    const int n = exp10 + 1;                // value = 0.digits x 10^n
    if (k <= n && n <= 21) {
        out.append(digits, k);
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, n);
        out.push_back('.');
        out.append(digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-n), '0');
        out.append(digits, k);
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits + 1, k - 1);
        }
        out.push_back('e');
        const int e = n - 1;
        out.push_back(e > 0 ? '+' : '-');
        out.append(std::to_string(e > 0 ? e : -e));
    }
    return out;
}

std::u16string NumberText(double value) {
    const std::string ascii = numberTextAscii(value);
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace lumatrove
