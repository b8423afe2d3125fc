#include "engine/xml/xml_formatter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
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

// The reading is a list of tokens in the order of the text, which the writer takes in one pass.
// An element's Start token learns at its end how the element lays out its content.
enum class TokenKind : std::uint8_t {
    Start,  // an element's name; `count` attributes follow in the attribute list
    End,    // an element with children ends (an element without any is written whole at its start)
    Text,
    Comment,
    CData,
    DocType,
    Instruction,         // a processing instruction's name; its content is the next token
    InstructionContent,  // trimmed
};

enum TokenFlag : std::uint8_t {
    kSelfClosed = 1 << 0,   // Start: "<a/>"
    kHasChildren = 1 << 1,  // Start: an End token follows its children
    kKeeps = 1 << 2,        // Start: keeps its content as it stands
    kPreserves = 1 << 3,    // Start: xml:space="preserve", so its content is not trimmed either
    kLineFeed = 1 << 4,     // Text: holds a line feed
    kBlank = 1 << 5,        // Text: white space only
    kEdge = 1 << 6,         // Text: its element's first or last child
};

// Offsets into the text are 32 bits wide, which keeps a token at 16 bytes.
struct Token {
    std::uint32_t begin;
    std::uint32_t length;
    std::uint32_t count;  // Start: its attributes
    TokenKind kind;
    std::uint8_t flags;
};
static_assert(sizeof(Token) == 16);

// A longer text fails the formatting: its offsets would not fit a token.
constexpr std::size_t kMaxTextLength = std::numeric_limits<std::uint32_t>::max() - 1;

struct Attribute {
    std::u16string_view name;
    std::u16string_view value;
};

bool isPiNameChar(char16_t c) { return hasClass(c, kInstructionName); }

bool isEndNameChar(char16_t c) { return hasClass(c, kEndTagName); }

bool isElementNameChar(char16_t c) { return c < 256 ? !hasClass(c, kNotElementName) : !isSpace(c); }

// The tokens of one reading, in blocks that never move: a large document costs neither copies on
// growth nor one huge allocation. A block is raw memory; each token is written when added, so a
// fresh block is not written over twice.
class TokenStore {
public:
    static constexpr std::size_t kBlockBits = 12;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;

    // The token stays where it is until the store goes.
    Token* add(TokenKind kind, std::size_t begin, std::size_t length, std::uint8_t flags = 0) {
        if (at_ == end_) newBlock();
        Token* t = at_++;
        t->begin = static_cast<std::uint32_t>(begin);
        t->length = static_cast<std::uint32_t>(length);
        t->count = 0;
        t->kind = kind;
        t->flags = flags;
        ++size_;
        return t;
    }

    // Calls `f` on every token in order.
    template <typename F>
    bool forEach(F&& f) {
        std::size_t left = size_;
        for (const auto& block : blocks_) {
            const std::size_t inBlock = std::min(left, kBlockSize);
            for (Token* t = block.get(); t != block.get() + inBlock; ++t) {
                if (!f(*t)) return false;
            }
            left -= inBlock;
        }
        return true;
    }

private:
    static_assert(std::is_trivially_destructible_v<Token>);
    struct FreeBlock {
        void operator()(Token* block) const noexcept { ::operator delete(block); }
    };
    void newBlock() {
        blocks_.push_back(
            std::unique_ptr<Token[], FreeBlock>(static_cast<Token*>(::operator new(sizeof(Token) * kBlockSize))));
        at_ = blocks_.back().get();
        end_ = at_ + kBlockSize;
    }
    std::vector<std::unique_ptr<Token[], FreeBlock>> blocks_;
    Token* at_ = nullptr;
    Token* end_ = nullptr;
    std::size_t size_ = 0;
};

class XmlTokenReader {
public:
    explicit XmlTokenReader(std::u16string_view text) : s_(text) {}

    bool readDocument();

    TokenStore tokens;
    std::vector<Attribute> attributes;
    std::string error;
    // Line breaks and indents the writer adds, as far as the reading can tell: with the text's
    // length, the size to reserve for the output.
    std::size_t layoutUnits = 0;

private:
    // What an open element has seen of its children so far, to decide at its end whether it
    // keeps its content as it stands.
    struct Frame {
        Token* start;
        Token* lastText;  // its last child's token when that is text
        std::size_t children;
        bool textSeen;
        bool markupSeen;
        bool lineFeedSeen;
    };

    bool fail(const char* message) {
        error = message;
        return false;
    }

    bool atElementStart() const { return pos_ + 1 < s_.size() && s_[pos_] == u'<' && isElementNameChar(s_[pos_ + 1]); }
    bool readElement();
    Token* readStartTag(bool& hasContent);  // nullptr: failed
    bool readAttribute(std::size_t first);
    void readText(Frame& parent);
    void closeElement(const Frame& frame);
    void readEndTag();
    // A child other than text was added to `parent`.
    static void markupAdded(Frame& parent) {
        ++parent.children;
        parent.lastText = nullptr;
        parent.markupSeen = true;
    }
    bool tryDelimited(TokenKind kind, std::u16string_view open, std::u16string_view close, std::size_t& noEndFrom);
    bool tryComment() { return tryDelimited(TokenKind::Comment, u"<!--", u"-->", noCommentEndFrom_); }
    bool tryCData() { return tryDelimited(TokenKind::CData, u"<![CDATA[", u"]]>", noCDataEndFrom_); }
    bool tryInstruction(bool& found);  // false: failed
    bool tryDocType();
    void skipSpace() { pos_ = xml::skipSpace(s_, pos_); }

    std::u16string_view s_;
    std::size_t pos_ = 0;
    std::vector<Frame> open_;
    // Searches that found nothing from a position find nothing from any later one either.
    std::size_t noCommentEndFrom_ = npos;
    std::size_t noCDataEndFrom_ = npos;
    std::size_t failedEndTagAt_ = npos;

    static constexpr std::size_t kLinearAttributeLimit = 16;
    std::unordered_map<std::u16string_view, std::uint32_t> attributeIndex_;
    std::size_t indexedFrom_ = npos;
};

bool XmlTokenReader::readDocument() {
    const std::size_t n = s_.size();
    bool found = false;
    if (!tryInstruction(found)) return false;
    bool rootSeen = false;
    for (;;) {
        skipSpace();
        if (pos_ >= n) break;
        if (atElementStart()) {
            if (rootSeen) return fail("more than one element at the top level");
            rootSeen = true;
            if (!readElement()) return false;
            continue;
        }
        if (tryComment() || tryDocType()) continue;
        if (!tryInstruction(found)) return false;
        if (!found) break;
    }
    if (!rootSeen) return fail("no element at the top level");
    if (pos_ < n) return fail("text that is not part of the document");
    return true;
}

// Reads one element with everything inside it, without recursion.
bool XmlTokenReader::readElement() {
    bool hasContent = false;
    Token* start = readStartTag(hasContent);
    if (!start) return false;
    if (!hasContent) return true;
    open_.clear();
    open_.push_back({start, nullptr, 0, false, false, false});
    const std::size_t n = s_.size();
    bool found = false;
    while (!open_.empty()) {
        Frame& current = open_.back();
        if (pos_ < n) {
            if (s_[pos_] != u'<') {
                readText(current);
                continue;
            }
            const char16_t next = pos_ + 1 < n ? s_[pos_ + 1] : u'/';
            // "</" can open nothing but an end tag.
            if (next != u'/') {
                if (isElementNameChar(next)) {
                    const std::size_t depth = open_.size();
                    start = readStartTag(hasContent);
                    if (!start) return false;
                    markupAdded(current);
                    layoutUnits += (2 * depth + 1) * (hasContent ? 2 : 1);
                    if (hasContent) {
                        if (depth >= kMaxFormatXmlDepth) return fail("elements nested more than 1000 deep");
                        open_.push_back({start, nullptr, 0, false, false, false});
                    }
                    continue;
                }
                const bool comment = tryComment();
                if (comment || tryCData()) {
                    ++current.children;
                    current.lastText = nullptr;
                    (comment ? current.markupSeen : current.textSeen) = true;
                    continue;
                }
                if (!tryInstruction(found)) return false;
                if (found) {
                    markupAdded(current);
                    continue;
                }
            }
        }
        readEndTag();
        closeElement(current);
        open_.pop_back();
    }
    return true;
}

// Text up to the next "<". Whether it is blank or holds a line feed is noted now, while it is at hand.
void XmlTokenReader::readText(Frame& parent) {
    const std::size_t n = s_.size();
    std::uint8_t flags = 0;
    // White space first, unit by unit: often the indent between two tags, and all of the text.
    std::size_t end = pos_;
    for (; end < n && isSpace(s_[end]); ++end) {
        if (s_[end] == u'\n') flags = kLineFeed;
    }
    if (end == n || s_[end] == u'<') {
        flags |= kBlank;
    } else if (!flags) {
        end = findAnyOf3(s_, end, u'<', u'\n', u'<');
        if (end < n && s_[end] == u'\n') {
            flags = kLineFeed;
            end = findChar(s_, end + 1, u'<');
        }
    } else {
        end = findChar(s_, end, u'<');
    }
    if (parent.children == 0) flags |= kEdge;
    Token* text = tokens.add(TokenKind::Text, pos_, end - pos_, flags);
    layoutUnits += 2 * open_.size() + 1;
    pos_ = end;
    ++parent.children;
    parent.lastText = text;
    if (flags & kLineFeed) parent.lineFeedSeen = true;
    if (!(flags & kBlank)) parent.textSeen = true;
}

// The element of `frame` ends: whether it keeps its content as it stands is decided from its
// attributes and children. Text children of one that keeps lose their line-broken margins and,
// at either end, their white space; the writer applies that.
void XmlTokenReader::closeElement(const Frame& frame) {
    if (frame.children == 0) return;
    Token& start = *frame.start;
    if (frame.lastText) frame.lastText->flags |= kEdge;
    const bool onlyText = frame.children == 1 && frame.lastText;
    const bool textSeen = frame.textSeen || onlyText;
    const bool keeps = (start.flags & kPreserves) || (textSeen && (!frame.markupSeen || !frame.lineFeedSeen));
    start.flags |= kHasChildren | (keeps ? kKeeps : 0);
    tokens.add(TokenKind::End, start.begin, start.length);
}

Token* XmlTokenReader::readStartTag(bool& hasContent) {
    const std::size_t n = s_.size();
    std::size_t p = pos_ + 1;
    while (p < n && isElementNameChar(s_[p])) ++p;
    Token* token = tokens.add(TokenKind::Start, pos_ + 1, p - pos_ - 1);
    if (p < n && s_[p] == u'>') {
        pos_ = p + 1;
        hasContent = true;
        return token;
    }
    pos_ = p;
    skipSpace();
    const std::size_t first = attributes.size();
    while (pos_ < n && s_[pos_] != u'>' && !startsWith(s_, pos_, u"?>") && !startsWith(s_, pos_, u"/>")) {
        if (!readAttribute(first)) {
            fail("an attribute that cannot be read");
            return nullptr;
        }
    }
    Token& start = *token;
    start.count = static_cast<std::uint32_t>(attributes.size() - first);
    for (std::size_t k = first; k < attributes.size(); ++k) {
        if (attributes[k].name == u"xml:space" && attributes[k].value == u"preserve") start.flags |= kPreserves;
    }
    hasContent = false;
    if (startsWith(s_, pos_, u"/>")) {
        start.flags |= kSelfClosed;
        pos_ += 2;
    } else if (pos_ < n) {
        pos_ += s_[pos_] == u'>' ? 1 : 2;
        hasContent = true;
    }
    return token;
}

// name (up to the next "=", trimmed) "=" value, then white space. A name read again keeps its
// first place and takes the new value.
bool XmlTokenReader::readAttribute(std::size_t first) {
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

void XmlTokenReader::readEndTag() {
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

// A token that runs from `open` to the next `close`, kept verbatim. `noEndFrom` remembers where a
// search for `close` already failed, so a text full of unclosed openers stays linear.
bool XmlTokenReader::tryDelimited(TokenKind kind, std::u16string_view open, std::u16string_view close,
                                  std::size_t& noEndFrom) {
    if (!startsWith(s_, pos_, open)) return false;
    const std::size_t from = pos_ + open.size();
    if (noEndFrom != npos && from >= noEndFrom) return false;
    const std::size_t end = findSequence(s_, from, close);
    if (end == npos) {
        noEndFrom = from;
        return false;
    }
    tokens.add(kind, pos_, end + close.size() - pos_);
    pos_ = end + close.size();
    return true;
}

bool XmlTokenReader::tryInstruction(bool& found) {
    found = false;
    const std::size_t n = s_.size();
    if (!startsWith(s_, pos_, u"<?")) return true;
    std::size_t p = pos_ + 2;
    while (p < n && isPiNameChar(s_[p])) ++p;
    if (p == pos_ + 2) return true;
    const std::size_t nameEnd = p;
    while (p < n && isSpace(s_[p])) ++p;
    const std::size_t close = findSequence(s_, p, u"?>");
    if (close == npos) return fail("a processing instruction without \"?>\"");
    const std::u16string_view content = trimSpace(s_.substr(p, close - p));
    tokens.add(TokenKind::Instruction, pos_ + 2, nameEnd - pos_ - 2);
    tokens.add(TokenKind::InstructionContent, static_cast<std::size_t>(content.data() - s_.data()), content.size());
    pos_ = close + 2;
    found = true;
    return true;
}

// "<!DOCTYPE", white space, a name, then " SYSTEM ...>", " PUBLIC ...>", "[...]>" or ">".
// The name is the shortest run of non-white-space characters that lets one of the forms end.
bool XmlTokenReader::tryDocType() {
    if (!startsWith(s_, pos_, u"<!DOCTYPE")) return false;
    const std::size_t n = s_.size();
    std::size_t p = pos_ + 9;
    if (p >= n || !isSpace(s_[p])) return false;
    p = xml::skipSpace(s_, p);
    const std::size_t nameStart = p;
    const std::size_t runEnd = skipToSpace(s_, p);
    if (runEnd == nameStart) return false;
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
    if (end == npos) return false;
    tokens.add(TokenKind::DocType, pos_, end - pos_);
    pos_ = end;
    return true;
}

// ---- writing ----

// The output, written through a cursor. Callers make room before they write; room always leaves
// kSlack units more, so a short piece or indent is copied in one fixed-size move. The string's length runs
// ahead of what is written in short steps, so the zero-filling that resizing does touches memory
// just before it is written over.
class Output {
public:
    static constexpr std::size_t kShort = 8;
    static constexpr std::size_t kSlack = 32;

    // `source` is the text that pieces are taken from: a fixed-size move may read past a piece, but
    // not past the text.
    Output(std::u16string& text, std::u16string_view source)
        : text_(text), at_(text.data()), end_(at_ + text.size()), sourceEnd_(source.data() + source.size()) {}

    std::size_t size() const { return static_cast<std::size_t>(at_ - text_.data()); }
    bool empty() const { return at_ == text_.data(); }
    void room(std::size_t units) {
        if (static_cast<std::size_t>(end_ - at_) < units + kSlack) grow(units + kSlack);
    }
    void put(char16_t c) { *at_++ = c; }
    void put(std::u16string_view t) {
        if (t.size() <= kShort && t.data() + kShort <= sourceEnd_) {
            std::memcpy(at_, t.data(), kShort * sizeof(char16_t));
        } else {
            std::memcpy(at_, t.data(), t.size() * sizeof(char16_t));
        }
        at_ += t.size();
    }
    void newLine(std::size_t level) {
        static constexpr char16_t kIndent[] = u"\n                              ";  // 15 levels
        if (level < 16) {
            std::memcpy(at_, kIndent, sizeof kIndent - sizeof(char16_t));
        } else {
            *at_ = u'\n';
            std::fill_n(at_ + 1, 2 * level, u' ');
        }
        at_ += 2 * level + 1;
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
    const char16_t* sourceEnd_;
};

class Writer {
public:
    Writer(std::u16string_view text, XmlTokenReader& reader, std::size_t maxOutputLength)
        : s_(text), r_(reader), maxOutputLength_(maxOutputLength) {}

    bool write(std::u16string& out, bool unifyLineEnds);
    std::string error;

private:
    // How an open element writes its content: laid out a node a line, kept as it stands with its
    // own text children trimmed at line breaks and ends, or kept exactly as it stands.
    enum class Mode : std::uint8_t { Layout, Keep, Verbatim };

    // Inlined into the loop over the tokens, which keeps the open element's state in registers.
    [[gnu::always_inline]] inline bool writeToken(Output& out, const Token& token);
    void writeAttributes(Output& out, std::size_t count);
    std::u16string_view view(const Token& t) const { return {s_.data() + t.begin, t.length}; }

    std::u16string_view s_;
    XmlTokenReader& r_;
    std::size_t maxOutputLength_;
    std::size_t level_ = 0;      // open elements
    Mode mode_ = Mode::Layout;   // of the innermost open element (the document: Layout)
    std::vector<Mode> outer_;    // of the ones around it
    std::size_t nextAttribute_ = 0;
    std::u16string_view instructionName_;
    std::vector<Attribute> ordered_;
};

bool Writer::write(std::u16string& text, bool unifyLineEnds) {
    Output out(text, s_);
    if (!r_.tokens.forEach([&](const Token& t) { return writeToken(out, t); })) return false;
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

bool Writer::writeToken(Output& out, const Token& token) {
    const std::size_t level = level_;
    const Mode mode = mode_;
    if (token.kind == TokenKind::End) {
        const std::u16string_view name = view(token);
        --level_;
        mode_ = outer_.back();
        outer_.pop_back();
        out.room(2 * level + 2 + name.size());
        if (mode == Mode::Layout) out.newLine(level - 1);
        out.put(u'<');
        out.put(u'/');
        out.put(name);
        out.put(u'>');
        return true;
    }
    if (token.kind == TokenKind::Instruction) {
        instructionName_ = view(token);
        return true;
    }
    if (out.size() > maxOutputLength_) {
        error = "the formatted text would be too large";
        return false;
    }
    const std::size_t lineBreak = 2 * level + 1;
    switch (token.kind) {
        case TokenKind::Start: {
            const std::u16string_view name = view(token);
            out.room(lineBreak + 1 + name.size());
            if (mode == Mode::Layout && !out.empty()) out.newLine(level);
            out.put(u'<');
            out.put(name);
            writeAttributes(out, token.count);
            out.room(4 + name.size());
            if (token.flags & kSelfClosed) {
                out.put(u'/');
                out.put(u'>');
            } else if (!(token.flags & kHasChildren)) {
                out.put(u'>');
                out.put(u'<');
                out.put(u'/');
                out.put(name);
                out.put(u'>');
            } else {
                out.put(u'>');
                Mode inner = Mode::Verbatim;
                if (mode == Mode::Layout) {
                    inner = !(token.flags & kKeeps) ? Mode::Layout
                            : (token.flags & kPreserves) ? Mode::Verbatim : Mode::Keep;
                }
                outer_.push_back(mode_);
                mode_ = inner;
                ++level_;
            }
            return true;
        }
        case TokenKind::InstructionContent: {
            const std::u16string_view content = view(token);
            out.room(lineBreak + 5 + instructionName_.size() + content.size());
            if (!out.empty()) out.newLine(level);
            out.put(u'<');
            out.put(u'?');
            out.put(instructionName_);
            out.put(u' ');
            out.put(content);
            out.put(u'?');
            out.put(u'>');
            return true;
        }
        default: {
            std::u16string_view t = view(token);
            if (token.kind == TokenKind::Text) {
                const bool trims = mode == Mode::Layout || (mode == Mode::Keep && (token.flags & kLineFeed));
                if (mode != Mode::Verbatim && (token.flags & kBlank) &&
                    (trims || (token.flags & kEdge))) {
                    return true;
                }
                if (trims) t = trimSpace(t);
            }
            if (mode != Mode::Layout) {
                out.room(t.size());
                out.put(t);
                return true;
            }
            // Comments, CDATA sections and document type declarations have no white space at
            // either end to trim.
            out.room(lineBreak + t.size());
            if (!out.empty()) out.newLine(level);
            out.put(t);
            return true;
        }
    }
}

// Attribute names in key order: array-index names first, ascending, then the others as read.
void Writer::writeAttributes(Output& out, std::size_t count) {
    if (count == 0) return;
    const auto first = r_.attributes.begin() + static_cast<std::ptrdiff_t>(nextAttribute_);
    const auto last = first + static_cast<std::ptrdiff_t>(count);
    nextAttribute_ += count;
    bool anyIndex = false;
    for (auto a = first; a != last && !anyIndex; ++a) anyIndex = isArrayIndexKey(a->name);
    const Attribute* from = &*first;
    const Attribute* to = from + count;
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
    if (trimmed.size() > kMaxTextLength) return TextResult::failure("the text is too long to format");
    XmlTokenReader reader(trimmed);
    if (!reader.readDocument()) return TextResult::failure(std::move(reader.error));
    std::u16string out;
    // Reserved once: the text with the layout the reading counted, and a little for what it did not.
    const std::size_t estimate = trimmed.size() + reader.layoutUnits + trimmed.size() / 16 + 64;
    out.reserve(std::min(estimate, maxOutputLength + 1));
    // Huge pages from two of them on: a smaller output fills too few pages to repay the request.
    adviseHugePages(out.data(), out.capacity() * sizeof(char16_t), 2 * kHugePage);
    Writer writer(trimmed, reader, maxOutputLength);
    if (!writer.write(out, findChar(trimmed, 0, u'\r') != trimmed.size())) return TextResult::failure(std::move(writer.error));
    return TextResult::success(std::move(out));
}

}  // namespace lumatrove
