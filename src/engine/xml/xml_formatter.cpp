#include "engine/xml/xml_formatter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/huge_pages.h"
#include "engine/core/text_helpers.h"
#include "engine/core/value_tree.h"
#include "engine/xml/xml_chars.h"

namespace lumatrove {

namespace {

using namespace xml;

constexpr std::size_t npos = std::u16string_view::npos;
constexpr std::int32_t kNone = -1;

enum class NodeKind : std::uint8_t { Element, Text, Comment, CData, Instruction, DocType };

struct Attribute {
    std::u16string_view name;
    std::u16string_view value;
};

// 40 bytes: an element's links and a text's view share their place.
struct Node {
    Node() {}  // filled in by NodeStore::add
    std::u16string_view name;  // element or instruction
    union {
        std::u16string_view text;  // as it stands; an instruction's trimmed content
        struct {
            std::uint32_t firstAttribute;
            std::uint32_t attributeCount;
            std::int32_t firstChild;
            std::int32_t lastChild;
        };
    };
    std::int32_t next;
    NodeKind kind;
    bool selfClosed;
};

bool isPiNameChar(char16_t c) { return hasClass(c, kInstructionName); }

bool isEndNameChar(char16_t c) { return hasClass(c, kEndTagName); }

bool isElementNameChar(char16_t c) { return c < 256 ? !hasClass(c, kNotElementName) : !isSpace(c); }

// The nodes of one reading, in blocks that never move: a large document costs neither copies on
// growth nor one huge allocation. A block is raw memory; each node is made when added, so a fresh
// block is not written over twice.
class NodeStore {
public:
    static constexpr std::size_t kBlockBits = 10;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;

    Node& operator[](std::int32_t i) {
        const auto k = static_cast<std::size_t>(i);
        return blocks_[k >> kBlockBits][k & (kBlockSize - 1)];
    }
    std::int32_t add(NodeKind kind) {
        if ((size_ & (kBlockSize - 1)) == 0) {
            blocks_.push_back(std::unique_ptr<Node[], FreeBlock>(
                static_cast<Node*>(::operator new(sizeof(Node) * kBlockSize))));
        }
        Node& node = *::new (&(*this)[static_cast<std::int32_t>(size_)]) Node();
        node.name = {};
        if (kind == NodeKind::Element) {
            node.firstAttribute = 0;
            node.attributeCount = 0;
            node.firstChild = kNone;
            node.lastChild = kNone;
        } else {
            node.text = {};
        }
        node.next = kNone;
        node.kind = kind;
        node.selfClosed = false;
        return static_cast<std::int32_t>(size_++);
    }

private:
    static_assert(std::is_trivially_destructible_v<Node>);
    struct FreeBlock {
        void operator()(Node* block) const noexcept { ::operator delete(block); }
    };
    std::vector<std::unique_ptr<Node[], FreeBlock>> blocks_;
    std::size_t size_ = 0;
};

class XmlNodeReader {
public:
    explicit XmlNodeReader(std::u16string_view text) : s_(text) {}

    bool readDocument();

    NodeStore nodes;
    std::vector<Attribute> attributes;
    std::int32_t firstTop = kNone;
    std::string error;
    // Line breaks and indents the writer adds, as far as the reading can tell: with the text's
    // length, the size to reserve for the output.
    std::size_t layoutUnits = 0;

private:
    bool fail(const char* message) {
        error = message;
        return false;
    }

    std::int32_t newNode(NodeKind kind) { return nodes.add(kind); }
    void append(std::int32_t parent, std::int32_t child);  // parent kNone: the document

    bool atElementStart() const { return pos_ + 1 < s_.size() && s_[pos_] == u'<' && isElementNameChar(s_[pos_ + 1]); }
    bool readElement(std::int32_t parent);
    bool readStartTag(std::int32_t& node, bool& hasContent);
    bool readAttribute(std::uint32_t first);
    void readEndTag();
    std::int32_t tryDelimited(NodeKind kind, std::u16string_view open, std::u16string_view close,
                              std::size_t& noEndFrom);
    std::int32_t tryComment();
    std::int32_t tryCData();
    bool tryInstruction(std::int32_t& node);  // false: failed; node kNone: none here
    std::int32_t tryDocType();
    void skipSpace() { pos_ = xml::skipSpace(s_, pos_); }

    std::u16string_view s_;
    std::size_t pos_ = 0;
    std::int32_t lastTop_ = kNone;
    // Searches that found nothing from a position find nothing from any later one either.
    std::size_t noCommentEndFrom_ = npos;
    std::size_t noCDataEndFrom_ = npos;
    std::size_t failedEndTagAt_ = npos;

    static constexpr std::size_t kLinearAttributeLimit = 16;
    std::unordered_map<std::u16string_view, std::uint32_t> attributeIndex_;
    std::size_t indexedFrom_ = npos;
};

void XmlNodeReader::append(std::int32_t parent, std::int32_t child) {
    if (parent == kNone) {
        if (lastTop_ == kNone) {
            firstTop = child;
        } else {
            nodes[lastTop_].next = child;
        }
        lastTop_ = child;
        return;
    }
    Node& p = nodes[parent];
    if (p.lastChild == kNone) {
        p.firstChild = child;
    } else {
        nodes[p.lastChild].next = child;
    }
    p.lastChild = child;
}

bool XmlNodeReader::readDocument() {
    const std::size_t n = s_.size();
    std::int32_t node = kNone;
    if (!tryInstruction(node)) return false;
    if (node != kNone) append(kNone, node);
    bool rootSeen = false;
    for (;;) {
        skipSpace();
        if (pos_ >= n) break;
        if (atElementStart()) {
            if (rootSeen) return fail("more than one element at the top level");
            rootSeen = true;
            if (!readElement(kNone)) return false;
            continue;
        }
        if ((node = tryComment()) != kNone || (node = tryDocType()) != kNone) {
            append(kNone, node);
            continue;
        }
        if (!tryInstruction(node)) return false;
        if (node == kNone) break;
        append(kNone, node);
    }
    if (!rootSeen) return fail("no element at the top level");
    if (pos_ < n) return fail("text that is not part of the document");
    return true;
}

// Reads one element with everything inside it, without recursion.
bool XmlNodeReader::readElement(std::int32_t parent) {
    std::int32_t node = kNone;
    bool hasContent = false;
    if (!readStartTag(node, hasContent)) return false;
    append(parent, node);
    if (!hasContent) return true;
    std::vector<std::int32_t> open{node};
    const std::size_t n = s_.size();
    while (!open.empty()) {
        const std::int32_t current = open.back();
        if (pos_ < n) {
            if (atElementStart()) {
                if (!readStartTag(node, hasContent)) return false;
                append(current, node);
                layoutUnits += (2 * open.size() + 1) * (hasContent ? 2 : 1);
                if (hasContent) {
                    if (open.size() >= kMaxFormatXmlDepth) return fail("elements nested more than 1000 deep");
                    open.push_back(node);
                }
                continue;
            }
            if (s_[pos_] != u'<') {
                const std::size_t end = findChar(s_, pos_, u'<');
                node = newNode(NodeKind::Text);
                nodes[node].text = s_.substr(pos_, end - pos_);
                pos_ = end;
                append(current, node);
                layoutUnits += 2 * open.size() + 1;
                continue;
            }
            // "</" can open nothing but an end tag.
            if (pos_ + 1 >= n || s_[pos_ + 1] != u'/') {
                if ((node = tryComment()) != kNone || (node = tryCData()) != kNone) {
                    append(current, node);
                    continue;
                }
                if (!tryInstruction(node)) return false;
                if (node != kNone) {
                    append(current, node);
                    continue;
                }
            }
        }
        readEndTag();
        open.pop_back();
    }
    return true;
}

bool XmlNodeReader::readStartTag(std::int32_t& node, bool& hasContent) {
    const std::size_t n = s_.size();
    std::size_t p = pos_ + 1;
    while (p < n && isElementNameChar(s_[p])) ++p;
    node = newNode(NodeKind::Element);
    nodes[node].name = s_.substr(pos_ + 1, p - pos_ - 1);
    nodes[node].firstAttribute = static_cast<std::uint32_t>(attributes.size());
    pos_ = p;
    skipSpace();
    const std::uint32_t first = static_cast<std::uint32_t>(attributes.size());
    while (pos_ < n && s_[pos_] != u'>' && !startsWith(s_, pos_, u"?>") && !startsWith(s_, pos_, u"/>")) {
        if (!readAttribute(first)) return fail("an attribute that cannot be read");
    }
    nodes[node].attributeCount = static_cast<std::uint32_t>(attributes.size() - first);
    hasContent = false;
    if (startsWith(s_, pos_, u"/>")) {
        nodes[node].selfClosed = true;
        pos_ += 2;
    } else if (pos_ < n) {
        pos_ += s_[pos_] == u'>' ? 1 : 2;
        hasContent = true;
    }
    return true;
}

// name (up to the next "=", trimmed) "=" value, then white space. A name read again keeps its
// first place and takes the new value.
bool XmlNodeReader::readAttribute(std::uint32_t first) {
    const std::size_t n = s_.size();
    const std::size_t eq = findChar(s_, pos_, u'=');
    if (eq == n || eq == pos_) return false;
    const std::u16string_view name = trimSpace(s_.substr(pos_, eq - pos_));
    std::size_t v = eq + 1;
    while (v < n && isSpace(s_[v])) ++v;
    if (v >= n) return false;
    std::size_t end = npos;
    if (s_[v] == u'"' || s_[v] == u'\'') {
        const std::size_t close = findChar(s_, v + 1, s_[v]);
        if (close != n) end = close + 1;
    }
    if (end == npos) {
        end = v;
        while (end < n && s_[end] != u'>' && !isSpace(s_[end])) ++end;
        if (end == v) return false;
    }
    std::u16string_view value = s_.substr(v, end - v);
    if (!value.empty() && (value.front() == u'"' || value.front() == u'\'')) value.remove_prefix(1);
    if (!value.empty() && (value.back() == u'"' || value.back() == u'\'')) value.remove_suffix(1);
    pos_ = end;
    skipSpace();

    const std::size_t count = attributes.size() - first;
    if (count < kLinearAttributeLimit) {
        for (std::size_t k = first; k < attributes.size(); ++k) {
            if (attributes[k].name == name) {
                attributes[k].value = value;
                return true;
            }
        }
    } else {
        // Many attributes on one tag: look names up in an index instead.
        if (indexedFrom_ != first) {
            attributeIndex_.clear();
            for (std::size_t k = first; k < attributes.size(); ++k) {
                attributeIndex_.emplace(attributes[k].name, static_cast<std::uint32_t>(k));
            }
            indexedFrom_ = first;
        }
        auto found = attributeIndex_.find(name);
        if (found != attributeIndex_.end()) {
            attributes[found->second].value = value;
            return true;
        }
        attributeIndex_.emplace(name, static_cast<std::uint32_t>(attributes.size()));
    }
    attributes.push_back({name, value});
    return true;
}

void XmlNodeReader::readEndTag() {
    const std::size_t n = s_.size();
    if (!startsWith(s_, pos_, u"</") || pos_ == failedEndTagAt_) return;
    std::size_t p = pos_ + 2;
    while (p < n && isEndNameChar(s_[p])) ++p;
    if (p > pos_ + 2) {
        while (p < n && isSpace(s_[p])) ++p;
        if (p < n && s_[p] == u'>') {
            pos_ = p + 1;
            return;
        }
    }
    failedEndTagAt_ = pos_;
}

// A node that runs from `open` to the next `close`, kept verbatim. `noEndFrom` remembers where a
// search for `close` already failed, so a text full of unclosed openers stays linear.
std::int32_t XmlNodeReader::tryDelimited(NodeKind kind, std::u16string_view open, std::u16string_view close,
                                  std::size_t& noEndFrom) {
    if (!startsWith(s_, pos_, open)) return kNone;
    const std::size_t from = pos_ + open.size();
    if (noEndFrom != npos && from >= noEndFrom) return kNone;
    const std::size_t end = findSequence(s_, from, close);
    if (end == npos) {
        noEndFrom = from;
        return kNone;
    }
    const std::int32_t node = newNode(kind);
    nodes[node].text = s_.substr(pos_, end + close.size() - pos_);
    pos_ = end + close.size();
    return node;
}

std::int32_t XmlNodeReader::tryComment() { return tryDelimited(NodeKind::Comment, u"<!--", u"-->", noCommentEndFrom_); }

std::int32_t XmlNodeReader::tryCData() { return tryDelimited(NodeKind::CData, u"<![CDATA[", u"]]>", noCDataEndFrom_); }

bool XmlNodeReader::tryInstruction(std::int32_t& node) {
    node = kNone;
    const std::size_t n = s_.size();
    if (!startsWith(s_, pos_, u"<?")) return true;
    std::size_t p = pos_ + 2;
    while (p < n && isPiNameChar(s_[p])) ++p;
    if (p == pos_ + 2) return true;
    const std::u16string_view name = s_.substr(pos_ + 2, p - pos_ - 2);
    while (p < n && isSpace(s_[p])) ++p;
    const std::size_t close = findSequence(s_, p, u"?>");
    if (close == npos) return fail("a processing instruction without \"?>\"");
    node = newNode(NodeKind::Instruction);
    nodes[node].name = name;
    nodes[node].text = trimSpace(s_.substr(p, close - p));
    pos_ = close + 2;
    return true;
}

// "<!DOCTYPE", white space, a name, then " SYSTEM ...>", " PUBLIC ...>", "[...]>" or ">".
// The name is the shortest run of non-white-space characters that lets one of the forms end.
std::int32_t XmlNodeReader::tryDocType() {
    if (!startsWith(s_, pos_, u"<!DOCTYPE")) return kNone;
    const std::size_t n = s_.size();
    std::size_t p = pos_ + 9;
    if (p >= n || !isSpace(s_[p])) return kNone;
    p = xml::skipSpace(s_, p);
    const std::size_t nameStart = p;
    const std::size_t runEnd = skipToSpace(s_, p);
    if (runEnd == nameStart) return kNone;
    const std::size_t afterSpace = xml::skipSpace(s_, runEnd);

    std::size_t end = npos;
    // External identifier.
    if (afterSpace > runEnd &&
        (startsWith(s_, afterSpace, u"SYSTEM") || startsWith(s_, afterSpace, u"PUBLIC"))) {
        const std::size_t gt = s_.find(u'>', afterSpace + 6);
        if (gt != npos) end = gt + 1;
    }
    // Internal subset: "[", a run without "]", "]>".
    if (end == npos) {
        std::size_t close = 0;  // the first "]" after the candidate "[", once searched
        bool searched = false;
        auto subsetEnd = [&](std::size_t bracket) -> std::size_t {
            if (!searched || (close != npos && close <= bracket)) {
                close = s_.find(u']', bracket + 1);
                searched = true;
            }
            if (close != npos && close + 1 < n && s_[close + 1] == u'>') return close + 2;
            return npos;
        };
        for (std::size_t k = nameStart + 1; k < runEnd && end == npos; ++k) {
            if (s_[k] == u'[') end = subsetEnd(k);
        }
        if (end == npos && afterSpace < n && s_[afterSpace] == u'[') end = subsetEnd(afterSpace);
    }
    // Nothing more.
    if (end == npos) {
        for (std::size_t k = nameStart + 1; k < runEnd; ++k) {
            if (s_[k] == u'>') {
                end = k + 1;
                break;
            }
        }
        if (end == npos && afterSpace < n && s_[afterSpace] == u'>') end = afterSpace + 1;
    }
    if (end == npos) return kNone;
    const std::int32_t node = newNode(NodeKind::DocType);
    nodes[node].text = s_.substr(pos_, end - pos_);
    pos_ = end;
    return node;
}

// ---- writing ----

// The output, written through a cursor. Callers make room before they write. The string's length
// runs ahead of what is written in short steps, so the zero-filling that resizing does touches
// memory just before it is written over.
class Output {
public:
    explicit Output(std::u16string& text) : text_(text), at_(text.data()), end_(at_ + text.size()) {}

    std::size_t size() const { return static_cast<std::size_t>(at_ - text_.data()); }
    bool empty() const { return at_ == text_.data(); }
    void room(std::size_t units) {
        if (static_cast<std::size_t>(end_ - at_) < units) grow(units);
    }
    void put(char16_t c) { *at_++ = c; }
    void put(std::u16string_view t) {
        if (t.size() <= 8) {
            for (const char16_t c : t) *at_++ = c;
        } else {
            std::memcpy(at_, t.data(), t.size() * sizeof(char16_t));
            at_ += t.size();
        }
    }
    void newLine(std::size_t level) {
        *at_++ = u'\n';
        std::fill_n(at_, 2 * level, u' ');
        at_ += 2 * level;
    }
    // Cuts the string to what was written.
    void finish() {
        text_.resize(size());
        at_ = text_.data() + text_.size();
        end_ = at_;
    }

private:
    static constexpr std::size_t kStep = std::size_t{1} << 15;
    void grow(std::size_t units) {
        const std::size_t used = size();
        const std::size_t wanted = used + std::max(units, kStep);
        if (wanted > text_.capacity()) text_.reserve(std::max(wanted, 2 * text_.capacity()));
        text_.resize(wanted);
        at_ = text_.data() + used;
        end_ = text_.data() + text_.size();
    }

    std::u16string& text_;
    char16_t* at_;
    char16_t* end_;
};

class Writer {
public:
    Writer(XmlNodeReader& reader, std::size_t maxOutputLength) : r_(reader), maxOutputLength_(maxOutputLength) {}

    bool write(std::u16string& out, bool unifyLineEnds);
    std::string error;

private:
    bool enter(Output& out, std::int32_t node, std::size_t level, bool kept);
    bool decideKeep(Node& element);
    void writeAttributes(Output& out, const Node& element);

    struct Open {
        std::int32_t node;
        std::int32_t child;
        std::size_t level;
        bool kept;     // kept by an ancestor
        bool keeping;  // keeps its own content
    };

    XmlNodeReader& r_;
    std::size_t maxOutputLength_;
    std::vector<Open> open_;
    std::vector<Attribute> ordered_;
};

bool Writer::write(std::u16string& text, bool unifyLineEnds) {
    Output out(text);
    for (std::int32_t top = r_.firstTop; top != kNone; top = r_.nodes[top].next) {
        if (!enter(out, top, 0, false)) return false;
        while (!open_.empty()) {
            Open& o = open_.back();
            if (o.child != kNone) {
                const std::int32_t child = o.child;
                o.child = r_.nodes[child].next;
                const std::size_t level = o.level + 1;
                const bool kept = o.kept || o.keeping;
                if (!enter(out, child, level, kept)) return false;
                continue;
            }
            const Node& element = r_.nodes[o.node];
            out.room(2 * o.level + 4 + element.name.size());
            if (!o.kept && !o.keeping) out.newLine(o.level);
            out.put(u'<');
            out.put(u'/');
            out.put(element.name);
            out.put(u'>');
            open_.pop_back();
        }
    }
    out.finish();
    // CR LF pairs in the output become LF; only a text with a carriage return can hold one.
    if (!unifyLineEnds) return true;
    std::size_t w = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') continue;
        text[w++] = text[k];
    }
    text.resize(w);
    return true;
}

bool Writer::enter(Output& out, std::int32_t index, std::size_t level, bool kept) {
    if (out.size() > maxOutputLength_) {
        error = "the formatted text would be too large";
        return false;
    }
    Node& node = r_.nodes[index];
    const std::size_t lineBreak = 2 * level + 1;
    switch (node.kind) {
        case NodeKind::Element: {
            out.room(lineBreak + 1 + node.name.size());
            if (!kept && !out.empty()) out.newLine(level);
            out.put(u'<');
            out.put(node.name);
            writeAttributes(out, node);
            out.room(4 + node.name.size());
            if (node.selfClosed) {
                out.put(u'/');
                out.put(u'>');
            } else if (node.firstChild == kNone) {
                out.put(u'>');
                out.put(u'<');
                out.put(u'/');
                out.put(node.name);
                out.put(u'>');
            } else {
                out.put(u'>');
                const bool keeping = !kept && decideKeep(node);
                open_.push_back({index, node.firstChild, level, kept, keeping});
            }
            return true;
        }
        case NodeKind::Instruction:
            out.room(lineBreak + 5 + node.name.size() + node.text.size());
            if (!out.empty()) out.newLine(level);
            out.put(u'<');
            out.put(u'?');
            out.put(node.name);
            out.put(u' ');
            out.put(node.text);
            out.put(u'?');
            out.put(u'>');
            return true;
        default: {
            if (kept) {
                out.room(node.text.size());
                out.put(node.text);
                return true;
            }
            const std::u16string_view t = trimSpace(node.text);
            if (t.empty()) return true;
            out.room(lineBreak + t.size());
            if (!out.empty()) out.newLine(level);
            out.put(t);
            return true;
        }
    }
}

// Whether an element (not kept by an ancestor) keeps its content as it stands. Text children
// are trimmed or emptied on the way, and stay so for writing.
bool Writer::decideKeep(Node& element) {
    for (std::uint32_t k = 0; k < element.attributeCount; ++k) {
        const Attribute& a = r_.attributes[element.firstAttribute + k];
        if (a.name == u"xml:space" && a.value == u"preserve") return true;
    }
    bool textSeen = false;
    bool markupSeen = false;
    bool lineFeedSeen = false;
    const bool onlyChild = r_.nodes[element.firstChild].next == kNone;
    for (std::int32_t c = element.firstChild; c != kNone; c = r_.nodes[c].next) {
        Node& child = r_.nodes[c];
        if (child.kind == NodeKind::Text) {
            const bool edge = c == element.firstChild || c == element.lastChild;
            if (findChar(child.text, 0, u'\n') != child.text.size()) {
                lineFeedSeen = true;
                child.text = trimSpace(child.text);
            } else if (edge && trimSpace(child.text).empty()) {
                child.text = {};
            }
            if (!trimSpace(child.text).empty() || onlyChild) textSeen = true;
        } else if (child.kind == NodeKind::CData) {
            textSeen = true;
        } else {
            markupSeen = true;
        }
    }
    return textSeen && (!markupSeen || !lineFeedSeen);
}

// Attribute names in key order: array-index names first, ascending, then the others as read.
void Writer::writeAttributes(Output& out, const Node& element) {
    if (element.attributeCount == 0) return;
    const auto first = r_.attributes.begin() + element.firstAttribute;
    const auto last = first + element.attributeCount;
    bool anyIndex = false;
    for (auto a = first; a != last && !anyIndex; ++a) anyIndex = isArrayIndexKey(a->name);
    const Attribute* from = &*first;
    const Attribute* to = from + element.attributeCount;
    if (anyIndex) {
        ordered_.assign(first, last);
        std::stable_sort(ordered_.begin(), ordered_.end(), [](const Attribute& a, const Attribute& b) {
            std::uint32_t ia = 0;
            std::uint32_t ib = 0;
            const bool xa = isArrayIndexKey(a.name, &ia);
            const bool xb = isArrayIndexKey(b.name, &ib);
            if (xa != xb) return xa;
            return xa && ia < ib;
        });
        from = ordered_.data();
        to = from + ordered_.size();
    }
    for (const Attribute* a = from; a != to; ++a) {
        out.room(a->name.size() + 3);
        out.put(u' ');
        out.put(a->name);
        out.put(u'=');
        out.put(u'"');
        std::size_t copied = 0;
        for (std::size_t q = findChar(a->value, 0, u'"'); q < a->value.size(); q = findChar(a->value, q + 1, u'"')) {
            out.room(q - copied + 6);
            out.put(a->value.substr(copied, q - copied));
            for (const char16_t c : std::u16string_view(u"&quot;")) out.put(c);
            copied = q + 1;
        }
        out.room(a->value.size() - copied + 1);
        out.put(a->value.substr(copied));
        out.put(u'"');
    }
}

}  // namespace

TextResult formatXml(std::u16string_view text, std::size_t maxOutputLength) {
    const std::u16string_view trimmed = trimSpace(text);
    XmlNodeReader reader(trimmed);
    if (!reader.readDocument()) return TextResult::failure(std::move(reader.error));
    std::u16string out;
    // Reserved once: the text with the layout the reading counted, and a little for what it did not.
    const std::size_t estimate = trimmed.size() + reader.layoutUnits + trimmed.size() / 16 + 64;
    out.reserve(std::min(estimate, maxOutputLength + 1));
    // Huge pages from two of them on: a smaller output fills too few pages to repay the request.
    adviseHugePages(out.data(), out.capacity() * sizeof(char16_t), 2 * kHugePage);
    Writer writer(reader, maxOutputLength);
    if (!writer.write(out, findChar(trimmed, 0, u'\r') != trimmed.size())) return TextResult::failure(std::move(writer.error));
    return TextResult::success(std::move(out));
}

}  // namespace lumatrove
