#include "engine/xml/xml_reader.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/core/text_helpers.h"
#include "engine/xml/xml_chars.h"
#include "engine/xml/xml_doctype.h"
#include "engine/xml/xml_entities.h"
#include "engine/xml/xml_scalar.h"

namespace lumatrove {

namespace {

using namespace xml;

constexpr std::size_t npos = std::u16string_view::npos;
constexpr std::u16string_view kTextKey = u"#text";
// Texts from this many code units on get their tree's storage reserved up front.
constexpr std::size_t kReserveFrom = std::size_t{1} << 18;
// Up to this many attributes, an element's object is built without a member index: a repeated
// key is looked for among the few members there are.
constexpr std::size_t kSmallAttributes = 16;
// Up to this many children with distinct names wait on the shared stack; more go to a builder.
constexpr std::size_t kWaiting = 8;

// White space or "=".
inline bool isAttributeNameStop(char16_t c) {
    return c < 256 ? hasClass(c, kAttributeNameStop) : isSpace(c);
}

// isSpace for the scan's own checks, inline whatever the size of the function it is in.
[[gnu::always_inline]] inline bool isSpaceUnit(char16_t c) noexcept {
    return c < 256 ? (detail::kClasses.bits[c] & kSpace) != 0 : isSpace(c);
}

// The end of a tag's name: its first white space.
std::size_t nameEnd(std::u16string_view tag) { return skipToSpace(tag, 0); }

// The value goes into the document as it is read, so that a tag's attributes cost no copies of
// their own on the way.
struct Attribute {
    std::u16string_view name;
    Value value;
};

// Names and keys compared four units at a time: most names end within one or two steps.
inline bool sameUnits(const char16_t* a, const char16_t* b, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    for (; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

inline bool sameName(std::u16string_view a, std::u16string_view b) noexcept {
    return a.size() == b.size() && sameUnits(a.data(), b.data(), a.size());
}

// An element (or the document) being read. Its value is built as its children arrive: child
// elements wait on the reader's shared stack of children (few) or go to the level's member
// builder (many), text pieces are kept aside, its attributes wait on the shared attribute stack
// until it closes. Everything a frame holds above its start is its own, as elements nest.
struct Frame {
    std::u16string_view name;
    std::uint32_t childBegin = 0;      // its waiting children: children_ from here on
    std::uint32_t attributeBegin = 0;  // its attributes: attributes_ from here on
    std::uint32_t pieces = 0;
    bool spilled = false;              // children now go straight into the level's builder
    Value firstPiece;                  // the only piece, while there is one
    // The member that took the last repeated name, so that a long run of one name (the common
    // list) skips the lookup; cleared by every insertion, which may move the members.
    std::u16string_view repeatedName;
    Value* repeated = nullptr;
};

// Object keys made once per name and reused: an element or attribute name repeats all through
// a document, and a key is a node that may share its storage. Names are views of the text.
class KeyCache {
public:
    // The key for `name` (with "@" in front for an attribute), made by `make` when not held.
    template <typename Make>
    Value get(std::u16string_view name, bool attribute, Make&& make) {
        const std::size_t n = name.size();
        const std::size_t slot =
            (n * 7 + (n ? name[0] * 3 + name[n - 1] : 0) + (attribute ? 17 : 0)) & (kSlots - 1);
        Entry& e = entries_[slot];
        if (e.size == n && e.attribute == attribute && e.set &&
            (e.name == name.data() || sameUnits(e.name, name.data(), n))) {
            return e.key;
        }
        e.name = name.data();
        e.size = n;
        e.attribute = attribute;
        e.set = true;
        e.key = make();
        return e.key;
    }

private:
    static constexpr std::size_t kSlots = 64;
    struct Entry {
        const char16_t* name = nullptr;
        std::size_t size = 0;
        bool attribute = false;
        bool set = false;
        Value key;
    };
    Entry entries_[kSlots];
};

class XmlReader {
public:
    explicit XmlReader(std::u16string_view text) : s_(text) {
        // A large text makes a tree of about its own size in bytes: one block for it spares the
        // page faults of many growing ones.
        if (text.size() >= kReserveFrom) doc_.reserve(text.size() * sizeof(char16_t));
    }

    ParseResult run();

private:
    bool fail(const char* message) {
        error_ = message;
        return false;
    }

    bool scan();
    bool endTag(std::size_t& i);
    bool processingInstruction(std::size_t& i);
    bool cdata(std::size_t& i);
    bool startTag(std::size_t& i);
    bool scanPlainTag(std::size_t i, std::size_t& close, std::u16string_view& name, bool& selfClosing);
    bool decodePlainAttributes();

    std::size_t findOutsideQuotes(std::size_t from, bool instruction) const;

    void appendPending(std::size_t begin, std::size_t end, bool decode);
    std::u16string_view trimmedPending() const;
    void clearPending();
    // The pending text as a piece of the current frame, if it is not all white space.
    bool attachPending() {
        if (!pendingInBuffer_ && pendingBegin_ == pendingEnd_) return true;  // nothing pending
        return attachPendingText();
    }
    bool attachPendingText();
    bool takePending(Value& piece, bool& any);
    bool decode(std::u16string_view text, std::u16string& out);
    void addPiece(Value piece);

    bool readAttributes(std::u16string_view text, std::vector<Attribute>& out);
    Value leafValue(std::size_t attributeBegin);
    std::u16string_view attributeKey(std::u16string_view name);
    [[gnu::always_inline]] Value childKey(std::u16string_view name) {
        if (name.size() <= 7) return Value::string(name);  // held in the node itself
        return cachedKey(name);
    }
    Value cachedKey(std::u16string_view name);
    Value attributeKeyValue(std::u16string_view name);
    bool takeText(std::size_t level, Value& text);
    Value finish(std::size_t level);
    Value smallObject(std::size_t childBegin, const Value* text, std::size_t attributeBegin);
    void attachChild(std::size_t level, std::u16string_view name, Value value);
    void attachChildToMany(std::size_t level, std::u16string_view name, Value value);
    void gatherMembers(std::size_t level, std::size_t extra);
    void closeTop();
    bool isBare(const Frame& frame) const {
        return frame.pieces == 0 && !frame.spilled && frame.childBegin == children_.size() &&
               frame.attributeBegin == attributes_.size();
    }

    std::u16string_view s_;
    Document doc_;
    ObjectBuilder leafMembers_;  // attributes of an element without children
    std::string error_;
    std::vector<Frame> frames_;  // frames_[0] is the document; frames_[top_] the current node
    std::vector<Member> children_;       // the waiting children of every open frame, in order
    std::vector<Attribute> attributes_;  // the attributes of every open frame, in order
    std::vector<ObjectBuilder> builders_;  // per level: the members of a frame with many children
    std::vector<std::u16string> joined_;   // per level: the text forms of a frame's pieces, once two
    KeyCache keys_;
    std::size_t top_ = 0;
    bool detached_ = false;      // more end tags than start tags: no current node any more

    // The pending text: a range of the input while it is one run, else a buffer.
    std::size_t pendingBegin_ = 0;
    std::size_t pendingEnd_ = 0;
    bool pendingInBuffer_ = false;
    std::u16string pendingBuffer_;  // line ends already unified
    bool pendingDecode_ = false;     // holds "&" or a carriage return

    std::u16string decoded_;
    std::u16string attributeKey_;  // "@" and the name, valid until the next attributeKey
    // The attributes of a plain tag whose values hold a reference or a carriage return: decoded
    // once the tag is known to be plain and the text before it taken.
    struct PlainAttribute {
        std::size_t at;            // in attributes_
        std::u16string_view raw;  // trimmed
    };
    std::vector<PlainAttribute> plain_;
    EntityState entities_;
};

ParseResult XmlReader::run() {
    frames_.resize(1);
    joined_.resize(1);
    if (!scan()) return ParseResult::failure(std::move(error_));
    clearPending();  // text after the last markup is dropped
    while (top_ > 0) closeTop();
    // The document is an object of its children and its own text, without attributes.
    Value text;
    const bool hasText = takeText(0, text);
    gatherMembers(0, hasText ? 1 : 0);
    ObjectBuilder& members = builders_[0];
    if (hasText) members.set(doc_, kTextKey, text);
    doc_.setRoot(doc_.object(members));
    return ParseResult::success(std::move(doc_));
}

#if defined(__SSE2__)
// Of the eight units at `p`, those that are not ASCII white space (" ", or tab to carriage return),
// as a mask of two bits per unit.
[[gnu::always_inline]] inline unsigned notSpaceBytes8(const char16_t* p) noexcept {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi16(
        _mm_subs_epu16(_mm_sub_epi16(c, _mm_set1_epi16(0x09)), _mm_set1_epi16(0x0D - 0x09)), _mm_setzero_si128());
    const __m128i space = _mm_or_si128(control, _mm_cmpeq_epi16(c, _mm_set1_epi16(0x20)));
    return ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xFFFFu;
}
#endif

// The end of the run of white space from `i`: eight units at a time while they are ASCII white
// space (a line end and indent is the most common text of all), then unit by unit.
[[gnu::noinline]] std::size_t spaceRunEnd(const char16_t* s, std::size_t i, std::size_t n) noexcept {
#if defined(__SSE2__)
    while (i + 8 <= n) {
        const unsigned other = notSpaceBytes8(s + i);
        if (other != 0) {
            i += static_cast<std::size_t>(__builtin_ctz(other)) / 2;
            break;
        }
        i += 8;
    }
#endif
    while (i < n && isSpace(s[i])) ++i;
    return i;
}

bool XmlReader::scan() {
    const std::size_t n = s_.size();
    std::size_t i = 0;
    while (i < n) {
        if (s_[i] != u'<') {
            // A run of text up to the next "<"; "&" and carriage returns only mark it for decoding.
            std::size_t j = findTextStop(s_, i);
            bool decode = false;
            while (j < n && s_[j] != u'<') {
                decode = true;
                j = findTextStop(s_, j + 1);
            }
            if (!detached_) appendPending(i, j, decode);
            i = j;
            continue;
        }
        const char16_t next = i + 1 < n ? s_[i + 1] : 0;
        if (next == u'/') {
            if (!endTag(i)) return false;
        } else if (next == u'?') {
            if (!processingInstruction(i)) return false;
        } else if (next == u'!' && startsWith(s_, i, u"<!--")) {
            const std::size_t close = findSequence(s_, i + 4, u"-->");
            if (close == npos) return fail("comment without \"-->\"");
            i = close + 3;  // the pending text runs on across the comment
        } else if (next == u'!' && i + 2 < n && s_[i + 2] == u'D') {
            EntityMap declared;
            std::size_t end = 0;
            if (!readDocType(s_, i, end, declared, error_)) return false;
            entities_.declared = std::move(declared);
            entities_.expansion = 0;
            i = end;
        } else if (next == u'!' && i + 2 < n && s_[i + 2] == u'[') {
            if (!cdata(i)) return false;
        } else {
            if (!startTag(i)) return false;
        }
    }
    return true;
}

[[gnu::always_inline]] inline bool XmlReader::endTag(std::size_t& i) {
    const std::size_t close = findChar(s_, i + 2, u'>');
    if (close == s_.size()) return fail("end tag without \">\"");
    if (!detached_ && top_ > 0 && isBare(frames_[top_])) {
        // The most common element of all: only text. Its value goes to the parent straight away.
        Value piece = Value::string({});
        if (!pendingInBuffer_ && !pendingDecode_) {
            // One run of the input without references: converted where it stands. A value
            // (a number, a word) neither starts nor ends with white space.
            const char16_t* p = s_.data() + pendingBegin_;
            const std::size_t length = pendingEnd_ - pendingBegin_;
            const std::u16string_view text = length != 0 && !isSpaceUnit(p[0]) && !isSpaceUnit(p[length - 1])
                                                 ? std::u16string_view(p, length)
                                                 : trimmedPending();
            if (!text.empty()) piece = convertScalar(doc_, text);
            pendingBegin_ = pendingEnd_ = 0;
        } else {
            bool any = false;
            if (!takePending(piece, any)) return false;
        }
        --top_;
        attachChild(top_, frames_[top_ + 1].name, piece);
    } else if (!detached_) {
        if (!attachPending()) return false;
        if (top_ == 0) {
            detached_ = true;
        } else {
            closeTop();
        }
    } else {
        clearPending();
    }
    i = close + 1;
    return true;
}

bool XmlReader::processingInstruction(std::size_t& i) {
    const std::size_t close = findOutsideQuotes(i + 2, true);
    if (close == npos) return fail("processing instruction without \"?>\"");
    if (detached_) return fail("processing instruction after the document was closed");
    if (!attachPending()) return false;
    const std::u16string_view body = s_.substr(i + 1, close - i - 1);  // begins with "?"
    const std::size_t split = nameEnd(body);
    const std::u16string_view name = body.substr(0, split);
    const std::size_t restStart = skipSpace(body, split);
    const std::size_t attributeBegin = attributes_.size();
    if (!readAttributes(body.substr(restStart), attributes_)) return false;
    for (std::size_t k = attributes_.size(); k > attributeBegin; --k) {
        const Attribute& a = attributes_[k - 1];
        if (a.name == u"version") {
            const std::optional<double> v = readNumberText(a.value.asString());
            entities_.xml11 = v && *v == 1.1;
            break;
        }
    }
    const Value value = leafValue(attributeBegin);
    attributes_.resize(attributeBegin);
    attachChild(top_, name, value);
    i = close + 2;
    return true;
}

bool XmlReader::cdata(std::size_t& i) {
    const std::size_t close = findSequence(s_, i + 3, u"]]>");
    if (close == npos) return fail("CDATA section without \"]]>\"");
    if (detached_) return fail("CDATA section after the document was closed");
    if (!attachPending()) return false;
    // The content starts nine characters after the "<" (the letters are not checked), counting a
    // CR LF pair as one.
    std::size_t begin = i + 3;
    for (int counted = 3; counted < 9 && begin < close; ++counted) {
        begin += s_[begin] == u'\r' && s_[begin + 1] == u'\n' ? 2 : 1;
    }
    if (begin > close) begin = close;
    const std::u16string_view content = s_.substr(begin, close - begin);
    if (findChar(content, 0, u'\r') == content.size()) {
        addPiece(convertScalar(doc_, content));
    } else {
        decoded_.clear();
        appendUnifyingLineEnds(content, decoded_);
        addPiece(convertScalar(doc_, decoded_));
    }
    i = close + 3;
    return true;
}

bool XmlReader::startTag(std::size_t& i) {
    std::size_t close = 0;
    std::u16string_view name;
    bool selfClosing = false;
    std::vector<Attribute>& attributes = attributes_;
    const std::size_t attributeBegin = attributes.size();
    if (scanPlainTag(i, close, name, selfClosing)) {
        if (detached_) return fail("start tag after the document was closed");
        if (top_ > 0) {
            if (!attachPending()) return false;
        } else {
            clearPending();  // text before a top-level element is dropped
        }
        if (!plain_.empty() && !decodePlainAttributes()) return false;
    } else {
        close = findOutsideQuotes(i + 1, false);
        if (close == npos) return fail("start tag without \">\"");
        if (detached_) return fail("start tag after the document was closed");
        const std::u16string_view tag = s_.substr(i + 1, close - i - 1);
        const std::size_t split = nameEnd(tag);
        name = tag.substr(0, split);
        std::u16string_view attributeText = tag;
        if (split < tag.size()) attributeText = tag.substr(skipSpace(tag, split));
        if (name == kTextKey) return fail("an element may not be named \"#text\"");

        if (top_ > 0) {
            if (!attachPending()) return false;
        } else {
            clearPending();  // text before a top-level element is dropped
        }

        if (!attributeText.empty() && attributeText.back() == u'/') {
            selfClosing = true;
            if (!name.empty() && name.back() == u'/') {
                name.remove_suffix(1);
                attributeText = {};
            } else {
                attributeText.remove_suffix(1);
            }
            if (name == kTextKey) return fail("an element may not be named \"#text\"");
        }
        if (attributeText != name) {
            if (!readAttributes(attributeText, attributes)) return false;
        }
    }
    if (selfClosing) {
        const Value value = leafValue(attributeBegin);
        attributes.resize(attributeBegin);
        attachChild(top_, name, value);
    } else {
        if (top_ >= kMaxOpenXmlElements) return fail("more than 101 nested elements");
        ++top_;
        if (top_ == frames_.size()) {
            frames_.emplace_back();
            joined_.emplace_back();
        }
        Frame& opened = frames_[top_];
        opened.name = name;
        opened.childBegin = static_cast<std::uint32_t>(children_.size());
        opened.attributeBegin = static_cast<std::uint32_t>(attributeBegin);
        opened.pieces = 0;
        opened.spilled = false;
        opened.repeated = nullptr;
    }
    clearPending();
    i = close + 1;
    return true;
}

// The end of a run of plain name characters (A-Z, a-z, 0-9, "_", "-", ":", ".") from `p`. Unit by
// unit: names repeat their lengths, so the loop's end is well guessed, and a vector scan would put
// its latency on every tag.
inline std::size_t plainNameEnd(const char16_t* s, std::size_t p, std::size_t n) noexcept {
    while (p < n && hasClass(s[p], kInstructionName)) ++p;
    return p;
}

// The common start tag, read in one pass: a name of plain characters (letters, digits, "_", "-",
// ":", "."), then attributes of such names, each followed at once by "=" and a quoted value,
// separated by white space, and ">" or "/>". The general reading gives such a tag the same name,
// end and attributes; every other tag goes that way. On success the attributes are on the
// attribute stack, those to be decoded listed in plain_; on failure the stack is as it was.
// Inlined into its one caller: as a call of its own it cost a short tag a third more instructions.
[[gnu::always_inline]] inline bool XmlReader::scanPlainTag(std::size_t i, std::size_t& close, std::u16string_view& name, bool& selfClosing) {
    const std::size_t n = s_.size();
    const char16_t* s = s_.data();
    const std::size_t attributeBegin = attributes_.size();
    auto notPlain = [&] {
        attributes_.resize(attributeBegin);
        return false;
    };
    std::size_t p = plainNameEnd(s, i + 1, n);
    if (p == i + 1) return false;
    name = s_.substr(i + 1, p - i - 1);
    plain_.clear();
    for (;;) {
        if (p >= n) return notPlain();
        char16_t c = s[p];
        if (c == u'>') {
            close = p;
            selfClosing = false;
            return true;
        }
        if (c == u'/') {
            if (p + 1 >= n || s[p + 1] != u'>') return notPlain();
            close = p + 1;
            selfClosing = true;
            return true;
        }
        if (!isSpace(c)) return notPlain();
        while (p < n && isSpace(s[p])) ++p;
        if (p >= n) return notPlain();
        c = s[p];
        if (c == u'>' || c == u'/') continue;
        const std::size_t nameStart = p;
        p = plainNameEnd(s, p, n);
        if (p == nameStart || p + 1 >= n || s[p] != u'=') return notPlain();
        const char16_t quote = s[p + 1];
        if (quote != u'"' && quote != u'\'') return notPlain();
        const std::size_t valueStart = p + 2;
        // Each quote its own search: a quote known only here is spread over a vector through
        // memory, and that load waits for the store of the unit before it can start.
        const std::size_t stop = quote == u'"' ? findAnyOf3(s_, valueStart, u'"', u'&', u'\r')
                                               : findAnyOf3(s_, valueStart, u'\'', u'&', u'\r');
        if (stop == n) return notPlain();
        const std::size_t valueEnd = s[stop] == quote ? stop : findChar(s_, stop + 1, quote);
        if (valueEnd == n) return notPlain();
        const std::u16string_view raw = trimSpace(s_.substr(valueStart, valueEnd - valueStart));
        const bool decode = s[stop] != quote && findClass(raw, 0, kTextDecode) != raw.size();
        // Field by field: a node put together aside and copied whole is read back before its
        // two halves have landed, which stalls.
        Attribute& added = attributes_.emplace_back();
        added.name = s_.substr(nameStart, p - nameStart);
        if (decode) {
            plain_.push_back(PlainAttribute{attributes_.size() - 1, raw});
        } else {
            // Short values are held in the node itself, without a call into the document.
            added.value = raw.size() <= 7 ? Value::string(raw) : doc_.string(raw);
        }
        p = valueEnd + 1;
    }
}

bool XmlReader::decodePlainAttributes() {
    for (const PlainAttribute& a : plain_) {
        if (!decode(a.raw, decoded_)) return false;
        attributes_[a.at].value = doc_.string(decoded_);
    }
    return true;
}

// The closing ">" of a start tag, or the "?>" of a processing instruction, outside quoted runs.
std::size_t XmlReader::findOutsideQuotes(std::size_t from, bool instruction) const {
    const std::size_t n = s_.size();
    const char16_t end = instruction ? u'?' : u'>';
    for (std::size_t p = findAnyOf3(s_, from, end, u'"', u'\''); p < n; p = findAnyOf3(s_, p + 1, end, u'"', u'\'')) {
        const char16_t c = s_[p];
        if (c == u'"' || c == u'\'') {
            p = findChar(s_, p + 1, c);
            if (p == n) return npos;
        } else if (!instruction || (p + 1 < n && s_[p + 1] == u'>')) {
            return p;  // ">", or the "?" of "?>"
        }
    }
    return npos;
}

// The pending text stays a range of the input while it is one run. Runs joined across a comment
// or a document type declaration are copied, each with its own line ends unified, as they would
// be in a text unified before reading.
void XmlReader::appendPending(std::size_t begin, std::size_t end, bool decode) {
    if (begin == end) return;
    if (!pendingInBuffer_) {
        if (pendingBegin_ == pendingEnd_) {
            // White space with nothing pending before it would be trimmed away whatever follows:
            // it does not become pending text.
            if (isSpaceUnit(s_[begin]) && spaceRunEnd(s_.data(), begin, end) == end) return;
            pendingBegin_ = begin;
            pendingEnd_ = end;
            pendingDecode_ = decode;
            return;
        }
        const std::u16string_view first = s_.substr(pendingBegin_, pendingEnd_ - pendingBegin_);
        pendingBuffer_.clear();
        appendUnifyingLineEnds(first, pendingBuffer_);
        pendingInBuffer_ = true;
    }
    appendUnifyingLineEnds(s_.substr(begin, end - begin), pendingBuffer_);
    pendingDecode_ = pendingDecode_ || decode;
}

void XmlReader::clearPending() {
    pendingBegin_ = pendingEnd_ = 0;
    pendingDecode_ = false;
    if (pendingInBuffer_) {
        pendingBuffer_.clear();
        pendingInBuffer_ = false;
    }
}

bool XmlReader::attachPendingText() {
    Value piece;
    bool any = false;
    if (!takePending(piece, any)) return false;
    if (any) addPiece(piece);
    return true;
}

// The pending text without white space at either end. A run of the input is skipped eight units
// at a time while they are ASCII white space: the line ends and indents between tags are the
// most common text of all, and trimming them unit by unit ends in a hard-to-guess branch.
std::u16string_view XmlReader::trimmedPending() const {
    if (pendingInBuffer_) return trimSpace(pendingBuffer_);
    const char16_t* p = s_.data() + pendingBegin_;
    const std::size_t length = pendingEnd_ - pendingBegin_;
    std::size_t b = 0;
#if defined(__SSE2__)
    const std::size_t room = s_.size() - pendingBegin_;  // units that may be loaded
    // A text that starts with other than white space (a value) needs no vector at its start.
    while (b < length && b + 8 <= room && isSpace(p[0])) {
        const unsigned other = notSpaceBytes8(p + b);
        if (other != 0) {
            b += static_cast<std::size_t>(__builtin_ctz(other)) / 2;
            break;
        }
        b += 8;
    }
    if (b > length) b = length;
#endif
    while (b < length && isSpace(p[b])) ++b;
    std::size_t e = length;
    while (e > b && isSpace(p[e - 1])) --e;
    return std::u16string_view(p + b, e - b);
}

// The pending text as a converted piece, if it is not all white space; the pending text is cleared.
bool XmlReader::takePending(Value& piece, bool& any) {
    const std::u16string_view text = trimmedPending();
    any = !text.empty();
    if (any) {
        if (!pendingDecode_) {
            piece = convertScalar(doc_, text);
        } else {
            if (!decode(text, decoded_)) return false;
            piece = convertScalar(doc_, decoded_);
        }
    }
    clearPending();
    return true;
}

bool XmlReader::decode(std::u16string_view text, std::u16string& out) {
    if (!decodeEntities(text, entities_, out)) return fail("entity expansion above 100000 characters");
    return true;
}

// A piece of the current frame's text.
void XmlReader::addPiece(Value piece) {
    Frame& frame = frames_[top_];
    if (frame.pieces == 0) {
        frame.firstPiece = piece;
    } else {
        std::u16string& joined = joined_[top_];
        if (frame.pieces == 1) {
            joined.clear();
            appendTextForm(frame.firstPiece, joined);
        }
        appendTextForm(piece, joined);
    }
    ++frame.pieces;
}

// Names run up to white space or "="; only names followed by "=" and a quoted value count.
bool XmlReader::readAttributes(std::u16string_view t, std::vector<Attribute>& out) {
    const std::size_t n = t.size();
    std::size_t p = 0;
    while (p < n) {
        while (p < n && isAttributeNameStop(t[p])) ++p;
        if (p >= n) break;
        const std::size_t nameStart = p;
        while (p < n && !isAttributeNameStop(t[p])) ++p;
        const std::u16string_view name = t.substr(nameStart, p - nameStart);
        std::size_t q = skipSpace(t, p);
        if (q >= n || t[q] != u'=') continue;
        q = skipSpace(t, q + 1);
        if (q >= n || (t[q] != u'"' && t[q] != u'\'')) continue;
        const std::size_t close = findChar(t, q + 1, t[q]);
        if (close == n) continue;
        const std::u16string_view raw = trimSpace(t.substr(q + 1, close - q - 1));
        if (findClass(raw, 0, kTextDecode) == raw.size()) {
            out.push_back(Attribute{name, doc_.string(raw)});
        } else {
            if (!decode(raw, decoded_)) return false;
            out.push_back(Attribute{name, doc_.string(decoded_)});
        }
        p = close + 1;
    }
    return true;
}

std::u16string_view XmlReader::attributeKey(std::u16string_view name) {
    attributeKey_.assign(1, u'@');
    attributeKey_.append(name);
    return attributeKey_;
}

Value XmlReader::cachedKey(std::u16string_view name) {
    return keys_.get(name, false, [&] { return doc_.string(name); });
}

// "@" and a name of up to six units: a key held in the node itself, made in registers from the
// name (the units stored one by one and read back whole would stall), without the key cache.
inline Value inlineAttributeKey(std::u16string_view name) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t bytes = name.size() * sizeof(char16_t);
    std::uint64_t low = 0;   // name bytes 0 to 7
    std::uint64_t high = 0;  // name bytes 8 to 11
    if (bytes >= 8) {
        std::memcpy(&low, p, 8);
        if (bytes > 8) {
            std::uint32_t h = 0;
            std::memcpy(&h, p + bytes - 4, 4);
            high = h >> (8 * (12 - bytes));
        }
    } else if (bytes >= 4) {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + bytes - 4, 4);
        low = a | (std::uint64_t{b} << (8 * (bytes - 4)));
    } else if (bytes == 2) {
        std::uint16_t a = 0;
        std::memcpy(&a, p, 2);
        low = a;
    }
    // The key's units: "@" then the name, after the node's kind and flags.
    const std::uint64_t key0 = u'@' | low << 16;           // key bytes 0 to 7
    const std::uint64_t key1 = low >> 48 | high << 16;     // key bytes 8 to 13
    const std::uint64_t flags = 0x80 | (name.size() + 1);  // held inline, and its length
    const std::uint64_t words[2] = {static_cast<std::uint64_t>(ValueKind::String) | flags << 8 | key0 << 16,
                                    key0 >> 48 | key1 << 16};
    Value v;
    std::memcpy(static_cast<void*>(&v), words, sizeof words);
    return v;
}

Value XmlReader::attributeKeyValue(std::u16string_view name) {
    if (name.size() <= 6) return inlineAttributeKey(name);
    return keys_.get(name, true, [&] { return doc_.string(attributeKey(name)); });
}

// The value of an element or instruction without children: its attributes from attributeBegin on.
Value XmlReader::leafValue(std::size_t attributeBegin) {
    const std::size_t count = attributes_.size() - attributeBegin;
    if (count == 0) return Value::string({});
    if (count <= kSmallAttributes) return smallObject(children_.size(), nullptr, attributeBegin);
    ObjectBuilder& object = leafMembers_;
    for (std::size_t k = attributeBegin; k < attributes_.size(); ++k) {
        object.set(doc_, attributeKey(attributes_[k].name), attributes_[k].value);
    }
    return doc_.object(object);
}

// The text of a frame: one piece as converted, several joined as text; false when it is empty.
bool XmlReader::takeText(std::size_t level, Value& text) {
    Frame& frame = frames_[level];
    if (frame.pieces == 1) {
        if (frame.firstPiece.isString() && frame.firstPiece.asString().empty()) return false;
        text = frame.firstPiece;
        return true;
    }
    if (frame.pieces > 1 && !joined_[level].empty()) {
        text = doc_.string(joined_[level]);
        return true;
    }
    return false;
}

// The value of a closed element: its children's object, then "#text", then the attributes.
Value XmlReader::finish(std::size_t level) {
    Frame& frame = frames_[level];
    Value text;
    const bool hasText = takeText(level, text);
    const std::size_t attributeCount = attributes_.size() - frame.attributeBegin;
    if (attributeCount == 0 && frame.childBegin == children_.size() && !frame.spilled) {
        return hasText ? text : Value::string({});
    }
    if (!frame.spilled && attributeCount <= kSmallAttributes) {
        return smallObject(frame.childBegin, hasText ? &text : nullptr, frame.attributeBegin);
    }
    gatherMembers(level, attributeCount + (hasText ? 1 : 0));
    ObjectBuilder& members = builders_[level];
    if (hasText) members.set(doc_, kTextKey, text);
    for (std::size_t k = frame.attributeBegin; k < attributes_.size(); ++k) {
        members.set(doc_, attributeKey(attributes_[k].name), attributes_[k].value);
    }
    return doc_.object(members);
}

// The object of an element with its few children still waiting (or none), its text and a few
// attributes, in the order the member list would give: children, "#text", attributes. Children
// were merged as they came and "#text" is no element's name, so only an attribute's key can be
// there already (a repeated attribute, or an element named like its key): it takes the value in
// place. The members are put together where the object keeps them.
Value XmlReader::smallObject(std::size_t childBegin, const Value* text, std::size_t attributeBegin) {
    // The stacks do not change here: their ends are read once, not after every member written.
    const Member* const childrenBegin = children_.data() + childBegin;
    const Member* const childrenEnd = children_.data() + children_.size();
    const Attribute* const attributesBegin = attributes_.data() + attributeBegin;
    const Attribute* const attributesEnd = attributes_.data() + attributes_.size();
    Member* members = doc_.allocateMembers(static_cast<std::size_t>(childrenEnd - childrenBegin) +
                                           (text != nullptr ? 1 : 0) +
                                           static_cast<std::size_t>(attributesEnd - attributesBegin));
    std::size_t count = 0;
    bool keyLikeChild = false;  // a child named like an attribute key
    bool digitChild = false;    // a child whose name may be an index key ("#text" and "@" keys are not)
    for (const Member* child = childrenBegin; child != childrenEnd; ++child) {
        const std::u16string_view key = child->key();
        const char16_t first = key.empty() ? 0 : key[0];
        keyLikeChild = keyLikeChild || first == u'@';
        digitChild = digitChild || (first >= u'0' && first <= u'9');
        new (&members[count++]) Member(*child);
    }
    if (text != nullptr) new (&members[count++]) Member(Value::string(kTextKey), *text);
    const std::size_t attributesAt = count;
    std::size_t memberOf[kSmallAttributes];  // each attribute's place among the members
    for (const Attribute* attribute = attributesBegin; attribute != attributesEnd; ++attribute) {
        const Attribute& a = *attribute;
        const std::size_t k = static_cast<std::size_t>(attribute - attributesBegin);
        std::size_t at = count;
        for (std::size_t j = 0; j < k; ++j) {
            if (sameName(attributesBegin[j].name, a.name)) {
                at = memberOf[j];
                break;
            }
        }
        if (at == count && keyLikeChild) {
            const std::u16string_view key = attributeKey(a.name);
            for (std::size_t m = 0; m < attributesAt; ++m) {
                if (members[m].key() == key) {
                    at = m;
                    break;
                }
            }
        }
        memberOf[k] = at;
        if (at < count) {
            members[at].setValue(a.value);
        } else {
            new (&members[count++]) Member(attributeKeyValue(a.name), a.value);
        }
    }
    return digitChild ? doc_.objectInPlace(members, count) : doc_.objectInPlaceWithoutIndexKeys(members, count);
}

// Moves the waiting children into the level's member list, with room for `extra` more.
void XmlReader::gatherMembers(std::size_t level, std::size_t extra) {
    Frame& frame = frames_[level];
    if (builders_.size() <= level) builders_.resize(level + 1);
    if (frame.spilled) return;
    ObjectBuilder& members = builders_[level];
    members.clear();
    members.reserve(children_.size() - frame.childBegin + extra);
    for (std::size_t k = frame.childBegin; k < children_.size(); ++k) {
        members.set(doc_, children_[k].key(), children_[k].value());
    }
    children_.resize(frame.childBegin);
    frame.spilled = true;
}

// Under a name seen before, the value joins (or becomes) an array in document order.
[[gnu::always_inline]] inline void appendRepeated(Document& doc, Value& existing, Value value) {
    if (existing.isArray()) {
        existing = doc.appendInline(existing, value);
        return;
    }
    existing = doc.append(doc.append(Value::array(), existing), value);
}

// A repeated name turns into an array in document order, at the place of the first one. The
// few waiting children are looked at here, inline in the hot paths; the rest out of line.
[[gnu::always_inline]] inline void XmlReader::attachChild(std::size_t level, std::u16string_view name, Value value) {
    Frame& parent = frames_[level];
    if (!parent.spilled) {
        Member* const begin = children_.data() + parent.childBegin;
        Member* const end = children_.data() + children_.size();
        for (Member* child = begin; child != end; ++child) {
            if (sameName(child->key(), name)) {
                Value joined = child->value();
                appendRepeated(doc_, joined, value);
                child->setValue(joined);
                return;
            }
        }
        if (static_cast<std::size_t>(end - begin) < kWaiting) {
            // The child waits with its key made, ready to be copied into its parent's object.
            children_.emplace_back(childKey(name), value);
            return;
        }
    }
    attachChildToMany(level, name, value);
}

// A child of a frame whose children no longer wait: they go to the level's builder.
void XmlReader::attachChildToMany(std::size_t level, std::u16string_view name, Value value) {
    Frame& parent = frames_[level];
    if (!parent.spilled) gatherMembers(level, kWaiting);
    if (parent.repeated != nullptr && parent.repeatedName == name) {
        appendRepeated(doc_, *parent.repeated, value);
        return;
    }
    ObjectBuilder& members = builders_[level];
    Value* existing = members.find(name);
    if (existing == nullptr) {
        parent.repeated = nullptr;
        members.set(doc_, name, value);
    } else {
        appendRepeated(doc_, *existing, value);
        parent.repeated = existing;
        parent.repeatedName = name;
    }
}

void XmlReader::closeTop() {
    const Value value = finish(top_);
    const Frame& closing = frames_[top_];
    children_.resize(closing.childBegin);
    attributes_.resize(closing.attributeBegin);
    --top_;
    attachChild(top_, closing.name, value);
}

}  // namespace

ParseResult parseXml(std::u16string_view text) {
    // Line ends are unified where text is taken (pieces, attribute values, CDATA sections, entity
    // values), in the same pass that decodes references; the scan itself treats CR as white space.
    XmlReader reader(text);
    return reader.run();
}

}  // namespace lumatrove
