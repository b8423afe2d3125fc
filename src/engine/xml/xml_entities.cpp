/*
 * Decodes entity references and unifies line ends in a single pass that copies unchanged stretches
 * in bulk. A reference is looked up among the declared names, then the predefined ones, and last
 * as a numeric one, which is either removed or left as written. The growth it causes adds up in
 * the caller's EntityState, so the limit spans the calls that share a state.
 */
#include "engine/xml/xml_entities.h"

#include "engine/xml/xml_chars.h"

namespace lumatrove::xml {

namespace {

constexpr std::size_t kMaxNameLength = 32;

// The code point of a numeric reference name ("#65", "#x41"), read from its leading digits and
// capped above the Unicode range; -1 when the name is not numeric.
long numericCodePoint(std::u16string_view name) {
    if (name.size() < 2 || name[0] != u'#') return -1;
    long value = 0;
    std::size_t i = 1;
    // "#x" without a hexadecimal digit falls through to the decimal test, where the "x" makes the
    // result -1.
    if ((name[1] == u'x' || name[1] == u'X') && name.size() > 2 && isHexDigit(name[2])) {
        for (i = 2; i < name.size() && isHexDigit(name[i]); ++i) {
            value = value * 16 + hexDigitValue(name[i]);
            // The cap keeps long digit runs from overflowing: the largest step is 0x110000 * 16 +
            // 15 = 17825807, which fits a 32-bit long.
            if (value > 0x110000) value = 0x110000;
        }
        return value;
    }
    if (!isAsciiDigit(name[1])) return -1;
    for (; i < name.size() && isAsciiDigit(name[i]); ++i) {
        value = value * 10 + (name[i] - u'0');
        if (value > 0x110000) value = 0x110000;
    }
    return value;
}

bool removedCodePoint(long cp, bool xml11) {
    if (cp == 0) return true;
    if (cp >= 0xD800 && cp <= 0xDFFF) return true;
    if (!xml11 && cp >= 0x01 && cp <= 0x1F && cp != 0x09 && cp != 0x0A && cp != 0x0D) return true;
    return false;
}

std::u16string_view predefined(std::u16string_view name) {
    if (name == u"amp") return u"&";
    if (name == u"lt") return u"<";
    if (name == u"gt") return u">";
    if (name == u"quot") return u"\"";
    if (name == u"apos") return u"'";
    // Empty stands for an unknown name, which works because the five replacements are not empty.
    return {};
}

}  // namespace

bool decodeEntities(std::u16string_view text, EntityState& state, std::u16string& out) {
    out.clear();
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t copied = 0;  // text before this has been written to out
    for (std::size_t at = findClass(text, 0, kTextDecode); at < n; at = findClass(text, at, kTextDecode)) {
        if (text[at] == u'\r') {
            out.append(text.substr(copied, at - copied));
            out.push_back(u'\n');
            // For "a", CR, LF, "b" the copy resumes at index 3, so the pair yields one line feed.
            copied = ++at;
            if (at < n && text[at] == u'\n') copied = ++at;
            continue;
        }
        // A name of 1 to 32 characters (no "&", ";" or white space), then ";".
        const std::size_t limit = std::min(n, at + 2 + kMaxNameLength);
        std::size_t end = at + 1;
        while (end < limit && text[end] != u';' && text[end] != u'&' && !isSpace(text[end])) ++end;
        if (end >= limit || text[end] != u';' || end == at + 1) {
            // Steps over the "&" alone, so that in "&&lt;" the second one is still tried.
            ++at;
            continue;
        }
        const std::u16string_view name = text.substr(at + 1, end - at - 1);
        const std::size_t refLength = end - at + 1;
        std::u16string_view replacement;
        bool replace = false;
        // Declared names come first and can override predefined ones. The separate flag lets an
        // empty declared value count as a replacement.
        if (!state.declared.empty()) {
            auto it = state.declared.find(name);
            if (it != state.declared.end()) {
                replacement = it->second;
                replace = true;
            }
        }
        if (!replace) {
            replacement = predefined(name);
            replace = !replacement.empty();
        }
        if (!replace) {
            const long cp = numericCodePoint(name);
            replace = cp >= 0 && removedCodePoint(cp, state.xml11);  // removed, else kept as written
        }
        if (replace) {
            out.append(text.substr(copied, at - copied));
            out.append(replacement);
            copied = end + 1;
            if (replacement.size() > refLength) {
                // Only growth counts: "&a;" replaced by 10 units adds 7, and shorter replacements
                // give nothing back.
                state.expansion += replacement.size() - refLength;
                if (state.expansion > kMaxExpansionTotal) return false;
            }
        }
        // Goes on after the ";", so replacement text is not decoded again. A reference left as
        // written is copied later, since `copied` has not moved.
        at = end + 1;
    }
    out.append(text.substr(copied));
    return true;
}

}  // namespace lumatrove::xml
