/*
 * Reads a document type declaration by counting open angle brackets until its own one closes, and
 * turns its entity declarations into the map that reference decoding uses. readDocType drives one
 * forward scan and hands entity, element and notation declarations to helpers that check the form
 * and return where to go on from. Entities gather in a list local to that call and reach the
 * caller's map once the whole declaration has closed, so a failed read leaves the map as it was.
 * In that last step isActiveEntityValue filters out values by testing patterns at every position,
 * through helpers that hold no state.
 */
#include "engine/xml/xml_doctype.h"

#include <cstdint>
#include <vector>

#include "engine/xml/xml_chars.h"

namespace lumatrove::xml {

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

// The colon is left out although XML lets a name start with one, because isNameText decides about
// colons through its own flag.
bool isNameStartCodePoint(std::uint32_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameCodePoint(std::uint32_t c) {
    return isNameStartCodePoint(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A name of XML name characters; colons count as name characters only when allowed. A lone
// surrogate is never part of a name.
bool isNameText(std::u16string_view s, bool allowColon) {
    // An empty string is no name, which is also how isXmlEntityName turns down ":a" and "a:".
    if (s.empty()) return false;
    bool first = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
            // The pair becomes one code point before the range checks: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600, which is inside the last name range. The extra step of i
            // then passes over the low half, which would otherwise be rejected as a lone
            // surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        const bool ok = (allowColon && c == u':') || (first ? isNameStartCodePoint(c) : isNameCodePoint(c));
        if (!ok) return false;
        first = false;
    }
    return true;
}

bool isNoColonName(std::u16string_view s) { return isNameText(s, false); }
bool isXmlName(std::u16string_view s) { return isNameText(s, true); }

// A quoted literal at p; returns the position after its closing quote, or npos.
std::size_t quotedEnd(std::u16string_view s, std::size_t p) {
    if (p >= s.size() || (s[p] != u'"' && s[p] != u'\'')) return npos;
    // The closing quote must be the same character as the opening one, so the other kind may stand
    // inside: for "a'b" with double quotes at 0, the close is at 4 and the result is 5.
    const std::size_t close = s.find(s[p], p + 1);
    return close == npos ? npos : close + 1;
}

// The name is a view into the document's text and is valid only as long as that text; readDocType
// copies it when it registers the entity. The value needs its own storage because unifying line
// ends can change it.
struct Declared {
    std::u16string_view name;
    std::u16string value;  // line ends unified
};

// "<!ENTITY" has been seen; p is right after it. On success `next` is after the value's quote.
bool readEntity(std::u16string_view s, std::size_t p, std::size_t& next, std::vector<Declared>& kept,
                std::string& error) {
    if (p >= s.size() || !isSpace(s[p])) {
        error = "malformed entity declaration";
        return false;
    }
    p = skipSpace(s, p);
    if (p < s.size() && s[p] == u'%') {
        error = "parameter entities are not supported";
        return false;
    }
    const std::size_t nameStart = p;
    // The name runs to the next white space, so a quote that follows it directly becomes part of
    // the name and fails the name check.
    p = skipToSpace(s, p);
    const std::u16string_view name = s.substr(nameStart, p - nameStart);
    if (!isXmlEntityName(name)) {
        error = "invalid entity name in the document type declaration";
        return false;
    }
    if (p >= s.size()) {
        error = "unclosed document type declaration";
        return false;
    }
    p = skipSpace(s, p);
    // Just the SYSTEM form gets this message; a PUBLIC identifier goes on to the quote check below
    // and fails there.
    if (startsWithNoCase(s, p, u"system")) {
        error = "external entities are not supported";
        return false;
    }
    if (p < s.size() && s[p] == u'%') {
        error = "parameter entities are not supported";
        return false;
    }
    if (p >= s.size() || (s[p] != u'"' && s[p] != u'\'')) {
        error = "entity value must be quoted";
        return false;
    }
    const std::size_t close = s.find(s[p], p + 1);
    if (close == npos) {
        error = "unterminated entity value";
        return false;
    }
    // The text is read as if its line ends had been unified first, so a value's length counts
    // CR LF as one unit.
    std::u16string value;
    appendUnifyingLineEnds(s.substr(p + 1, close - p - 1), value);
    // A value of exactly the limit passes. The check has to follow the unifying, or CR LF pairs
    // would count twice.
    if (value.size() > kMaxEntityValueLength) {
        error = "entity value longer than 10000 characters";
        return false;
    }
    if (value.find(u'&') == npos) {  // values that refer to other entities are ignored
        // The test comes before the insertion, so exactly kMaxEntities entries fit. Repeated names
        // count each time, while values dropped for their "&" do not count.
        if (kept.size() >= kMaxEntities) {
            error = "more than 1000 entities declared";
            return false;
        }
        kept.push_back({name, std::move(value)});
    }
    // This stops after the quote and not at ">", so readDocType's own scan finds the ">" and takes
    // the nesting level back.
    next = close + 1;
    return true;
}

// The white space, name and white space after a declaration's keyword; p moves past them.
bool skipDeclaredName(std::u16string_view s, std::size_t& p) {
    if (p >= s.size() || !isSpace(s[p])) return false;
    p = skipSpace(s, p);
    const std::size_t nameStart = p;
    p = skipToSpace(s, p);
    if (!isXmlName(s.substr(nameStart, p - nameStart))) return false;
    p = skipSpace(s, p);
    return true;
}

// "<!ELEMENT" has been seen; p is right after it. `next` is the closing ">".
bool checkElement(std::u16string_view s, std::size_t p, std::size_t& next, std::string& error) {
    // The message is set up front so that the early returns can share it; success has to clear it
    // again.
    error = "malformed element declaration";
    if (!skipDeclaredName(s, p)) return false;
    if (startsWith(s, p, u"EMPTY")) {
        p += 5;
    } else if (startsWith(s, p, u"ANY")) {
        p += 3;
    } else if (p < s.size() && s[p] == u'(') {
        int parens = 0;
        // Only the balance of the parentheses is checked, and that no angle bracket stands inside;
        // names and separators are not looked at. For "((a|b)*,c)+" the count goes 1, 2, 1, 0, the
        // loop breaks on the last ")", and the "+" is taken as the suffix. An unbalanced group
        // runs to the end of the text and is caught by the test after the loop.
        for (; p < s.size(); ++p) {
            const char16_t c = s[p];
            if (c == u'(') {
                ++parens;
            } else if (c == u')') {
                if (--parens == 0) break;
            } else if (c == u'<' || c == u'>') {
                return false;
            }
        }
        if (p >= s.size()) return false;
        ++p;
        if (p < s.size() && (s[p] == u'*' || s[p] == u'+' || s[p] == u'?')) ++p;
    } else {
        return false;
    }
    p = skipSpace(s, p);
    // This also rejects text glued to a keyword, such as "EMPTYx", since the keywords were
    // compared as prefixes.
    if (p >= s.size() || s[p] != u'>') return false;
    next = p;
    error.clear();
    return true;
}

// "<!NOTATION" has been seen; p is right after it. `next` is the closing ">".
bool checkNotation(std::u16string_view s, std::size_t p, std::size_t& next, std::string& error) {
    error = "malformed notation declaration";
    if (!skipDeclaredName(s, p)) return false;
    const bool isPublic = startsWith(s, p, u"PUBLIC");
    if (!isPublic && !startsWith(s, p, u"SYSTEM")) return false;
    // Both keywords are six units long, so one step serves either.
    p += 6;
    if (p >= s.size() || !isSpace(s[p])) return false;
    p = skipSpace(s, p);
    p = quotedEnd(s, p);
    if (p == npos) return false;
    if (isPublic) {
        const std::size_t q = skipSpace(s, p);
        // The second literal after PUBLIC is optional but needs white space before it, hence q >
        // p. Without that space p stays where it was and the test for ">" fails.
        if (q > p && q < s.size() && (s[q] == u'"' || s[q] == u'\'')) {
            p = quotedEnd(s, q);
            if (p == npos) return false;
        }
    }
    p = skipSpace(s, p);
    if (p >= s.size() || s[p] != u'>') return false;
    next = p;
    error.clear();
    return true;
}

// ---- active content ----

bool isLineSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// May return s.size(), so callers test the bound before they read at the result.
std::size_t skipLineSpace(std::u16string_view s, std::size_t p) {
    while (p < s.size() && isLineSpace(s[p])) ++p;
    return p;
}

// Keeps a pattern from matching in the middle of a word: the "on" in "bonus=" does not count as
// the start of an event handler.
bool wordStart(std::u16string_view s, std::size_t i) { return i == 0 || !isWordChar(s[i - 1]); }

// Some text case-insensitively starting within [from, from + window].
std::size_t findWithin(std::u16string_view s, std::size_t from, std::size_t window, std::u16string_view lower) {
    // The window limits where the match may start, both ends included; the match itself may run
    // past it.
    for (std::size_t k = from; k <= from + window && k < s.size(); ++k) {
        if (startsWithNoCase(s, k, lower)) return k;
    }
    return npos;
}

// "&#" + zeros + the decimal digits, or "&#x" + zeros + the hexadecimal digits, then an optional
// ";". Returns the end, or npos.
std::size_t numericRefEnd(std::u16string_view s, std::size_t i, std::u16string_view dec, std::u16string_view hex) {
    if (!startsWith(s, i, u"&#")) return npos;
    std::size_t p = i + 2;
    // An empty `dec` or `hex` switches that notation off. With "60" and "3c", "&#0060;" skips two
    // zeros, matches "60" and returns the position after the ";".
    std::u16string_view digits = dec;
    if (p < s.size() && (s[p] == u'x' || s[p] == u'X')) {
        if (hex.empty()) return npos;
        digits = hex;
        ++p;
    } else if (dec.empty()) {
        return npos;
    }
    while (p < s.size() && s[p] == u'0') ++p;
    if (!startsWithNoCase(s, p, digits)) return npos;
    p += digits.size();
    if (p < s.size() && s[p] == u';') ++p;
    return p;
}

// The white space is optional, so "script" directly at p matches as well.
bool followedBySpaceScript(std::u16string_view s, std::size_t p) {
    p = skipSpace(s, p);
    return startsWithNoCase(s, p, u"script");
}

bool lessThanPatterns(std::u16string_view s, std::size_t i) {
    // Gives -1 at the end of the value. Callers test for that before they convert to char16_t,
    // where -1 would turn into an ordinary unit, 0xFFFF.
    auto after = [&](std::size_t len) -> int { return i + len < s.size() ? s[i + len] : -1; };
    for (std::u16string_view tag : {u"<script", u"<object", u"<embed", u"<iframe", u"<form"}) {
        if (startsWithNoCase(s, i, tag)) {
            const int c = after(tag.size());
            // The character after the tag name must end it, so "<format" is not taken for "<form".
            if (c >= 0 && (isSpace(char16_t(c)) || c == u'>' || c == u'/')) return true;
        }
    }
    for (std::u16string_view tag : {u"</script", u"<base"}) {
        if (startsWithNoCase(s, i, tag)) {
            const int c = after(tag.size());
            if (c >= 0 && (isSpace(char16_t(c)) || c == u'>')) return true;
        }
    }
    if (startsWithNoCase(s, i, u"<meta")) {
        // "http-equiv" may start up to 40 units after "<meta", and "refresh" up to 20 units after
        // "http-equiv" ends, which leaves room for other attributes and quotes while bounding the
        // search.
        for (std::size_t j = i + 5; j <= i + 45 && j < s.size(); ++j) {
            if (startsWithNoCase(s, j, u"http-equiv") && findWithin(s, j + 10, 20, u"refresh") != npos) return true;
        }
    }
    if (startsWithNoCase(s, i, u"<![cdata[") || startsWith(s, i, u"<!--")) return true;
    if (startsWith(s, i, u"<?")) {
        for (std::u16string_view w : {u"xml-", u"xml ", u"php", u"asp"}) {
            if (startsWithNoCase(s, i + 2, w)) return true;
        }
    }
    if (startsWithNoCase(s, i, u"<!doctype")) {
        const int c = after(9);
        // Unlike the tags above, this also matches when the value ends right after the word.
        if (c < 0 || isSpace(char16_t(c)) || c == u'[') return true;
    }
    if (startsWithNoCase(s, i, u"<!entity")) {
        const int c = after(8);
        if (c >= 0 && (isSpace(char16_t(c)) || c == u'%')) return true;
    }
    return false;
}

bool javascriptAt(std::u16string_view s, std::size_t i) {
    static constexpr std::u16string_view word = u"javascript";
    std::size_t p = i;
    for (std::size_t k = 0; k < word.size(); ++k) {
        // White space is allowed between the letters and before the colon, so "java", a line feed
        // and "script :" match. It is not skipped before the first letter, because i must be the
        // "j" itself.
        if (k > 0) p = skipLineSpace(s, p);
        if (p >= s.size() || asciiLower(s[p]) != word[k]) return false;
        ++p;
    }
    p = skipLineSpace(s, p);
    return p < s.size() && s[p] == u':';
}

bool dataUrlAt(std::u16string_view s, std::size_t i) {
    if (!startsWithNoCase(s, i, u"data")) return false;
    std::size_t p = skipLineSpace(s, i + 4);
    if (p >= s.size() || s[p] != u':') return false;
    p = skipLineSpace(s, p + 1);
    // White space may stand around the colon but not inside the words: "data : text/html" matches.
    // The media type is compared as a prefix, so parameters after it do not matter.
    return startsWithNoCase(s, p, u"text/html") || startsWithNoCase(s, p, u"application/xhtml") ||
           startsWithNoCase(s, p, u"image/svg+xml");
}

bool eventHandlerAt(std::u16string_view s, std::size_t i) {
    if (!startsWithNoCase(s, i, u"on") || !wordStart(s, i)) return false;
    std::size_t p = i + 2;
    while (p < s.size() && isWordChar(s[p])) ++p;
    // Counts the word characters after "on": "onclick =" gives 5 and matches, while "on=" gives 0
    // and does not.
    const std::size_t run = p - (i + 2);
    if (run < 1 || run > 30) return false;
    p = skipSpace(s, p);
    return p < s.size() && s[p] == u'=';
}

bool sPatterns(std::u16string_view s, std::size_t i) {
    if (startsWithNoCase(s, i, u"srcdoc")) {
        const std::size_t p = skipSpace(s, i + 6);
        if (p < s.size() && s[p] == u'=') return true;
    }
    if (startsWithNoCase(s, i, u"style")) {
        // "expression" may start up to 20 units after "style" ends and must be followed by "(",
        // with white space allowed between.
        for (std::size_t j = i + 5; j <= i + 25 && j < s.size(); ++j) {
            if (startsWithNoCase(s, j, u"expression")) {
                const std::size_t p = skipSpace(s, j + 10);
                if (p < s.size() && s[p] == u'(') return true;
            }
        }
    }
    return false;
}

bool externalIdAt(std::u16string_view s, std::size_t i) {
    if (!wordStart(s, i)) return false;
    if (!startsWithNoCase(s, i, u"system") && !startsWithNoCase(s, i, u"public")) return false;
    // "system" and "public" have the same length, so the offset holds for both.
    std::size_t p = i + 6;
    if (p >= s.size() || !isSpace(s[p])) return false;
    p = skipSpace(s, p);
    return p < s.size() && (s[p] == u'"' || s[p] == u'\'');
}

bool xmlnsAt(std::u16string_view s, std::size_t i) {
    if (!startsWithNoCase(s, i, u"xmlns") || !wordStart(s, i)) return false;
    std::size_t p = skipSpace(s, i + 5);
    if (p < s.size() && s[p] == u'=') return true;
    if (p < s.size() && s[p] == u':') {
        std::size_t q = p + 1;
        while (q < s.size() && isWordChar(s[q])) ++q;
        const std::size_t run = q - (p + 1);
        // A prefix of 1 to 40 word characters must stand between the colon and "=": "xmlns:a="
        // matches, "xmlns:=" does not.
        if (run >= 1 && run <= 40) {
            q = skipSpace(s, q);
            if (q < s.size() && s[q] == u'=') return true;
        }
    }
    return false;
}

// "&", 1 to 20 word characters and ";"; returns the end or npos.
std::size_t wordRefEnd(std::u16string_view s, std::size_t i) {
    if (i >= s.size() || s[i] != u'&') return npos;
    std::size_t p = i + 1;
    while (p < s.size() && isWordChar(s[p])) ++p;
    const std::size_t run = p - (i + 1);
    if (run < 1 || run > 20 || p >= s.size() || s[p] != u';') return npos;
    return p + 1;
}

bool ampersandPatterns(std::u16string_view s, std::size_t i) {
    // "<" written as a reference, then "script".
    if (startsWithNoCase(s, i, u"&lt;") && followedBySpaceScript(s, i + 4)) return true;
    std::size_t p = numericRefEnd(s, i, u"60", u"3c");
    if (p != npos && followedBySpaceScript(s, p)) return true;
    // "ja" with the "j" (and perhaps the "a") as references, then "script" and ":".
    p = numericRefEnd(s, i, u"106", u"6a");
    if (p != npos) {
        p = skipSpace(s, p);
        std::size_t q = npos;
        if (p < s.size() && asciiLower(s[p]) == u'a') {
            q = p + 1;
        } else {
            q = numericRefEnd(s, p, {}, u"61");
        }
        if (q != npos) {
            // For "&#106;avascript:" q stands after the "a", "script" is found two units on, and
            // the colon after it completes the match.
            for (std::size_t k = q; k <= q + 80 && k < s.size(); ++k) {
                if (startsWithNoCase(s, k, u"script")) {
                    const std::size_t r = skipSpace(s, k + 6);
                    if (r < s.size() && s[r] == u':') return true;
                }
            }
        }
    }
    // Three or more short references in a row.
    p = i;
    for (int count = 0; count < 3; ++count) {
        p = wordRefEnd(s, p);
        if (p == npos) return false;
    }
    return true;
}

}  // namespace

bool isXmlEntityName(std::u16string_view name) {
    const std::size_t colon = name.find(u':');
    if (colon == npos) return isNoColonName(name);
    // Splitting at the first colon is enough: in "a:b:c" the second part is "b:c", which fails
    // because colons are not allowed in either part.
    return isNoColonName(name.substr(0, colon)) && isNoColonName(name.substr(colon + 1));
}

bool isActiveEntityValue(std::u16string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The first character, in lower case, selects the patterns to try. A new pattern has to be
        // added under the case of its own first character, or it is not reached.
        switch (asciiLower(s[i])) {
            case u'<':
                if (lessThanPatterns(s, i)) return true;
                break;
            case u'j':
                if (javascriptAt(s, i)) return true;
                break;
            case u'v':
                if (startsWithNoCase(s, i, u"vbscript")) {
                    const std::size_t p = skipLineSpace(s, i + 8);
                    if (p < s.size() && s[p] == u':') return true;
                }
                break;
            case u'd':
                if (dataUrlAt(s, i)) return true;
                break;
            case u'o':
                if (eventHandlerAt(s, i)) return true;
                break;
            case u's':
                if (sPatterns(s, i) || externalIdAt(s, i)) return true;
                break;
            case u'p':
                if (externalIdAt(s, i)) return true;
                break;
            case u'x':
                if (xmlnsAt(s, i)) return true;
                break;
            case u'&':
                if (ampersandPatterns(s, i)) return true;
                break;
            case u']':
                if (startsWith(s, i, u"]]>")) return true;
                break;
            case u'-':
                if (startsWith(s, i, u"-->")) return true;
                break;
            case u'?':
                if (startsWith(s, i, u"?>")) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

bool readDocType(std::u16string_view s, std::size_t start, std::size_t& end, EntityMap& entities,
                 std::string& error) {
    if (!startsWith(s, start + 3, u"OCTYPE")) {
        error = "malformed document type declaration";
        return false;
    }
    std::vector<Declared> kept;
    std::size_t i = start + 9;
    // Counts the "<" still open, beginning with the declaration's own. For <!DOCTYPE a [<!ENTITY b
    // "c">]> it goes from 1 to 2 at the entity, back to 1 at the entity's ">" and to 0 at the last
    // one.
    int depth = 1;
    bool subset = false;
    const std::size_t n = s.size();
    while (i < n) {
        const char16_t c = s[i];
        if (c == u'<') {
            // Comments are passed over whole before anything is counted, so angle brackets inside
            // them do not change the depth.
            if (startsWith(s, i, u"<!--")) {
                const std::size_t close = s.find(u"-->", i + 4);
                if (close == npos) {
                    error = "unclosed comment in the document type declaration";
                    return false;
                }
                i = close + 3;
                continue;
            }
            if (!subset) {
                ++depth;
                ++i;
                continue;
            }
            std::size_t next = i;
            if (startsWith(s, i, u"<!ENTITY")) {
                if (!readEntity(s, i + 8, next, kept, error)) return false;
            } else if (startsWith(s, i, u"<!ELEMENT")) {
                if (!checkElement(s, i + 9, next, error)) return false;
            } else if (startsWith(s, i, u"<!NOTATION")) {
                if (!checkNotation(s, i + 10, next, error)) return false;
            } else if (startsWith(s, i, u"<!ATTLIST")) {
                // The content of an attribute list is not checked; the main scan walks through it.
                next = i + 9;
            } else {
                error = "unexpected markup in the document type declaration";
                return false;
            }
            // The helpers leave the declaration's ">" unread, so its level is opened here and
            // closed by the branch for ">" below.
            ++depth;
            i = next;
            continue;
        }
        if (c == u'>') {
            ++i;
            if (--depth == 0) {
                // Reached only when the declaration is complete. Entities from an earlier call are
                // dropped, not merged.
                entities.clear();
                for (const Declared& d : kept) {
                    if (isActiveEntityValue(d.value)) continue;
                    // A later declaration of a name replaces an earlier one, but a value filtered
                    // out above does not touch what is already there.
                    entities.insert_or_assign(std::u16string(d.name), std::u16string(d.value));
                }
                end = i;
                return true;
            }
            continue;
        }
        if (c == u'[') subset = true;
        ++i;
    }
    error = "unclosed document type declaration";
    return false;
}

}  // namespace lumatrove::xml
