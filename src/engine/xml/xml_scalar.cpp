#include "engine/xml/xml_scalar.h"

#include <cmath>
#include <cstdint>

#include "engine/core/number_text.h"
#include "engine/core/text_helpers.h"
#include "engine/xml/xml_chars.h"

namespace lumatrove::xml {

namespace {

bool isExponentForm(double magnitude) {
    const std::u16string text = NumberText(magnitude);
    return text.find(u'e') != std::u16string::npos;
}

// Exponent form: sign, leading zeros, digits, optional "." and digits, "e"/"E", sign, one or more digits.
// Returns false when the text has another shape or when two or more zeros stand right before
// the exponent letter.
bool acceptExponentText(std::u16string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    std::size_t zeros = 0;
    while (i < n && t[i] == u'0') ++i, ++zeros;
    const std::size_t afterZeros = i;
    while (i < n && isAsciiDigit(t[i])) ++i;
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && isAsciiDigit(t[i])) ++i;
    }
    if (i >= n || (t[i] != u'e' && t[i] != u'E')) return false;
    if (zeros >= 2 && i == afterZeros) return false;  // '00e5'
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    const std::size_t expStart = i;
    while (i < n && isAsciiDigit(t[i])) ++i;
    return i == n && i > expStart;
}

// The three short forms in one pass, each exact as a double with at most one rounding, and each
// passing every check of the full conversion, so a number without further ado:
// - decimal: sign, then up to 15 digits (leading zeros count) with at most one ".";
// - hexadecimal: sign, "0x" and up to 13 hexadecimal digits;
// - exponent: as acceptExponentText takes it, with up to 15 digits after the leading zeros and a
//   power of ten within 22, so that one multiplication or division rounds correctly.
// Other texts are left to the full reading.
bool readShortNumber(std::u16string_view t, double& value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char16_t* p = t.data();
    const std::size_t n = t.size();
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (p[i] == u'+' || p[i] == u'-')) {
        negative = p[i] == u'-';
        ++i;
    }
    if (i + 1 < n && p[i] == u'0' && p[i + 1] == u'x') {
        if (n - i < 3 || n - i > 15) return false;
        std::uint64_t v = 0;
        for (i += 2; i < n; ++i) {
            if (!isHexDigit(p[i])) return false;
            v = v * 16 + static_cast<unsigned>(hexDigitValue(p[i]));
        }
        value = negative ? -static_cast<double>(v) : static_cast<double>(v);
        return true;
    }
    std::size_t zeros = 0;
    while (i < n && p[i] == u'0') ++i, ++zeros;
    const std::size_t afterZeros = i;
    // The digits before and after a "." in two tight loops; a run too long to be exact is refused
    // once it ends (its mantissa, wrapped, is never used).
    std::uint64_t mantissa = 0;
    auto readDigits = [&] {
        const std::size_t from = i;
        for (unsigned d = 0; i < n && (d = static_cast<unsigned>(p[i]) - u'0') < 10; ++i) mantissa = mantissa * 10 + d;
        return i - from;
    };
    std::size_t digits = readDigits();  // after the leading zeros
    std::size_t fractionDigits = 0;     // after the "."
    if (i < n && p[i] == u'.') {
        ++i;
        fractionDigits = readDigits();
        digits += fractionDigits;
    }
    if (digits > 15) return false;
    const int fraction = static_cast<int>(fractionDigits);
    if (i == n) {
        const std::size_t all = zeros + static_cast<std::size_t>(digits);
        if (all == 0 || all > 15) return false;
        value = static_cast<double>(mantissa) / kPowers[fraction];
        if (negative) value = -value;
        return true;
    }
    if (p[i] != u'e' && p[i] != u'E') return false;
    if (digits == 0 && zeros == 0) return false;   // no digit before the exponent
    if (zeros >= 2 && i == afterZeros) return false;  // '00e5'
    ++i;
    bool negativeExponent = false;
    if (i < n && (p[i] == u'+' || p[i] == u'-')) {
        negativeExponent = p[i] == u'-';
        ++i;
    }
    if (i >= n || n - i > 3) return false;
    int exponent = 0;
    for (; i < n; ++i) {
        const unsigned d = static_cast<unsigned>(p[i]) - u'0';
        if (d >= 10) return false;
        exponent = exponent * 10 + static_cast<int>(d);
    }
    const int power = (negativeExponent ? -exponent : exponent) - fraction;
    if (power < -22 || power > 22) return false;
    double v = static_cast<double>(mantissa);
    v = power < 0 ? v / kPowers[-power] : v * kPowers[power];
    value = negative ? -v : v;
    return true;
}

}  // namespace

Value convertScalar(Document& doc, std::u16string_view piece) {
    const std::u16string_view t = trimSpace(piece);
    auto asString = [&] { return doc.string(piece); };
    if (t.empty()) return asString();
    // Only these first characters can lead to a boolean or a finite number.
    const char16_t first = t[0];
    if (!(isAsciiDigit(first) || first == u'+' || first == u'-' || first == u'.' || first == u't' ||
          first == u'f')) {
        return asString();
    }
    if (first == u't' || first == u'f') {
        // No number starts with a letter.
        if (t == u"true") return Value::boolean(true);
        if (t == u"false") return Value::boolean(false);
        return asString();
    }
    if (t == u"0") return Value::number(0.0);
    double quick = 0;
    if (readShortNumber(t, quick)) {
        return Value::number(quick);
    }

    const bool hasSign = first == u'+' || first == u'-';
    const bool negative = first == u'-';
    const std::u16string_view unsigned_ = t.substr(hasSign ? 1 : 0);

    // Hexadecimal with a lower-case "x" only, sign allowed.
    if (unsigned_.size() > 2 && unsigned_[0] == u'0' && unsigned_[1] == u'x') {
        bool allHex = true;
        for (std::size_t k = 2; k < unsigned_.size(); ++k) {
            if (!isHexDigit(unsigned_[k])) {
                allHex = false;
                break;
            }
        }
        if (allHex) {
            const std::optional<double> v = readNumberText(unsigned_);
            if (v) return Value::number(negative ? -*v : *v);
        }
    }

    const std::optional<double> read = readNumberText(t);
    if (!read || !std::isfinite(*read)) return asString();
    const double v = *read;

    if (t.find_first_of(u"eE") != std::u16string_view::npos) {
        return acceptExponentText(t) ? Value::number(v) : asString();
    }

    // Sign, zeros, then digits with at most one ".".
    std::size_t i = hasSign ? 1 : 0;
    while (i < t.size() && t[i] == u'0') ++i;
    const std::u16string_view digits = t.substr(i);
    bool seenDot = false;
    for (char16_t c : digits) {
        if (c == u'.') {
            if (seenDot) return asString();
            seenDot = true;
        } else if (!isAsciiDigit(c)) {
            return asString();
        }
    }
    if (v == 0) return Value::number(v);
    // Up to 15 digits always come back as the same digits, so the comparison below would pass.
    if (digits.size() - (seenDot ? 1 : 0) <= 15) return Value::number(v);
    const double magnitude = std::fabs(v);
    if (isExponentForm(magnitude)) return Value::number(v);

    std::u16string normal(digits);
    if (seenDot) {
        while (!normal.empty() && normal.back() == u'0') normal.pop_back();
        if (!normal.empty() && normal.back() == u'.') normal.pop_back();
        if (!normal.empty() && normal.front() == u'.') normal.insert(normal.begin(), u'0');
    }
    // Texts that a double cannot hold digit for digit stay strings.
    if (NumberText(magnitude) == normal) return Value::number(v);
    return asString();
}

void appendTextForm(const Value& piece, std::u16string& out) {
    switch (piece.kind()) {
        case ValueKind::String:
            out += piece.asString();
            break;
        case ValueKind::Number:
            out += NumberText(piece.asNumber());
            break;
        case ValueKind::Boolean:
            out += piece.asBoolean() ? u"true" : u"false";
            break;
        default:
            break;
    }
}

}  // namespace lumatrove::xml
