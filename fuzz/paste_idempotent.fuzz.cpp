// Paste formatting is idempotent: formatting the formatted JSON or XML text again, with or without
// nested decoding, gives the same text. And the XML formatter keeps meaning: parseXml reads the
// formatted text to the same tree as the pasted one, except where the formatter's listed
// differences from the reader apply (see xmlReadingMayDiffer).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/paste_formatter.h"
#include "convert/xml_formatter.h"
#include "convert/xml_reader.h"
#include "fuzz_input.h"
#include "tree_compare.h"

namespace {

using namespace lumatrove;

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

void checkIdempotent(std::u16string_view text, bool enhanced) {
    DiagnosticLog log;
    const PasteFormat once = formatPaste(text, enhanced, log);
    if (once.type != ContentKind::Json && once.type != ContentKind::Xml) return;
    const PasteFormat twice = formatPaste(once.formatted, enhanced, log);
    if (once.type == ContentKind::Xml && formatsOnlyOnce(once.formatted)) return;
    if (twice.type != once.type) fuzz::propertyFailed("the formatted text is read as another kind", text, once.formatted);
    if (twice.formatted != once.formatted) fuzz::propertyFailed("formatting the formatted text changed it", once.formatted, twice.formatted);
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

// The same tree with white space in texts and keys disregarded: the formatter re-indents, so the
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
            for (std::size_t i = 0; i < x->asObject().size(); ++i) {
                if (withoutSpace(x->asObject()[i].key()) != withoutSpace(y->asObject()[i].key())) return false;
                todo.push_back({&x->asObject()[i].value(), &y->asObject()[i].value()});
            }
        } else if (!fuzz::sameTree(*x, *y)) {
            return false;
        }
    }
    return true;
}

// Where the reader and the formatter read a text differently on purpose, in one place: the
// formatter's listed differences (xml_formatter.h) and the reader's end-of-text rule. Returns why
// the two readings may differ, or nullptr.
const char* xmlReadingMayDiffer(std::u16string_view text, std::u16string_view formatted) {
    // The reader drops the text pending at the end and leaves open elements as they are; the
    // formatter closes them, so that text becomes content.
    if (count(formatted, u"</") > count(text, u"</")) return "an element left open at the end";
    // The formatter reads an unquoted attribute value and writes it quoted; the reader skips it.
    if (count(formatted, u"=\"") + count(formatted, u"='") > count(text, u"=\"") + count(text, u"='")) return "an unquoted attribute value";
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
    if (!again.ok || again.text != formatted.text) fuzz::propertyFailed("formatXml is not idempotent", formatted.text, again.text);
    const ParseResult before = parseXml(text);
    if (!before.ok) return 0;
    const ParseResult after = parseXml(formatted.text);
    if (!after.ok) fuzz::propertyFailed("parseXml refuses the formatted text", text, formatted.text);
    if (!sameTreeBarSpace(before.value, after.value) && !xmlReadingMayDiffer(text, formatted.text)) {
        fuzz::propertyFailed("parseXml reads the formatted text differently", text, formatted.text);
    }
    return 0;
}
