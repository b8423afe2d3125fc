// Paste formatting is idempotent: formatting the formatted JSON or XML text again gives the same
// text (a text formatted with nested decoding is formatted again without it). And the XML formatter
// keeps meaning: parseXml reads the formatted text to the same tree as the pasted one, except where
// the formatter's listed differences from the reader apply (see xmlReadingMayDiffer).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/paste_formatter.h"
#include "engine/xml/xml_formatter.h"
#include "engine/xml/xml_reader.h"
#include "fuzz_input.h"
#include "tree_compare.h"

namespace {

using namespace lumatrove;

bool isXmlSpace(char16_t c);
std::u16string withoutSpace(std::u16string_view s);

bool inEndTagNameSet(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' ||
           c == u':' || c == u'.' || (c >= 0xC0 && c <= 0xFF);
}

// The formatter writes an element with content with an end tag of its start tag's name, but reads
// end-tag names from a narrower set: "<名>x" is written "<名>x</名>", which it then refuses. Such
// a text formats once, not twice. That and a carriage return before a CR LF are the deliberate
// exceptions to idempotence: the output's CR LF become LF in one pass, so "\r\r\n" leaves "\r\n"
// for the next formatting.
bool formatsOnlyOnce(std::u16string_view formatted) {
    if (formatted.find(u"\r\n") != std::u16string_view::npos) return true;
    for (std::size_t at = formatted.find(u"</"); at != std::u16string_view::npos; at = formatted.find(u"</", at + 2)) {
        for (std::size_t i = at + 2; i < formatted.size() && formatted[i] != u'>'; ++i) {
            if (!inEndTagNameSet(formatted[i])) return true;
        }
    }
    return false;
}

// A processing instruction starts a new line even inside content kept as written, and that line
// break makes the next formatting see a line feed in the content and lay it out again (or add one
// more break before "<?"): the third deliberate exception, where only white space changes and an
// instruction stands inside an element.
bool instructionRelaidOut(std::u16string_view once, std::u16string_view twice) {
    // Laying the content out trims its texts by the one white-space set (U+FEFF and the Unicode
    // spaces too), so that whole set may go.
    const auto withoutAnySpace = [](std::u16string_view s) {
        std::u16string out;
        for (char16_t c : s) {
            if (!isWhiteSpace(c)) out.push_back(c);
        }
        return out;
    };
    if (withoutAnySpace(once) != withoutAnySpace(twice)) return false;
    for (std::size_t at = once.find(u'<'); at != std::u16string_view::npos; at = once.find(u'<', at + 1)) {
        if (at + 1 < once.size() && once[at + 1] != u'?' && once[at + 1] != u'!') {
            return once.find(u"<?", at) != std::u16string_view::npos;  // an instruction after the first tag
        }
    }
    return false;
}

void checkIdempotent(std::u16string_view text, bool enhanced) {
    DiagnosticLog log;
    const PasteFormat once = formatPaste(text, enhanced, log);
    if (once.type != ContentKind::Json && once.type != ContentKind::Xml) return;
    // Nested decoding reads each string once, so decoding its output again goes one level further:
    // "!tag" reads as "", which reads as null, and "'x'" as x. What holds is that the decoded text
    // is already laid out: formatting it again without decoding changes nothing.
    const PasteFormat twice = formatPaste(once.formatted, false, log);
    if (once.type == ContentKind::Xml && formatsOnlyOnce(once.formatted)) return;
    if (twice.type != once.type) fuzz::propertyFailed("the formatted text is read as another kind", text, once.formatted);
    if (twice.formatted != once.formatted && !(once.type == ContentKind::Xml && instructionRelaidOut(once.formatted, twice.formatted))) {
        fuzz::propertyFailed("formatting the formatted text changed it", once.formatted, twice.formatted);
    }
}

std::size_t count(std::u16string_view text, std::u16string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::u16string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool isXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// True when the formatter put white space inside a tag where the text had none: it reads names by
// character sets, so "<?pi+++?>" is written "<?pi +++?>", where the reader's name is "pi+++".
bool spaceAddedInTag(std::u16string_view text, std::u16string_view formatted) {
    std::size_t i = 0, j = 0;
    // The formatter trims the text first, with JavaScript's white space (a byte order mark too).
    const std::u16string_view trimmed = u" \t\n\r\v\f\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF";
    while (i < text.size() && trimmed.find(text[i]) != std::u16string_view::npos) ++i;
    bool inTag = false;
    while (i < text.size() && j < formatted.size()) {
        bool textSpace = false, formattedSpace = false;
        while (i < text.size() && isXmlSpace(text[i])) ++i, textSpace = true;
        while (j < formatted.size() && isXmlSpace(formatted[j])) ++j, formattedSpace = true;
        if (formattedSpace && !textSpace && inTag) return true;
        if (i >= text.size() || j >= formatted.size() || text[i] != formatted[j]) return false;
        if (formatted[j] == u'<') inTag = true;
        if (formatted[j] == u'>') inTag = false;
        ++i, ++j;
    }
    return false;
}

std::u16string withoutSpace(std::u16string_view s) {
    std::u16string out;
    for (char16_t c : s) {
        if (!isXmlSpace(c)) out.push_back(c);
    }
    return out;
}

// The same tree with white space in texts and keys, and the order of keys, disregarded: the formatter re-indents, so the
// white space in mixed content (text around comments or elements) changes by design.
bool sameTreeBarSpace(const Value& a, const Value& b) {
    std::vector<std::pair<const Value*, const Value*>> todo{{&a, &b}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x->kind() != y->kind()) return false;
        if (x->isString()) {
            if (withoutSpace(x->asString()) != withoutSpace(y->asString())) return false;
        } else if (x->isArray()) {
            if (x->asArray().size() != y->asArray().size()) return false;
            for (std::size_t i = 0; i < x->asArray().size(); ++i) todo.push_back({&x->asArray()[i], &y->asArray()[i]});
        } else if (x->isObject()) {
            if (x->asObject().size() != y->asObject().size()) return false;
            // Keys in any order: the formatter writes attributes in object key order, so "<a b='1' 2='x'>"
            // becomes "<a 2="x" b="1">", and the reader keeps the order it meets.
            for (const Member& m : x->asObject()) {
                const Member* match = nullptr;
                for (const Member& n : y->asObject()) {
                    if (withoutSpace(n.key()) == withoutSpace(m.key())) match = &n;
                }
                if (!match) return false;
                todo.push_back({&m.value(), &match->value()});
            }
        } else if (!fuzz::sameTree(*x, *y)) {
            return false;
        }
    }
    return true;
}

// True when some object key anywhere in the tree satisfies `test`.
template <typename Test>
bool anyKey(const Value& root, Test test) {
    std::vector<const Value*> todo{&root};
    while (!todo.empty()) {
        const Value* v = todo.back();
        todo.pop_back();
        if (v->isArray()) {
            for (const Value& item : v->asArray()) todo.push_back(&item);
        } else if (v->isObject()) {
            for (const Member& m : v->asObject()) {
                if (test(m.key())) return true;
                todo.push_back(&m.value());
            }
        }
    }
    return false;
}

// A key starting with `first` that holds any of `chars`.
bool hasKeyWith(const Value& root, char16_t first, std::u16string_view chars) {
    return anyKey(root, [&](std::u16string_view k) {
        return !k.empty() && k[0] == first && k.find_first_of(chars) != std::u16string_view::npos;
    });
}

bool hasInstructionKeyOutsideSet(const Value& root) {
    auto inSet = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' ||
               c == u':' || c == u'.';
    };
    return anyKey(root, [&](std::u16string_view k) {
        return !k.empty() && k[0] == u'?' && !std::all_of(k.begin() + 1, k.end(), inSet);
    });
}

bool hasElementKeyWith(const Value& root, std::u16string_view chars) {
    return anyKey(root, [&](std::u16string_view k) {
        return !k.empty() && k[0] != u'@' && k[0] != u'#' && k.find_first_of(chars, 1) != std::u16string_view::npos;
    });
}

// An unquoted attribute value or an attribute name holding ">", white space or a quote, found as the
// formatter finds attributes: after a start tag's name,
// each attribute's name runs to the next "=" (across ">" too) until the rest starts with ">",
// "/>" or "?>".
bool hasUnquotedValue(std::u16string_view text) {
    for (std::size_t at = text.find(u'<'); at != std::u16string_view::npos; at = text.find(u'<', at + 1)) {
        std::size_t i = at + 1;
        while (i < text.size() && !isXmlSpace(text[i]) && std::u16string_view(u"?!</>").find(text[i]) == std::u16string_view::npos) ++i;
        if (i == at + 1) continue;
        for (;;) {
            while (i < text.size() && isXmlSpace(text[i])) ++i;
            if (i >= text.size() || text[i] == u'>' || text.compare(i, 2, u"/>") == 0 || text.compare(i, 2, u"?>") == 0) break;
            const std::size_t eq = text.find(u'=', i);
            if (eq == std::u16string_view::npos) break;
            // A name that runs across ">", white space or a quote: the reader ends the tag or the
            // name there and reads the rest another way.
            std::u16string_view name = text.substr(i, eq - i);
            while (!name.empty() && isXmlSpace(name.back())) name.remove_suffix(1);
            if (name.find_first_of(u"<>\"' \t\n\r") != std::u16string_view::npos) return true;
            i = eq + 1;
            while (i < text.size() && isXmlSpace(text[i])) ++i;
            if (i >= text.size()) break;
            if (text[i] != u'"' && text[i] != u'\'') return true;
            const std::size_t close = text.find(text[i], i + 1);
            if (close == std::u16string_view::npos) return true;  // read as an unquoted run
            i = close + 1;
        }
    }
    return false;
}

// Where the reader and the formatter read a text differently on purpose, in one place: the
// formatter's listed differences (xml_formatter.h) and the reader's end-of-text rule. Returns why
// the two readings may differ, or nullptr.
const char* xmlReadingMayDiffer(std::u16string_view text, std::u16string_view formatted, const Value& before) {
    // The reader's attribute name is everything up to "=", across white space and ">"; the
    // formatter's is a run of name characters.
    if (hasKeyWith(before, u'@', u" \t\n\r<>\"'/=")) return "an attribute name the reader reads up to its \"=\"";
    // An element name with "?", "!" or "/": the reader's name runs to white space or ">", the
    // formatter's stops there ("<a?>" is "a?" to the reader, "a" to the formatter).
    if (hasElementKeyWith(before, u"?!/")) return "an element name the formatter's character sets end early";
    // A processing instruction's name: A-Z, a-z, 0-9, "_", "-", ":" and "." to the formatter, up
    // to white space to the reader.
    if (hasInstructionKeyOutsideSet(before)) return "an instruction name the formatter's character set ends early";
    // The reader drops the text pending at the end and leaves open elements as they are; the
    // formatter closes them, so that text becomes content.
    std::size_t last = text.size();
    while (last > 0 && isXmlSpace(text[last - 1])) --last;
    if (count(formatted, u"</") > count(text, u"</") || (last > 0 && text[last - 1] != u'>')) {
        return "an element left open at the end";
    }
    // The formatter reads an unquoted attribute value and writes it quoted; the reader skips it.
    if (hasUnquotedValue(text)) return "an unquoted attribute value, or an attribute name the reader ends early";
    if (spaceAddedInTag(text, formatted)) return "a name the formatter's character sets end early";
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = fuzz::textFromFuzzInput(data, size);
    checkIdempotent(text, false);
    checkIdempotent(text, true);

    const TextResult formatted = formatXml(text);
    if (!formatted.ok) return 0;
    const TextResult again = formatXml(formatted.text);
    if (formatsOnlyOnce(formatted.text)) return 0;
    if (again.ok && again.text != formatted.text && instructionRelaidOut(formatted.text, again.text)) return 0;
    if (!again.ok || again.text != formatted.text) fuzz::propertyFailed("formatXml is not idempotent", formatted.text, again.text);
    const ParseResult before = parseXml(text);
    if (!before.ok) return 0;
    if (xmlReadingMayDiffer(text, formatted.text, before.value)) return 0;
    const ParseResult after = parseXml(formatted.text);
    if (!after.ok) fuzz::propertyFailed("parseXml refuses the formatted text", text, formatted.text);
    if (!sameTreeBarSpace(before.value, after.value)) fuzz::propertyFailed("parseXml reads the formatted text differently", text, formatted.text);
    return 0;
}
