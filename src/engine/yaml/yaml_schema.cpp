/*
 * Decides which value the text of a YAML scalar stands for: null, a boolean, a double or a string.
 * An untagged scalar goes through resolveNonString, which filters on the first character and then
 * tries the null, boolean, integer and float recognizers of the chosen schema; text that none
 * accepts is a string. A tagged scalar goes straight to the recognizers of its tag. The
 * recognizers check the form of the text before any digits reach decimalValue or radixValue, and
 * an empty optional means "not this type". Nothing is remembered between calls, and any schema
 * other than Core takes the YAML 1.1 rules.
 */
#include "engine/yaml/yaml_schema.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <fast_float/fast_float.h>

#include "engine/core/text_helpers.h"

namespace lumatrove::yaml {

namespace {

// Exact, case-sensitive match against a short list, so "nULL" is not found among "null", "Null"
// and "NULL". Comparing sizes first also keeps the index inside both views.
bool equalsAny(std::u16string_view text, std::initializer_list<std::u16string_view> words) noexcept {
    for (std::u16string_view w : words) {
        if (w.size() != text.size()) continue;
        std::size_t i = 0;
        while (i < w.size() && w[i] == text[i]) ++i;
        if (i == w.size()) return true;
    }
    return false;
}

// [-+]? digits ( "." digits )? with 1 to 15 digits in all: the mantissa and the power of ten are
// exact doubles, so one division rounds correctly. Nothing for any other form.
std::optional<double> shortDecimalValue(std::u16string_view text) noexcept {
    // Indexed by the number of fraction digits, which cannot pass 15 because the digit count is
    // capped there. Any 15-digit integer is below 2^53, so a double holds it exactly.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                         1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;  // digits after the ".", once one is seen
    for (; i < n; ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            // Leading zeros and fraction digits count too. The cap also keeps the 64-bit mantissa
            // far from overflow.
            if (++digits > 15) return std::nullopt;
            mantissa = mantissa * 10 + static_cast<unsigned>(c - u'0');
            // fraction is -1 until the "." is seen, so integer digits leave it alone; a second "."
            // falls through to the refusal below.
            if (fraction >= 0) ++fraction;
        } else if (c == u'.' && fraction < 0) {
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    double value = static_cast<double>(mantissa);
    // "12.50" gives mantissa 1250 and fraction 2, so 1250 / 100 = 12.5. Multiplying by 0.01
    // instead would round twice, since 0.01 is not an exact double.
    if (fraction > 0) value /= kPowers[fraction];
    // The sign is applied to the double, not to the integer mantissa, so "-0" keeps its negative
    // zero.
    return negative ? -value : value;
}

// The nearest double of an ASCII decimal numeral (checked by the caller).
double decimalValue(std::u16string_view text) {
    // What remains below is longer numerals and those with an exponent or underscores.
    if (const std::optional<double> quick = shortDecimalValue(text)) return *quick;
    // Short numerals (nearly all) are copied to the stack; "0" in front and behind makes ".5" and
    // "1." read as they mean.
    char small[64];
    std::string large;
    char* buf = small;
    // The copy can grow by two characters, a "0" at each end, so three spare places are enough.
    if (text.size() + 3 > sizeof small) {
        large.resize(text.size() + 3);
        buf = large.data();
    }
    std::size_t n = 0;
    bool negative = false;
    for (char16_t c : text) {
        // "+" is dropped wherever it stands, in front and in an exponent alike: "1e+5" is read as
        // "1e5".
        if (c == u'_' || c == u'+') continue;
        // Only a "-" ahead of the first copied character is the sign of the number. A later one
        // belongs to the exponent and is copied, as in "2e-3".
        if (c == u'-' && n == 0 && !negative) {
            negative = true;
            continue;
        }
        if (c == u'.' && n == 0) buf[n++] = '0';
        // The narrowing loses nothing only because callers have already limited the text to ASCII.
        buf[n++] = static_cast<char>(c);
    }
    if (n > 0 && buf[n - 1] == '.') buf[n++] = '0';
    double value = 0;
    const char* first = buf;
    const char* last = buf + n;
    auto result = fast_float::from_chars(first, last, value);
    // The parser stops at the first character it cannot use, so the end pointer is compared as
    // well: a numeral read only in part must not pass for a number.
    if (result.ec != std::errc() || result.ptr != last) return std::numeric_limits<double>::quiet_NaN();
    return negative ? -value : value;
}

// Digits in base 2, 8 or 16 to the nearest double (not rounded digit by digit); underscores
// skipped when allowed. Empty or a bad digit gives nothing.
std::optional<double> radixValue(std::u16string_view digits, int base, bool underscores) {
    // Bits per digit: 4 for base 16, 3 for base 8, and 1 for base 2.
    const int bits = base == 16 ? 4 : base == 8 ? 3 : 1;
    if (!underscores || digits.find(u'_') == std::u16string_view::npos) return radixToDouble(digits, bits);
    std::u16string clean;
    clean.reserve(digits.size());
    for (char16_t c : digits) {
        if (c != u'_') clean.push_back(c);
    }
    // Digits made up of underscores alone, as in "0b_", count as zero, unlike digits that were
    // empty from the start.
    if (clean.empty()) return 0.0;
    return radixToDouble(clean, bits);
}

// --- YAML 1.2 core schema -------------------------------------------------------------------

bool coreNull(std::u16string_view t) {
    if (t.size() == 4) return equalsAny(t, {u"null", u"Null", u"NULL"});
    return t.empty() || (t.size() == 1 && t[0] == u'~');
}

// An empty result means "not a boolean", which callers must keep apart from a contained false.
std::optional<bool> coreBool(std::u16string_view t) {
    if (t.size() == 4 && equalsAny(t, {u"true", u"True", u"TRUE"})) return true;
    if (t.size() == 5 && equalsAny(t, {u"false", u"False", u"FALSE"})) return false;
    return std::nullopt;
}

// The prefixed forms take no sign: "0x1F" is 31, but "-0x1F" reaches the digit loop and is refused
// at the "x". A leading zero has no meaning here, so "012" is 12.
std::optional<double> coreInt(std::u16string_view t) {
    if (t.size() > 2 && t[0] == u'0' && t[1] == u'o') return radixValue(t.substr(2), 8, false);
    if (t.size() > 2 && t[0] == u'0' && t[1] == u'x') return radixValue(t.substr(2), 16, false);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    // A lone sign, or empty text, has no digits and is not an integer.
    if (i == t.size()) return std::nullopt;
    for (std::size_t k = i; k < t.size(); ++k) {
        if (!isAsciiDigit(t[k])) return std::nullopt;
    }
    return decimalValue(t);
}

std::optional<double> specialFloat(std::u16string_view t) {
    std::u16string_view rest = t;
    double sign = 1;
    if (!rest.empty() && (rest[0] == u'-' || rest[0] == u'+')) {
        sign = rest[0] == u'-' ? -1 : 1;
        rest.remove_prefix(1);
    }
    if (equalsAny(rest, {u".inf", u".Inf", u".INF"})) return sign * std::numeric_limits<double>::infinity();
    // Compared with the whole text, not with the part after the sign, so "-.inf" is a number but
    // "-.nan" is not.
    if (equalsAny(t, {u".nan", u".NaN", u".NAN"})) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
std::optional<double> coreFloat(std::u16string_view t) {
    if (auto s = specialFloat(t)) return s;
    std::size_t i = 0;
    const std::size_t n = t.size();
    if (i < n && (t[i] == u'-' || t[i] == u'+')) ++i;
    std::size_t intDigits = 0;
    while (i < n && isAsciiDigit(t[i])) {
        ++i;
        ++intDigits;
    }
    std::size_t fracDigits = 0;
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && isAsciiDigit(t[i])) {
            ++i;
            ++fracDigits;
        }
        // One side of the "." may be empty but not both: "1." and ".5" pass, "." does not.
        if (intDigits == 0 && fracDigits == 0) return std::nullopt;
    } else if (intDigits == 0) {
        return std::nullopt;
    }
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'-' || t[i] == u'+')) ++i;
        std::size_t expDigits = 0;
        while (i < n && isAsciiDigit(t[i])) {
            ++i;
            ++expDigits;
        }
        // An "e" must be followed by at least one digit, so "1e" and "1e+" stay strings.
        if (expDigits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    // The scan above only checked the form; the value is computed from the whole text, sign
    // included.
    return decimalValue(t);
}

// --- YAML 1.1 types ------------------------------------------------------------------------

bool yaml11Null(std::u16string_view t) { return coreNull(t); }

std::optional<bool> yaml11Bool(std::u16string_view t) {
    // The single letters and the yes/no and on/off words are booleans under YAML 1.1 only;
    // coreBool leaves them as strings.
    if (equalsAny(t, {u"y", u"Y", u"yes", u"Yes", u"YES", u"true", u"True", u"TRUE", u"on", u"On", u"ON"})) return true;
    if (equalsAny(t, {u"n", u"N", u"no", u"No", u"NO", u"false", u"False", u"FALSE", u"off", u"Off", u"OFF"}))
        return false;
    return std::nullopt;
}

// Base 60: digits groups separated by ":" ("1:30" is 90), the first group without a leading zero.
std::optional<double> sexagesimal(std::u16string_view t, bool fraction) {
    // Each group shifts the total by a factor of 60: "1:5:30" goes 1, then 65, then 3930. The
    // caller has removed the sign.
    double value = 0;
    std::size_t i = 0;
    const std::size_t n = t.size();
    bool firstGroup = true;
    bool sawColon = false;
    while (i < n) {
        std::size_t start = i;
        double group = 0;
        // Underscores are accepted in the first group only.
        while (i < n && (isAsciiDigit(t[i]) || (firstGroup && t[i] == u'_'))) {
            if (t[i] != u'_') group = group * 10 + (t[i] - u'0');
            ++i;
        }
        if (i == start) return std::nullopt;
        // Groups after the first have at most two digits and stay below 60, so "1:75" is not a
        // number. The first group has no such limit.
        if (!firstGroup && (i - start > 2 || group >= 60)) {
            if (!(fraction && i == n)) return std::nullopt;
        }
        value = value * 60 + group;
        firstGroup = false;
        if (i < n && t[i] == u':') {
            sawColon = true;
            ++i;
            continue;
        }
        if (fraction && i < n && t[i] == u'.') {
            // The "." itself is the first character added to the "0": "1:30.5" gives "0.5" here
            // and 90.5 in all.
            std::u16string frac = u"0";
            for (std::size_t k = i; k < n; ++k) {
                if (t[k] == u'_') continue;
                if (k > i && !isAsciiDigit(t[k])) return std::nullopt;
                frac.push_back(t[k]);
            }
            return sawColon ? std::optional<double>(value + decimalValue(frac)) : std::nullopt;
        }
        break;
    }
    // With fraction set, a text without a "." is refused even if its groups are valid; yaml11Int
    // is the one that takes "1:30". A text without a colon is refused in both modes.
    if (i != n || !sawColon || fraction) return std::nullopt;
    return value;
}

// The sign is taken off first and multiplied back in, so it works with each base: "-0x1F" is -31
// here, while the core schema leaves it a string.
std::optional<double> yaml11Int(std::u16string_view t) {
    double sign = 1;
    std::u16string_view rest = t;
    if (!rest.empty() && (rest[0] == u'-' || rest[0] == u'+')) {
        sign = rest[0] == u'-' ? -1 : 1;
        rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;
    if (rest.size() > 2 && rest[0] == u'0' && rest[1] == u'b') {
        if (auto v = radixValue(rest.substr(2), 2, true)) return sign * *v;
        return std::nullopt;
    }
    if (rest.size() > 2 && rest[0] == u'0' && rest[1] == u'x') {
        if (auto v = radixValue(rest.substr(2), 16, true)) return sign * *v;
        return std::nullopt;
    }
    // A leading zero means octal in YAML 1.1: "010" is 8. This test must come after the "0b" and
    // "0x" ones, which also start with "0". "09" and "0o17" contain characters that are not octal
    // digits, so they are no integers.
    if (rest.size() > 1 && rest[0] == u'0') {
        if (auto v = radixValue(rest.substr(1), 8, true)) return sign * *v;
        return std::nullopt;
    }
    // A single "0" is too short for the octal branch. Multiplying by the sign makes "-0" a
    // negative zero.
    if (rest == u"0") return sign * 0.0;
    if (rest[0] >= u'1' && rest[0] <= u'9') {
        bool plain = true;
        for (char16_t c : rest) {
            if (!isAsciiDigit(c) && c != u'_') plain = false;
        }
        // Digits and underscores alone are decimal: "1_000" is 1000. With anything else in the
        // text, base 60 is the only form left to try.
        if (plain) {
            std::u16string digits;
            for (char16_t c : rest) {
                if (c != u'_') digits.push_back(c);
            }
            return sign * decimalValue(digits);
        }
        if (auto v = sexagesimal(rest, false)) return sign * *v;
    }
    return std::nullopt;
}

std::optional<double> yaml11Float(std::u16string_view t) {
    if (auto s = specialFloat(t)) return s;
    double sign = 1;
    std::u16string_view rest = t;
    if (!rest.empty() && (rest[0] == u'-' || rest[0] == u'+')) {
        sign = rest[0] == u'-' ? -1 : 1;
        rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;
    // ([0-9][0-9_]*)? \. [0-9_]* ([eE][-+]?[0-9]+)?  with at least one digit
    std::size_t i = 0;
    const std::size_t n = rest.size();
    // Collects the numeral without its sign and underscores, so "1_000.5" reaches decimalValue as
    // "1000.5".
    std::u16string clean;
    std::size_t digits = 0;
    if (isAsciiDigit(rest[0])) {
        while (i < n && (isAsciiDigit(rest[i]) || rest[i] == u'_')) {
            if (rest[i] != u'_') {
                clean.push_back(rest[i]);
                ++digits;
            }
            ++i;
        }
    }
    if (i < n && rest[i] == u'.') {
        clean.push_back(u'.');
        ++i;
        while (i < n && (isAsciiDigit(rest[i]) || rest[i] == u'_')) {
            if (rest[i] != u'_') {
                clean.push_back(rest[i]);
                ++digits;
            }
            ++i;
        }
        // Once a "." follows the leading digits, the text is settled here and never tried as base
        // 60. An exponent is read only in this branch, so "1e3" is a string in YAML 1.1 but 1000
        // in the core schema.
        if (digits > 0) {
            if (i < n && (rest[i] == u'e' || rest[i] == u'E')) {
                clean.push_back(u'e');
                ++i;
                if (i < n && (rest[i] == u'-' || rest[i] == u'+')) clean.push_back(rest[i++]);
                std::size_t exp = 0;
                while (i < n && isAsciiDigit(rest[i])) {
                    clean.push_back(rest[i++]);
                    ++exp;
                }
                if (exp == 0) return std::nullopt;
            }
            if (i == n) return sign * decimalValue(clean);
        }
        return std::nullopt;
    }
    // Reached when something other than a "." follows the leading digits, as the colon does in
    // "1:30.5".
    if (auto v = sexagesimal(rest, true)) return sign * *v;
    return std::nullopt;
}

}  // namespace

namespace {

// The value of a plain scalar that is not a string; nothing for a string.
std::optional<Value> resolveNonString(std::u16string_view text, Schema schema) {
    // An empty plain scalar is null in every schema. This also makes reading text[0] below valid.
    if (text.empty()) return Value::null();
    // Only texts starting with these characters can be anything but a string.
    const char16_t c = text[0];
    // One list serves all schemas, so it may let through too much but must not leave out a
    // starting character that a recognizer accepts. "yes" passes it under Core and is then found
    // to be a string.
    const bool candidate = isAsciiDigit(c) || c == u'-' || c == u'+' || c == u'.' || c == u'~' || c == u'n' ||
                           c == u'N' || c == u't' || c == u'T' || c == u'f' || c == u'F' || c == u'y' ||
                           c == u'Y' || c == u'o' || c == u'O';
    if (!candidate) return std::nullopt;
    // Words ("null", "true", "False", "~", and the YAML 1.1 "yes", "off") are five letters at most.
    if (!isAsciiDigit(c) && c != u'-' && c != u'+' && c != u'.') {
        // A new word longer than five letters in a recognizer would need this limit raised, or it
        // would never be reached.
        if (text.size() > 5) return std::nullopt;
        // A word can only be a null or a boolean; numbers start with a digit, a sign or ".".
        const bool core = schema == Schema::Core;
        if (core ? coreNull(text) : yaml11Null(text)) return Value::null();
        if (auto b = core ? coreBool(text) : yaml11Bool(text)) return Value::boolean(*b);
        return std::nullopt;
    }
    if (schema == Schema::Core) {
        if (coreNull(text)) return Value::null();
        if (auto b = coreBool(text)) return Value::boolean(*b);
        // "1.5" fails coreInt at the "." and goes on to coreFloat; "0x10" is taken only by
        // coreInt.
        if (auto i = coreInt(text)) return Value::number(*i);
        if (auto f = coreFloat(text)) return Value::number(*f);
    } else {
        if (yaml11Null(text)) return Value::null();
        if (auto b = yaml11Bool(text)) return Value::boolean(*b);
        if (auto i = yaml11Int(text)) return Value::number(*i);
        if (auto f = yaml11Float(text)) return Value::number(*f);
    }
    return std::nullopt;
}

}  // namespace

Value resolvePlainScalar(Document& doc, std::u16string_view text, Schema schema) {
    // The document is needed only for strings; the other values are made without it.
    if (auto v = resolveNonString(text, schema)) return *v;
    return doc.string(text);
}

// Asks the same resolver as resolvePlainScalar, so the two cannot disagree. Empty text gives
// false, because it resolves to null.
bool plainScalarIsString(std::u16string_view text, Schema schema) { return !resolveNonString(text, schema); }

// Expects the bare type name, without a "!!" or a tag prefix, and matches case exactly.
ScalarTag scalarTagOf(std::u16string_view name) {
    if (name == u"str") return ScalarTag::Str;
    if (name == u"null") return ScalarTag::Null;
    if (name == u"bool") return ScalarTag::Bool;
    if (name == u"int") return ScalarTag::Int;
    if (name == u"float") return ScalarTag::Float;
    return ScalarTag::Unknown;
}

// Nothing is returned when the text does not fit its tag; there is no fallback to a string, so the
// caller must handle that case. Empty text fits Null and Str but not Int, Bool or Float.
std::optional<Value> resolveTaggedScalar(Document& doc, ScalarTag tag, std::u16string_view text, Schema schema) {
    const bool core = schema == Schema::Core;
    switch (tag) {
        case ScalarTag::Str:
            // The text is not examined at all, so a tagged "12" or "null" stays a string.
            return doc.string(text);
        case ScalarTag::Null:
            if (core ? coreNull(text) : yaml11Null(text)) return Value::null();
            return std::nullopt;
        case ScalarTag::Bool:
            if (auto b = core ? coreBool(text) : yaml11Bool(text)) return Value::boolean(*b);
            return std::nullopt;
        case ScalarTag::Int:
            if (auto i = core ? coreInt(text) : yaml11Int(text)) return Value::number(*i);
            return std::nullopt;
        case ScalarTag::Float:
            // The core float forms already take decimal integers; its base-8 and base-16 forms are
            // integers only. YAML 1.1 floats need a ".", so there an integer form is let through.
            if (auto f = core ? coreFloat(text) : yaml11Float(text)) return Value::number(*f);
            if (!core) {
                if (auto i = yaml11Int(text)) return Value::number(*i);
            }
            return std::nullopt;
        // An unknown tag gives the same empty result as a misfit; the caller can tell them apart
        // only by the tag it passed in.
        case ScalarTag::Unknown:
            break;
    }
    return std::nullopt;
}

}  // namespace lumatrove::yaml
