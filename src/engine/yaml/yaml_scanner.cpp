/*
 * Turns UTF-16 text into a queue of YAML tokens, fetched on demand. The constructor checks the
 * characters of the whole text; then peek() fills the queue through fetchMoreTokens() and
 * fetchNextToken() until its front token is final, and next() drops that token. That a token
 * begins a mapping key shows up later, at the ":", so simpleKeys_ remembers one candidate per flow
 * level and the Key token is inserted in front of tokens already queued. Nesting in block context
 * comes from columns, kept in indent_ and indents_. The first failure is kept, and from then on
 * peek() gives null.
 */
#include "engine/yaml/yaml_scanner.h"

#include <array>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/diagnostics.h"
#include "engine/core/limits.h"
#include "engine/core/text_helpers.h"

namespace lumatrove::yaml {

namespace {

// Counted in UTF-16 units from the start of the candidate. A key candidate at index 10 is still
// alive with the cursor at 1034 and is given up at 1035, which also bounds how far the scanner
// reads ahead before it can hand out a token.
constexpr std::size_t kMaxSimpleKeyLength = 1024;

// Which ASCII characters end a run of ordinary characters in a plain scalar: white space, line
// breaks and ":" everywhere, the flow indicators inside flow collections.
constexpr std::uint8_t kEndsPlainRun = 1;
// A bit of its own, so that scanPlainScalar can join both classes in one mask: 1 | 2 = 3 inside
// flow collections, and 1 outside them, where "a,b" is a single scalar.
constexpr std::uint8_t kEndsPlainRunInFlow = 2;
// The table has 128 entries, so a unit must be tested against 0x80 before it serves as an index. A
// ":" merely ends the run; scanPlainScalar then looks at what follows it to decide whether the
// scalar ends too.
constexpr auto kPlainRunClass = [] {
    std::array<std::uint8_t, 128> table{};
    for (char c : {' ', '\t', '\n', '\r', ':'}) table[static_cast<unsigned char>(c)] = kEndsPlainRun;
    for (char c : {',', '[', ']', '{', '}'}) table[static_cast<unsigned char>(c)] = kEndsPlainRunInFlow;
    return table;
}();

bool isFlowIndicator(char16_t c) noexcept {
    return c == u',' || c == u'[' || c == u']' || c == u'{' || c == u'}';
}

// YAML's word characters (of anchors' neighbours, directive names, tag handles): 0-9, a-z, A-Z, "-".
bool isYamlWordChar(char16_t c) noexcept {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
}

// Printable characters of YAML, with surrogates let through (the text comes from UTF-16 as it is).
bool isPrintable(char16_t c) noexcept {
    if (c == u'\t' || c == u'\n' || c == u'\r') return true;
    if (c < 0x20) return false;
    if (c == 0x7F) return false;
    // Of the control characters from U+0080 to U+009F, U+0085 alone is let through.
    if (c >= 0x80 && c <= 0x9F) return c == 0x85;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    return true;
}

// Skips blocks of printable ASCII, tabs and line breaks from `i`; stops at or before the first
// unit of any other kind (the caller looks at the rest one unit at a time). With SSE2, 16 units
// are judged per step.
std::size_t printableAsciiRun(const char16_t* text, std::size_t i, std::size_t n) noexcept {
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(0x1F);
    const __m128i above = _mm_set1_epi16(0x7E);
    const __m128i tab = _mm_set1_epi16(u'\t');
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i zero = _mm_setzero_si128();
    auto bad = [&](const char16_t* p) {
        // The run can start at any index of the text, so the load must be an unaligned one.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // v <= 0x1F and not a tab or line break, or v > 0x7E (unsigned, by saturating subtraction)
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(v, below), zero);
        const __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, tab), _mm_cmpeq_epi16(v, lf)),
                                           _mm_cmpeq_epi16(v, cr));
        const __m128i high = _mm_cmpeq_epi16(_mm_subs_epu16(v, above), zero);  // all ones where v <= 0x7E
        // Gives all ones in each lane that needs a closer look. "A" (0x41) has control = 0 and
        // high = all ones, so it gives 0; U+00E9 leaves 0x6B after the subtraction of 0x7E, so
        // high is 0 and the lane comes out as all ones.
        return _mm_or_si128(_mm_andnot_si128(space, control), _mm_andnot_si128(high, _mm_set1_epi16(-1)));
    };
    while (i + 16 <= n) {
        // One odd unit turns down the whole block of 16, and `i` stays at the start of that block.
        // The constructor must therefore be ready to find an ordinary character at the index it
        // gets back, here as well as in a tail shorter than 16.
        if (_mm_movemask_epi8(_mm_or_si128(bad(text + i), bad(text + i + 8)))) break;
        i += 16;
    }
    return i;
#else
    while (i + 8 <= n) {
        unsigned found = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const char16_t d = text[i + k];
            found |= static_cast<unsigned>((d < 0x20) & (d != u'\n') & (d != u'\r') & (d != u'\t')) |
                     static_cast<unsigned>(d >= 0x7F);
        }
        if (found) break;
        i += 8;
    }
    return i;
#endif
}

// An apostrophe is written as U+0027, since it would be unreadable between the apostrophes of the
// message; control characters and everything from 0x7F up are written as codes too.
std::string describeChar(char16_t c) {
    char buf[32];
    if (c >= 0x20 && c < 0x7F && c != u'\'') {
        std::snprintf(buf, sizeof buf, "'%c'", static_cast<char>(c));
    } else {
        std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    }
    return buf;
}

}  // namespace

// Checks the whole text before the first token is made. A character that is not allowed is
// recorded through fail(), so the very first peek() already returns null and the fetch methods
// never meet such a character.
Scanner::Scanner(std::u16string_view text) : text_(text) {
    // What a small document needs, in one step each rather than grown element by element.
    tokens_.reserve(8);
    simpleKeys_.reserve(4);
    indents_.reserve(8);
    const std::size_t n = text_.size();
    for (std::size_t i = 0; i < n; ++i) {
        i = printableAsciiRun(text_.data(), i, n);
        if (i >= n) break;
        const char16_t c = text_[i];
        // printableAsciiRun may have stopped early in a block, so an ordinary character here is no
        // finding; the loop steps over it and tries the next block.
        if (c >= 0x20 && c < 0x7F) continue;
        if (!isPrintable(c)) {
            // Position of the offending character for the message.
            std::uint32_t line = 0, col = 0;
            for (std::size_t k = 0; k < i; ++k) {
                if (text_[k] == u'\n' || (text_[k] == u'\r' && (k + 1 >= i || text_[k + 1] != u'\n'))) {
                    ++line;
                    col = 0;
                } else if (text_[k] != u'\r') {
                    ++col;
                }
            }
            fail(Mark{i, line, col}, ("invalid character " + describeChar(text_[i])).c_str());
            return;
        }
    }
}

// Marks count lines and columns from 0, messages from 1.
std::string where(const Mark& mark) { return atLineColumn(LineColumn{mark.line + 1u, mark.column + 1u}); }

// Keeps the first failure and ignores later ones, so the message names the place where things
// first went wrong. It returns false so that a scan method can report and leave in one statement.
bool Scanner::fail(const Mark& m, const char* what) {
    if (!failed_) {
        failed_ = true;
        error_ = what + where(m);
    }
    return false;
}

// Must be called with the cursor on a line break, since it counts a line without looking. "\r\n"
// is passed as one break; otherwise one line end would count as two lines.
void Scanner::skipBreak() noexcept {
    if (at() == u'\r' && at(1) == u'\n') {
        pos_ += 2;
    } else {
        pos_ += 1;
    }
    ++line_;
    column_ = 0;
}

// Whatever form the break has in the text, one "\n" goes into the value, so "\r\n" and a lone "\r"
// do not reach the scalars.
void Scanner::readBreak(std::u16string& out) {
    skipBreak();
    out.push_back(u'\n');
}

// Repeated calls return the same token without scanning, because tokenAvailable_ stays set until
// next(). Null means either a failure or that the stream's last token has been taken, so the
// caller has to tell the two apart.
Token* Scanner::peek() {
    if (failed_) return nullptr;
    if (!tokenAvailable_) {
        fetchMoreTokens();
        if (failed_) return nullptr;
        if (tokens_.empty()) return nullptr;
        tokenAvailable_ = true;
    }
    return &tokens_.front();
}

// tokensParsed_ must grow with each token taken: absolute token numbers, as held in SimpleKey,
// become places in the queue by subtracting it. Clearing tokenAvailable_ makes the next peek()
// test again whether the new front token is final.
void Scanner::next() {
    if (!tokens_.empty()) {
        tokens_.pop_front();
        ++tokensParsed_;
    }
    tokenAvailable_ = false;
}

// A token made of the one character at the cursor, which it consumes.
void Scanner::pushOneCharToken(TokenType type) {
    Token& token = tokens_.claim();
    token.type = type;
    token.start = mark();
    skip();
    token.end = mark();
    tokens_.commit();
}

// The front token may be handed out once no live key candidate points to it. For "a: 1", after the
// stream start was taken, the scalar "a" has number 1 and tokensParsed_ is 1, so scanning goes on;
// the ":" then puts BlockMappingStart and Key before the scalar, and the front is final. Handing
// out "a" earlier would leave no place for them.
void Scanner::fetchMoreTokens() {
    for (;;) {
        bool needMore = false;
        if (tokens_.empty()) {
            needMore = true;
        } else {
            staleSimpleKeys();
            if (failed_) return;
            for (const SimpleKey& key : simpleKeys_) {
                if (key.possible && key.tokenNumber == tokensParsed_) {
                    needMore = true;
                    break;
                }
            }
        }
        if (!needMore) return;
        if (streamEndProduced_) return;
        fetchNextToken();
        if (failed_) return;
    }
}

void Scanner::staleSimpleKeys() {
    for (SimpleKey& key : simpleKeys_) {
        // An implicit key has to stand on one line, except inside a flow mapping, where its ":"
        // may come on a later line. The length limit holds in both cases.
        if (key.possible && ((key.mark.line < line_ && !key.inFlowMapping) || key.mark.index + kMaxSimpleKeyLength < pos_)) {
            if (key.required) {
                fail(key.mark, "could not find the expected ':' of an implicit key");
                return;
            }
            key.possible = false;
        }
    }
}

// Must run before the token at the cursor is queued, because its number is worked out as tokens
// taken plus tokens waiting. With 3 taken and 2 waiting, the coming token gets number 5.
void Scanner::saveSimpleKey() {
    // In block context, a token standing exactly at the current mapping's or sequence's column can
    // be nothing but a key. In "a: 1" followed by a line "b", indent_ is 0 and "b" is at column 0,
    // so a missing ":" is an error. The first token of a text is at column 0 while indent_ is -1,
    // so a lone scalar is fine.
    const bool required = flowLevel_ == 0 && indent_ == static_cast<int>(column_);
    // When no key may start here, the earlier candidate stays as it is. In "&x k: 1" the anchor is
    // the candidate and clears simpleKeyAllowed_, so "k" does not replace it and the Key token
    // lands before the anchor.
    if (simpleKeyAllowed_) {
        removeSimpleKey();
        if (failed_) return;
        SimpleKey& key = simpleKeys_.back();
        key.possible = true;
        key.required = required;
        key.tabIndented = curTabIndented_;
        key.tokenNumber = tokensParsed_ + tokens_.size();
        key.inFlowMapping = !flowIsMapping_.empty() && flowIsMapping_.back();
        key.mark = mark();
    }
}

// Gives up the candidate of the current flow level. Callers must look at failed_ afterwards,
// because giving up a required one is an error.
void Scanner::removeSimpleKey() {
    SimpleKey& key = simpleKeys_.back();
    if (key.possible && key.required) {
        fail(key.mark, "could not find the expected ':' of an implicit key");
        return;
    }
    key.possible = false;
}

// Each flow level gets its own candidate, so that keys inside the brackets do not disturb the one
// outside. simpleKeys_ holds one entry more than flowIsMapping_, the extra one being that of the
// block context.
void Scanner::increaseFlowLevel(bool mapping) {
    simpleKeys_.push_back(SimpleKey{});
    flowIsMapping_.push_back(mapping);
    ++flowLevel_;
    // Flow levels and block levels share one limit. The new level is already counted here, so a
    // depth of exactly kMaxYamlNesting still passes.
    if (static_cast<std::size_t>(flowLevel_) + indents_.size() > kMaxYamlNesting) {
        fail(mark(), "collections nested too deeply");
    }
}

void Scanner::decreaseFlowLevel() {
    // A closing bracket with nothing open changes no level. The entry pushed by fetchStreamStart
    // therefore stays, and simpleKeys_.back() remains valid.
    if (flowLevel_ > 0) {
        --flowLevel_;
        simpleKeys_.pop_back();
        flowIsMapping_.pop_back();
    }
}

// Opens a block collection when `column` lies deeper than the current one; at an equal column the
// collection simply goes on and no token is made. With `atEnd` the start token goes to the end of
// the queue; otherwise it goes in front of the token with the absolute number `number`, which is
// already waiting.
void Scanner::rollIndent(int column, std::size_t number, TokenType type, const Mark& m, bool atEnd) {
    if (flowLevel_ > 0) return;
    if (indent_ < column) {
        // Not tested for an inserted start, because there curTabIndented_ speaks of the ":" and
        // not of the key; fetchValue has tested the key's own tabIndented by then.
        if (atEnd && curTabIndented_) {
            fail(m, "tab character used for indentation");
            return;
        }
        indents_.push_back(indent_);
        indent_ = column;
        if (static_cast<std::size_t>(flowLevel_) + indents_.size() > kMaxYamlNesting) {
            fail(m, "collections nested too deeply");
            return;
        }
        if (atEnd) {
            Token& token = tokens_.claim();
            token.type = type;
            token.start = m;
            token.end = m;
            tokens_.commit();
        } else {
            // Turns the absolute number into a place in the queue: token 5 with 3 taken stands at
            // index 2.
            Token& token = tokens_.insert(number - tokensParsed_);
            token.type = type;
            token.start = m;
            token.end = m;
        }
    }
}

// Queues one BlockEnd for each level deeper than `column`. With levels at 0, 2 and 4, a line at
// column 0 closes 4 and then 2. The first level opened saved -1 on the stack, so a call with -1
// closes them all.
void Scanner::unrollIndent(int column) {
    if (flowLevel_ > 0) return;
    while (indent_ > column) {
        Token& token = tokens_.claim();
        token.type = TokenType::BlockEnd;
        token.start = mark();
        token.end = mark();
        tokens_.commit();
        indent_ = indents_.back();
        indents_.pop_back();
    }
}

// The marker has to stand at the very start of a line and be followed by white space or the end,
// so "---a" is ordinary text.
bool Scanner::atDocumentIndicator(char16_t c) const noexcept {
    return column_ == 0 && at() == c && at(1) == c && at(2) == c && isBlankZAt(3);
}

void Scanner::scanToNextToken() {
    for (;;) {
        if (pos_ == 0 && at() == 0xFEFF) skip();
        bool skippedBlank = false;
        while (at() == u' ' || at() == u'\t') {
            if (at() == u'\t') tabBefore_ = true;
            if (lineStart_) {
                if (at() == u'\t') {
                    tabInIndent_ = true;
                } else if (!tabInIndent_) {
                    // Counts the spaces in front of the first tab. The checks in fetchNextToken
                    // need this number because column_ has also moved over the tab and whatever
                    // blanks follow it.
                    ++lineIndentSpaces_;
                }
            }
            skippedBlank = true;
            skip();
        }
        if (at() == u'#') {
            // At the very start of the text the "#" is treated as if a line break came before it,
            // so a text may begin with a comment.
            const char16_t prev = pos_ > 0 ? text_[pos_ - 1] : u'\n';
            const bool separated = skippedBlank || prev == u'\n' || prev == u'\r' || prev == u' ' ||
                                   prev == u'\t' || prev == 0xFEFF;
            if (!separated) return;  // "#" glued to a token is no comment; the caller reports it
            while (!eof() && !isBreakAt()) skip();
        }
        if (isBreakAt()) {
            skipBreak();
            // In block context a new line is where a key or a block collection may start. Inside
            // flow collections a line break means nothing, and the brackets, "," and the other
            // indicators set the flag.
            if (flowLevel_ == 0) simpleKeyAllowed_ = true;
            lineStart_ = true;
            tabInIndent_ = false;
            tabBefore_ = false;
            lineIndentSpaces_ = 0;
        } else {
            return;
        }
    }
}

// Puts the next token at the end of the queue, after the BlockEnd tokens its column calls for.
// Directives and document markers are tested before the switch, since "%" and "-" mean something
// else there.
void Scanner::fetchNextToken() {
    if (!streamStartProduced_) {
        fetchStreamStart();
        return;
    }
    tabBefore_ = false;
    scanToNextToken();
    // Has to come after the white space is passed, when line_ is that of the coming token. A
    // candidate from an earlier line is thus gone before a ":" on this line could claim it.
    staleSimpleKeys();
    if (failed_) return;
    unrollIndent(static_cast<int>(column_));

    const char16_t c = at();
    if (!eof() && lineStart_) {
        if (flowLevel_ == 0 && tabInIndent_) {
            // A tab in the indentation matters where the indentation does: before a block
            // indicator, or when the spaces ahead of the tab do not reach past the current block.
            // Inside a mapping at column 0, a tab and then "x" has 0 spaces and fails, while a
            // space, a tab and "x" passes.
            const bool blockIndicator = (c == u'-' || c == u'?' || c == u':') && isBlankZAt(1);
            if (blockIndicator || static_cast<int>(lineIndentSpaces_) <= indent_) {
                fail(mark(), "tab character used for indentation");
                return;
            }
        }
        // Lines of a flow collection held by a block must stand deeper than that block, the
        // closing bracket included: in "a: [" followed by "]" at column 0, both sides are 0 and it
        // fails. At the top level indent_ is -1 and the lines may stand anywhere.
        if (flowLevel_ > 0 && indent_ >= 0 &&
            static_cast<int>(tabInIndent_ ? lineIndentSpaces_ : column_) <= indent_) {
            fail(mark(), "flow content not indented past its block");
            return;
        }
    }

    if (eof()) {
        fetchStreamEnd();
        return;
    }
    if (column_ == 0 && c == u'%') {
        lineStart_ = false;
        fetchDirective();
        return;
    }
    if (atDocumentIndicator(u'-')) {
        lineStart_ = false;
        fetchDocumentIndicator(TokenType::DocumentStart);
        return;
    }
    if (atDocumentIndicator(u'.')) {
        lineStart_ = false;
        fetchDocumentIndicator(TokenType::DocumentEnd);
        return;
    }

    // Whether a token starting here would be indented by tabs (checked when it turns out to be a key).
    curTabIndented_ = (lineStart_ && tabInIndent_) || tabBefore_;
    // After a JSON-like node (quoted scalar, flow collection) a ":" is a value indicator even when glued to what follows.
    const bool afterJsonLike = lastJsonLike_;
    // Must be read before and cleared ahead of the switch, because quoted scalars and closing
    // brackets set it again there. It makes {"a":1} a key and a value, whereas {a:1} holds the
    // single plain scalar "a:1".
    lastJsonLike_ = false;
    lineStart_ = false;
    switch (c) {
        case u'[':
            fetchFlowCollectionStart(TokenType::FlowSequenceStart);
            break;
        case u'{':
            fetchFlowCollectionStart(TokenType::FlowMappingStart);
            break;
        case u']':
            fetchFlowCollectionEnd(TokenType::FlowSequenceEnd);
            break;
        case u'}':
            fetchFlowCollectionEnd(TokenType::FlowMappingEnd);
            break;
        case u',':
            fetchFlowEntry();
            break;
        case u'-':
            // A "-" glued to text begins a plain scalar, as in "-1". Inside a flow collection,
            // "[-]" is refused, because the "-" would be neither an entry nor text.
            if (isBlankZAt(1)) {
                fetchBlockEntry();
            } else if (flowLevel_ > 0 && isFlowIndicator(at(1))) {
                fail(mark(), "found character '-' that cannot start any token");
            } else {
                fetchPlainScalar();
            }
            break;
        case u'?':
            if (isBlankZAt(1) || (flowLevel_ > 0 && isFlowIndicator(at(1)))) {
                fetchKey();
            } else {
                fetchPlainScalar();
            }
            break;
        case u':':
            if (isBlankZAt(1) || (flowLevel_ > 0 && (isFlowIndicator(at(1)) || afterJsonLike))) {
                fetchValue();
            } else {
                fetchPlainScalar();
            }
            break;
        case u'*':
            fetchAnchor(TokenType::Alias);
            break;
        case u'&':
            fetchAnchor(TokenType::Anchor);
            break;
        case u'!':
            fetchTag();
            break;
        case u'|':
        case u'>':
            if (flowLevel_ == 0) {
                fetchBlockScalar(c == u'|');
            } else {
                fail(mark(), ("found character " + describeChar(c) + " that cannot start any token").c_str());
            }
            break;
        case u'\'':
            fetchFlowScalar(true);
            break;
        case u'"':
            fetchFlowScalar(false);
            break;
        case u'#':
        case u'%':
        case u'@':
        case u'`':
            fail(mark(), ("found character " + describeChar(c) + " that cannot start any token").c_str());
            break;
        default:
            fetchPlainScalar();
            break;
    }
}

// Pushes the candidate entry of the block context, which the other methods reach through
// simpleKeys_.back(), so it has to run before them. The indentation starts at -1, below column 0,
// so that a collection at column 0 still opens a level.
void Scanner::fetchStreamStart() {
    indent_ = -1;
    simpleKeys_.push_back(SimpleKey{});
    simpleKeyAllowed_ = true;
    streamStartProduced_ = true;
    Token& token = tokens_.claim();
    token.type = TokenType::StreamStart;
    tokens_.commit();
}

void Scanner::fetchStreamEnd() {
    // The end keeps its real place, so that an error there names the end of the text's last line.
    unrollIndent(-1);
    // Fails when the text ends in a candidate that had to become a key, as in "a: 1" followed by a
    // last line "b" without a ":".
    removeSimpleKey();
    if (failed_) return;
    simpleKeyAllowed_ = false;
    streamEndProduced_ = true;
    Token& token = tokens_.claim();
    token.type = TokenType::StreamEnd;
    token.start = mark();
    token.end = mark();
    tokens_.commit();
}

void Scanner::fetchDirective() {
    unrollIndent(-1);
    removeSimpleKey();
    if (failed_) return;
    simpleKeyAllowed_ = false;
    Token& token = tokens_.claim();
    // A reserved directive makes scanDirective return false without a failure. No token is
    // committed then, and fetchMoreTokens simply goes on with the rest of the text.
    if (scanDirective(token)) tokens_.commit();
}

void Scanner::fetchDocumentIndicator(TokenType type) {
    unrollIndent(-1);
    removeSimpleKey();
    if (failed_) return;
    // No key may start on the marker's own line, so "--- a: 1" fails at the ":". The next line
    // break in block context allows keys again.
    simpleKeyAllowed_ = false;
    Token& token = tokens_.claim();
    token.type = type;
    token.start = mark();
    skip();
    skip();
    skip();
    token.end = mark();
    tokens_.commit();
    // After "..." nothing but blanks and a comment may follow on the line, whereas "---" may be
    // followed by content.
    if (type == TokenType::DocumentEnd) {
        while (isBlankAt()) skip();
        if (!eof() && !isBreakAt() && at() != u'#') fail(mark(), "content after the document end marker");
    }
}

void Scanner::fetchFlowCollectionStart(TokenType type) {
    // The order matters: the collection itself may be a key, as in "[a]: b", so it is noted at the
    // outer level before increaseFlowLevel pushes the entry for the inside.
    saveSimpleKey();
    if (failed_) return;
    increaseFlowLevel(type == TokenType::FlowMappingStart);
    if (failed_) return;
    simpleKeyAllowed_ = true;
    Token& token = tokens_.claim();
    token.type = type;
    token.start = mark();
    skip();
    token.end = mark();
    tokens_.commit();
}

void Scanner::fetchFlowCollectionEnd(TokenType type) {
    removeSimpleKey();
    if (failed_) return;
    // Brings the outer level's candidate back to the top. In "[a]: b" that is the opening bracket,
    // and the ":" will put the Key token before it.
    decreaseFlowLevel();
    simpleKeyAllowed_ = false;
    Token& token = tokens_.claim();
    token.type = type;
    token.start = mark();
    skip();
    token.end = mark();
    tokens_.commit();
    lastJsonLike_ = true;
}

void Scanner::fetchFlowEntry() {
    removeSimpleKey();
    if (failed_) return;
    simpleKeyAllowed_ = true;
    pushOneCharToken(TokenType::FlowEntry);
}

void Scanner::fetchBlockEntry() {
    if (flowLevel_ == 0) {
        // simpleKeyAllowed_ also tells whether a block collection may start here. It is set after
        // a line break and after another "-", so "- - a" is two nested sequences, while "a: - b"
        // fails because the ":" has cleared it.
        if (!simpleKeyAllowed_) {
            fail(mark(), "block sequence entries are not allowed in this context");
            return;
        }
        // A "-" at the column of the mapping around it opens no level: for "a:" followed by "- b"
        // at column 0, indent_ is already 0, so a BlockEntry is queued without a
        // BlockSequenceStart. The consumer of the tokens must expect this.
        rollIndent(static_cast<int>(column_), 0, TokenType::BlockSequenceStart, mark(), true);
        if (failed_) return;
    } else {
        fail(mark(), "block sequence entries are not allowed in a flow collection");
        return;
    }
    removeSimpleKey();
    if (failed_) return;
    simpleKeyAllowed_ = true;
    pushOneCharToken(TokenType::BlockEntry);
}

void Scanner::fetchKey() {
    if (flowLevel_ == 0) {
        if (!simpleKeyAllowed_) {
            fail(mark(), "mapping keys are not allowed in this context");
            return;
        }
        rollIndent(static_cast<int>(column_), 0, TokenType::BlockMappingStart, mark(), true);
        if (failed_) return;
    }
    removeSimpleKey();
    if (failed_) return;
    // In block context the key can itself be a mapping, as in "? a: 1". In flow context what
    // follows "?" must not become a candidate, or its ":" would insert a second Key token.
    simpleKeyAllowed_ = flowLevel_ == 0;
    pushOneCharToken(TokenType::Key);
}

// Handles the ":" in two ways. With a live candidate, that earlier token becomes the key and the
// tokens announcing it are put in front of it. Without one, the ":" follows an explicit "?" or
// stands for an empty key, and it opens a mapping itself if its column is deeper than the current
// block.
void Scanner::fetchValue() {
    SimpleKey& key = simpleKeys_.back();
    if (key.possible) {
        // That a token was indented by a tab can be judged only now: the same token without a ":"
        // could be a plain scalar, where the tab does no harm.
        if (flowLevel_ == 0 && key.tabIndented) {
            fail(key.mark, "tab character used for indentation");
            return;
        }
        // Key goes in first, and rollIndent then puts BlockMappingStart at the same place, which
        // pushes Key one further. The queue reads BlockMappingStart, Key, the key's own tokens,
        // and Value after them.
        Token& keyToken = tokens_.insert(key.tokenNumber - tokensParsed_);
        keyToken.type = TokenType::Key;
        keyToken.start = key.mark;
        keyToken.end = key.mark;
        rollIndent(static_cast<int>(key.mark.column), key.tokenNumber, TokenType::BlockMappingStart, key.mark,
                   false);
        if (failed_) return;
        simpleKeys_.back().possible = false;
        // On the same line the value cannot be a key again, so "a: b: c" fails at the second ":".
        simpleKeyAllowed_ = false;
    } else {
        if (flowLevel_ == 0) {
            if (!simpleKeyAllowed_) {
                fail(mark(), "mapping values are not allowed in this context");
                return;
            }
            rollIndent(static_cast<int>(column_), 0, TokenType::BlockMappingStart, mark(), true);
            if (failed_) return;
        }
        simpleKeyAllowed_ = flowLevel_ == 0;
    }
    pushOneCharToken(TokenType::Value);
}

void Scanner::fetchAnchor(TokenType type) {
    saveSimpleKey();
    if (failed_) return;
    simpleKeyAllowed_ = false;
    Token& token = tokens_.claim();
    token.type = type;
    token.start = mark();
    skip();
    while (!isBlankZAt() && !isFlowIndicator(at())) copyChar(token.value);
    // The name runs up to white space or a flow indicator, so a ":" belongs to it: "*a: 1" names
    // "a:", and an alias used as a key needs a space, as in "*a : 1".
    if (token.value.empty()) {
        fail(token.start, type == TokenType::Alias ? "an alias without a name" : "an anchor without a name");
        return;
    }
    token.end = mark();
    tokens_.commit();
}

// Reads up to the first character that may not stand here and leaves it for the caller. True can
// also mean that nothing was read, so callers test for an empty result themselves.
bool Scanner::scanTagUri(bool verbatim, bool directive, std::u16string& out) {
    std::string bytes;  // a run of %-escaped bytes, read as UTF-8 once it ends
    // One character may be spread over several escapes, so the bytes are gathered before they are
    // decoded: "%C3%A9" gives C3 A9, which is the single character U+00E9. They must be flushed
    // ahead of the next literal character to keep the order.
    auto flushBytes = [&] {
        if (!bytes.empty()) {
            out += fromUtf8(bytes);
            bytes.clear();
        }
    };
    for (;;) {
        const char16_t c = at();
        if (c == u'%') {
            const int hi = hexDigitValue(at(1));
            const int lo = hexDigitValue(at(2));
            if (hi < 0 || lo < 0) return fail(mark(), "an invalid %-escape in a tag");
            bytes.push_back(static_cast<char>(hi * 16 + lo));
            skip();
            skip();
            skip();
            continue;
        }
        bool ok = isYamlWordChar(c);
        if (!ok && c != 0) {
            switch (c) {
                case u'#':
                case u';':
                case u'/':
                case u'?':
                case u':':
                case u'@':
                case u'&':
                case u'=':
                case u'+':
                case u'$':
                case u'_':
                case u'.':
                case u'~':
                case u'*':
                case u'\'':
                case u'(':
                case u')':
                    ok = true;
                    break;
                case u'!':
                case u',':
                case u'[':
                case u']':
                case u'{':
                case u'}':
                    // In an ordinary tag these characters end the tag, so the "," in "[!a, b]"
                    // still separates entries. Between "<" and ">" all of them may stand, and in a
                    // %TAG prefix all but the braces.
                    ok = verbatim || (directive && c != u'{' && c != u'}');
                    break;
                default:
                    break;
            }
        }
        if (!ok) break;
        flushBytes();
        copyChar(out);
    }
    flushBytes();
    return true;
}

void Scanner::fetchTag() {
    saveSimpleKey();
    if (failed_) return;
    simpleKeyAllowed_ = false;
    Token& token = tokens_.claim();
    token.type = TokenType::Tag;
    token.start = mark();
    skip();  // "!"
    if (at() == u'<') {
        skip();
        if (!scanTagUri(true, false, token.suffix)) return;
        if (at() != u'>') {
            fail(mark(), "did not find the expected '>' of a verbatim tag");
            return;
        }
        skip();
        if (token.suffix.empty()) {
            fail(token.start, "an empty verbatim tag");
            return;
        }
    } else {
        // "!word!suffix", "!!suffix", "!suffix" or "!" alone
        std::size_t k = 0;
        while (isYamlWordChar(at(k))) ++k;
        // The look ahead consumes nothing until the second "!" shows whether there is a handle.
        // "!e!x" gives value "!e!" and suffix "x", "!!str" gives "!!" and "str", and "!x" gives
        // "!" and "x".
        if (at(k) == u'!') {
            token.value.assign(1, u'!');
            for (std::size_t i = 0; i < k; ++i) copyChar(token.value);
            copyChar(token.value);  // the closing "!"
            if (!scanTagUri(false, false, token.suffix)) return;
            if (token.suffix.empty()) {
                fail(token.start, "a tag without a suffix");
                return;
            }
        } else {
            token.value.assign(1, u'!');
            if (!scanTagUri(false, false, token.suffix)) return;
            if (token.suffix.empty()) {
                // A lone "!" is told apart from "!x" by its empty handle, with the "!" itself as
                // suffix.
                token.value.clear();
                token.suffix.assign(1, u'!');
            }
        }
    }
    // Inside a flow collection a tag may stand for an empty node, so ",", "]" and "}" may follow
    // it directly.
    if (!isBlankZAt() && !(flowLevel_ > 0 && (at() == u',' || at() == u']' || at() == u'}'))) {
        fail(mark(), "a tag must be followed by white space");
        return;
    }
    token.end = mark();
    tokens_.commit();
}

// True means a finished token. False means either a failure, which fail() has recorded, or a
// reserved directive that was passed over with a warning.
bool Scanner::scanDirective(Token& token) {
    token.start = mark();
    skip();  // "%"
    std::u16string name;
    while (!isBlankZAt()) copyChar(name);
    if (name.empty()) return fail(token.start, "a directive without a name");

    auto finishLine = [&]() -> bool {
        bool blank = false;
        while (isBlankAt()) {
            skip();
            blank = true;
        }
        if (at() == u'#') {
            if (!blank) return fail(mark(), "a comment must be separated by white space");
            while (!eof() && !isBreakAt()) skip();
        }
        if (!eof() && !isBreakAt()) return fail(mark(), "unexpected text after a directive");
        return true;
    };

    if (name == u"YAML") {
        if (!isBlankAt()) return fail(mark(), "did not find the version of the %YAML directive");
        while (isBlankAt()) skip();
        auto readNumber = [&](int& out) -> bool {
            int digits = 0;
            out = 0;
            while (at() >= u'0' && at() <= u'9') {
                // Six digits at most keep the number at 999999 or below, well within an int.
                if (++digits > 6) return fail(mark(), "a version number that is too long");
                out = out * 10 + (at() - u'0');
                skip();
            }
            if (digits == 0) return fail(mark(), "did not find a version number");
            return true;
        };
        if (!readNumber(token.major)) return false;
        if (at() != u'.') return fail(mark(), "did not find the '.' of a version number");
        skip();
        if (!readNumber(token.minor)) return false;
        token.type = TokenType::VersionDirective;
        token.end = mark();
        return finishLine();
    }
    if (name == u"TAG") {
        if (!isBlankAt()) return fail(mark(), "did not find the handle of the %TAG directive");
        while (isBlankAt()) skip();
        if (at() != u'!') return fail(mark(), "a tag handle must start with '!'");
        token.value.assign(1, u'!');
        skip();
        std::size_t k = 0;
        while (isYamlWordChar(at(k))) ++k;
        if (at(k) == u'!') {
            // Copies the name and the closing "!": for "!e!" k is 1 and two characters follow the
            // first "!", for "!!" k is 0 and one does. The bare handle "!" reaches neither branch.
            for (std::size_t i = 0; i <= k; ++i) copyChar(token.value);
        } else if (k > 0) {
            return fail(mark(), "a named tag handle must end with '!'");
        }
        if (!isBlankAt()) return fail(mark(), "did not find white space after the tag handle");
        while (isBlankAt()) skip();
        if (at() == u'!') {
            copyChar(token.suffix);
        }
        if (!scanTagUri(false, true, token.suffix)) return false;
        if (token.suffix.empty()) return fail(mark(), "did not find the prefix of the %TAG directive");
        token.type = TokenType::TagDirective;
        token.end = mark();
        return finishLine();
    }
    // A reserved directive: ignored, as YAML asks.
    while (!eof() && !isBreakAt()) skip();
    warnings_.push_back("unknown directive %" + toUtf8(name) + " ignored" + where(token.start));
    return false;
}

void Scanner::fetchBlockScalar(bool literal) {
    // A block scalar cannot be an implicit key, so the open candidate is given up rather than
    // replaced.
    removeSimpleKey();
    if (failed_) return;
    simpleKeyAllowed_ = true;
    Token& token = tokens_.claim();
    if (!scanBlockScalar(token, literal)) return;
    tokens_.commit();
    // The scanner now stands inside the indentation of the next line.
    lineStart_ = true;
    tabInIndent_ = false;
    // After the last break the scan has passed spaces alone, so the column is their count. At the
    // end of the text that may not hold, but there fetchNextToken does not use it.
    lineIndentSpaces_ = column_;
}

// Passes indentation and empty lines and gathers their breaks. While the indentation is not known,
// all leading spaces are passed and the deepest column decides it; afterwards at most `indent`
// spaces are passed, so with an indentation of 4, a line with 6 spaces keeps two of them as text.
bool Scanner::scanBlockScalarBreaks(int& indent, bool& known, std::u16string& breaks, std::uint32_t& maxEmpty) {
    std::uint32_t maxIndent = 0;
    for (;;) {
        while ((!known || static_cast<int>(column_) < indent) && at() == u' ') skip();
        if (column_ > maxIndent) maxIndent = column_;
        if (at() == u'\t' && (!known || static_cast<int>(column_) < indent)) {
            if (known || static_cast<int>(column_) <= indent_) {
                return fail(mark(), "found a tab character where an indentation space is expected");
            }
            break;  // a tab starts the content of the first line
        }
        if (column_ == 0 && (atDocumentIndicator(u'-') || atDocumentIndicator(u'.'))) break;
        if (!isBreakAt()) break;
        if (!known && column_ > maxEmpty) maxEmpty = column_;
        readBreak(breaks);
    }
    if (!known) {
        indent = static_cast<int>(maxIndent);
        // The content has to be deeper than the block around it. For "a: |" followed by "b: 1",
        // indent_ is 0 and the deepest column 0, so the indentation becomes 1; "b" at column 0
        // does not reach it, and the scalar is empty.
        if (indent < indent_ + 1) indent = indent_ + 1;
        known = true;
    }
    return true;
}

bool Scanner::scanBlockScalar(Token& token, bool literal) {
    token.type = TokenType::Scalar;
    token.style = literal ? ScalarStyle::Literal : ScalarStyle::Folded;
    token.start = mark();
    skip();  // "|" or ">"
    // -1 drops the final line break, 0 keeps one, 1 keeps the empty lines after it as well. A body
    // of "a" and one empty line gives "a", "a\n" or "a\n\n". The sign and the digit may come in
    // either order, as in "|-2" and "|2-".
    int chomping = 0;
    int increment = 0;
    if (at() == u'+' || at() == u'-') {
        chomping = at() == u'+' ? 1 : -1;
        skip();
        if (at() >= u'0' && at() <= u'9') {
            if (at() == u'0') return fail(mark(), "an indentation indicator of 0");
            increment = at() - u'0';
            skip();
        }
    } else if (at() >= u'0' && at() <= u'9') {
        if (at() == u'0') return fail(mark(), "an indentation indicator of 0");
        increment = at() - u'0';
        skip();
        if (at() == u'+' || at() == u'-') {
            chomping = at() == u'+' ? 1 : -1;
            skip();
        }
    }
    bool blank = false;
    while (isBlankAt()) {
        skip();
        blank = true;
    }
    if (at() == u'#') {
        if (!blank) return fail(mark(), "a comment must be separated by white space");
        while (!eof() && !isBreakAt()) skip();
    }
    if (!eof() && !isBreakAt()) return fail(mark(), "did not find the expected comment or line break after a block scalar header");
    const bool headerEndsLine = isBreakAt();
    if (headerEndsLine) skipBreak();
    token.end = mark();

    int indent = 0;
    bool known = false;
    if (increment) {
        // The digit counts from the block around the scalar: with indent_ at 2, "|1" means column
        // 3. At the top level indent_ is -1, and the digit is the column itself.
        indent = indent_ >= 0 ? indent_ + increment : increment;
        known = true;
    }

    std::u16string& text = token.value;
    std::u16string leadingBreak;
    std::u16string trailingBreaks;
    std::uint32_t maxEmpty = 0;
    const bool autoIndent = !known;
    if (!scanBlockScalarBreaks(indent, known, trailingBreaks, maxEmpty)) return false;
    // An empty line with 4 spaces before a first line with 2 would set the indentation to 4, and
    // the scalar would end before its own text; this reports it instead. If the line does not lie
    // deeper than the block around, it belongs to that block and the scalar is just empty.
    if (autoIndent && !eof() && static_cast<int>(column_) > indent_ && maxEmpty > column_ && !isBreakAt()) {
        return fail(mark(), "leading empty lines of a block scalar are indented more than its first line");
    }

    bool leadingBlank = false;
    while (static_cast<int>(column_) == indent && !eof()) {
        // At the top level the indentation can be 0, and there a marker line would otherwise be
        // taken for content.
        if (column_ == 0 && (atDocumentIndicator(u'-') || atDocumentIndicator(u'.'))) break;
        const bool trailingBlank = isBlankAt();
        // Folding: leadingBlank tells whether the previous line began with a blank, trailingBlank
        // whether this one does. If neither did, a single break becomes a space, so "a", "b" give
        // "a b", and with an empty line between them the first break is dropped, giving "a\nb".
        // Next to a line that begins with a blank, the breaks stay.
        if (!literal && !leadingBreak.empty() && !leadingBlank && !trailingBlank) {
            if (trailingBreaks.empty()) text.push_back(u' ');
            leadingBreak.clear();
        } else {
            text += leadingBreak;
            leadingBreak.clear();
        }
        text += trailingBreaks;
        trailingBreaks.clear();
        leadingBlank = isBlankAt();
        while (!eof() && !isBreakAt()) copyChar(text);
        if (eof()) {
            // The last line ends with the text; it counts as ended by a line break.
            leadingBreak.assign(1, u'\n');
            break;
        }
        readBreak(leadingBreak);
        if (!scanBlockScalarBreaks(indent, known, trailingBreaks, maxEmpty)) return false;
    }
    // A scalar whose only line holds nothing but its indentation up to the end of the text: that
    // line counts as ended by the text's end, as a last content line does, so keeping gives "\n".
    if (headerEndsLine && text.empty() && leadingBreak.empty() && trailingBreaks.empty() && eof() &&
        column_ > 0 && static_cast<int>(column_) >= indent) {
        trailingBreaks.assign(1, u'\n');
    }
    if (chomping != -1) text += leadingBreak;
    if (chomping == 1) text += trailingBreaks;
    return true;
}

// Counts the spaces anew from the start of the line, because the cursor has already passed tabs
// too, and those do not count. Empty lines and the end of the text pass, and so does each line at
// the top level, where indent_ is -1.
bool Scanner::checkQuotedLineIndent(const Mark& start) {
    (void)start;
    // Continuation lines of a quoted scalar stand inside the block that holds it.
    if (indent_ >= 0 && !eof() && !isBreakAt()) {
        // Count the spaces of the indentation only.
        std::size_t lineBegin = pos_;
        while (lineBegin > 0 && text_[lineBegin - 1] != u'\n' && text_[lineBegin - 1] != u'\r') --lineBegin;
        int spaces = 0;
        while (lineBegin + spaces < text_.size() && text_[lineBegin + spaces] == u' ') ++spaces;
        if (spaces <= indent_) return fail(mark(), "a continuation line of a quoted scalar is not indented enough");
    }
    return true;
}

bool Scanner::scanFlowScalar(Token& token, bool single) {
    token.type = TokenType::Scalar;
    token.style = single ? ScalarStyle::SingleQuoted : ScalarStyle::DoubleQuoted;
    token.start = mark();
    skip();
    std::u16string& text = token.value;
    std::u16string leadingBreak;
    std::u16string trailingBreaks;
    std::u16string whitespaces;
    for (;;) {
        // Tested at the start of each round, that is, after each stretch of white space, since a
        // marker at column 0 ends the document even between quotes.
        if (column_ == 0 && (atDocumentIndicator(u'-') || atDocumentIndicator(u'.'))) {
            return fail(mark(), "found a document marker inside a quoted scalar");
        }
        if (eof()) return fail(token.start, "found the end of the text inside a quoted scalar");
        bool leadingBlanks = false;
        while (!isBlankZAt()) {
            const char16_t c = at();
            if (single && c == u'\'' && at(1) == u'\'') {
                text.push_back(u'\'');
                skip();
                skip();
            } else if (c == (single ? u'\'' : u'"')) {
                break;
            } else if (!single && c == u'\\' && isBreakAt(1)) {
                skip();
                skipBreak();
                // Set while leadingBreak stays empty, which tells the folding below that the break
                // was escaped. Not even a space is put in its place: "a\", a line break and " b"
                // in double quotes give "ab".
                leadingBlanks = true;
                break;
            } else if (!single && c == u'\\') {
                const Mark escMark = mark();
                int codeLength = 0;
                switch (at(1)) {
                    case u'0': text.push_back(u'\0'); break;
                    case u'a': text.push_back(u'\x07'); break;
                    case u'b': text.push_back(u'\b'); break;
                    case u't':
                    case u'\t': text.push_back(u'\t'); break;
                    case u'n': text.push_back(u'\n'); break;
                    case u'v': text.push_back(u'\v'); break;
                    case u'f': text.push_back(u'\f'); break;
                    case u'r': text.push_back(u'\r'); break;
                    case u'e': text.push_back(u'\x1B'); break;
                    case u' ': text.push_back(u' '); break;
                    case u'"': text.push_back(u'"'); break;
                    case u'/': text.push_back(u'/'); break;
                    case u'\\': text.push_back(u'\\'); break;
                    case u'N': text.push_back(u'\x85'); break;
                    case u'_': text.push_back(u'\xA0'); break;
                    case u'L': text.push_back(u'\x2028'); break;
                    case u'P': text.push_back(u'\x2029'); break;
                    case u'x': codeLength = 2; break;
                    case u'u': codeLength = 4; break;
                    case u'U': codeLength = 8; break;
                    default:
                        return fail(escMark, "an unknown escape in a double-quoted scalar");
                }
                // Passes the backslash and the letter; the hexadecimal digits, if the escape has
                // any, start at the cursor from here on. Eight digits just fill the 32 bits of
                // `value`, so it cannot overflow before the range test.
                skip();
                skip();
                if (codeLength) {
                    std::uint32_t value = 0;
                    for (int k = 0; k < codeLength; ++k) {
                        const int h = hexDigitValue(at(k));
                        if (h < 0) return fail(escMark, "an escape without enough hexadecimal digits");
                        value = value * 16 + static_cast<std::uint32_t>(h);
                    }
                    if (value > 0x10FFFF) return fail(escMark, "an escape beyond the Unicode range");
                    appendUtf16(text, value);
                    for (int k = 0; k < codeLength; ++k) skip();
                }
            } else {
                copyChar(text);
            }
        }
        if (at() == (single ? u'\'' : u'"')) break;
        // White space and line breaks inside the scalar fold.
        while (isBlankAt() || isBreakAt()) {
            if (isBlankAt()) {
                if (!leadingBlanks) whitespaces.push_back(at());
                skip();
            } else {
                if (!leadingBlanks) {
                    // Blanks before a line break are dropped, as is the indentation of the line
                    // after it.
                    whitespaces.clear();
                    readBreak(leadingBreak);
                    leadingBlanks = true;
                } else {
                    readBreak(trailingBreaks);
                }
                while (isBlankAt()) skip();
                if (!checkQuotedLineIndent(token.start)) return false;
            }
        }
        if (leadingBlanks) {
            if (!leadingBreak.empty()) {
                // One break becomes a space, and n breaks become n - 1 line breaks: "a", an empty
                // line and "b" give "a\nb".
                if (trailingBreaks.empty()) {
                    text.push_back(u' ');
                } else {
                    text += trailingBreaks;
                }
            } else {
                text += trailingBreaks;
            }
            leadingBreak.clear();
            trailingBreaks.clear();
        } else {
            // Blanks within a line are kept as they are, those right before the closing quote
            // included.
            text += whitespaces;
            whitespaces.clear();
        }
    }
    skip();  // the closing quote
    token.end = mark();
    return true;
}

void Scanner::fetchFlowScalar(bool single) {
    saveSimpleKey();
    if (failed_) return;
    simpleKeyAllowed_ = false;
    Token& token = tokens_.claim();
    if (!scanFlowScalar(token, single)) return;
    // Something glued to the closing quote is an error, unless it is an indicator that may follow.
    const char16_t c = at();
    if (!isBlankZAt() && c != u':' && c != u',' && c != u']' && c != u'}' && c != u'#') {
        fail(mark(), "unexpected text right after a quoted scalar");
        return;
    }
    if (c == u'#') {
        fail(mark(), "a comment must be separated by white space");
        return;
    }
    tokens_.commit();
    lastJsonLike_ = true;
}

bool Scanner::scanPlainScalar(Token& token) {
    token.type = TokenType::Scalar;
    token.style = ScalarStyle::Plain;
    token.start = mark();
    token.end = mark();
    std::u16string& text = token.value;
    std::u16string leadingBreak;
    std::u16string trailingBreaks;
    std::u16string whitespaces;
    bool leadingBlanks = false;
    // The least column at which a later line still continues the scalar in block context. With
    // indent_ at 0 this is 1, so a line at column 0 starts something new.
    const int indent = indent_ + 1;
    bool lineTab = false;
    std::uint32_t lineSpaces = 0;
    for (;;) {
        if (column_ == 0 && (atDocumentIndicator(u'-') || atDocumentIndicator(u'.'))) break;
        // Reached at the start or after white space, so the "#" begins a comment. In "a#b" it is
        // swallowed by the run below and stays text.
        if (at() == u'#') break;
        while (!isBlankZAt()) {
            const char16_t c = at();
            if (c == u':') {
                if (isBlankZAt(1)) break;
                if (flowLevel_ > 0 && isFlowIndicator(at(1))) break;
            }
            if (flowLevel_ > 0 && isFlowIndicator(c)) break;
            // White space is held back until more text follows, so blanks before a comment or at
            // the end of the scalar do not get into the value: "a b  # c" gives "a b".
            if (leadingBlanks || !whitespaces.empty()) {
                if (leadingBlanks) {
                    if (!leadingBreak.empty()) {
                        if (trailingBreaks.empty()) {
                            text.push_back(u' ');
                        } else {
                            text += trailingBreaks;
                        }
                    } else {
                        text += leadingBreak;
                        text += trailingBreaks;
                    }
                    leadingBreak.clear();
                    trailingBreaks.clear();
                    leadingBlanks = false;
                } else {
                    text += whitespaces;
                    whitespaces.clear();
                }
            }
            // The rest of a run of ordinary characters goes in at once.
            const std::size_t start = pos_;
            // The unit at the cursor has been judged above and is taken without asking the table.
            // Otherwise the ":" in "a:b" would stop the run at once and the loop would not move
            // on.
            ++pos_;
            const std::uint8_t stops = flowLevel_ > 0 ? (kEndsPlainRun | kEndsPlainRunInFlow) : kEndsPlainRun;
            const char16_t* const data = text_.data();
            const std::size_t size = text_.size();
            while (pos_ < size) {
                const char16_t d = data[pos_];
                if (d < 0x80 && (kPlainRunClass[d] & stops)) break;
                ++pos_;
            }
            // A run holds no line break, so the column can move by its whole length.
            column_ += static_cast<std::uint32_t>(pos_ - start);
            text.append(text_.data() + start, pos_ - start);
            // Set after text and not after white space, so the token ends at its last character
            // even though the cursor goes on past blanks and breaks.
            token.end = mark();
        }
        if (!(isBlankAt() || isBreakAt())) break;
        while (isBlankAt() || isBreakAt()) {
            if (isBlankAt()) {
                if (leadingBlanks && static_cast<int>(column_) < indent && at() == u'\t') {
                    // A tab inside the indentation of a continuation line.
                    std::size_t k = 0;
                    while (isBlankAt(k)) ++k;
                    // Tabs are let pass in a line that holds nothing but blanks, as such a line
                    // has no indentation to judge.
                    if (!isBreakAt(k) && !eof(k)) return fail(mark(), "found a tab character that violates indentation");
                }
                if (leadingBlanks) {
                    if (at() == u'\t') {
                        lineTab = true;
                    } else if (!lineTab) {
                        ++lineSpaces;
                    }
                } else {
                    whitespaces.push_back(at());
                }
                skip();
            } else {
                if (!leadingBlanks) {
                    whitespaces.clear();
                    readBreak(leadingBreak);
                    leadingBlanks = true;
                } else {
                    readBreak(trailingBreaks);
                }
                lineTab = false;
                lineSpaces = 0;
            }
        }
        // Ends the scalar at a line that is not deep enough. After "a: b", a line "c: d" at column
        // 0 is a new key, while " c" at column 1 continues the scalar to "b c".
        if (flowLevel_ == 0 && static_cast<int>(column_) < indent) break;
        if (flowLevel_ > 0 && leadingBlanks && indent_ >= 0 && !eof() && static_cast<int>(column_) <= indent_) {
            return fail(mark(), "flow content not indented past its block");
        }
    }
    // This scan has already passed the indentation of the next line, which scanToNextToken would
    // otherwise have recorded. Its findings are handed over here, so the tab checks of
    // fetchNextToken still work and a key may start on that line.
    if (leadingBlanks) {
        simpleKeyAllowed_ = true;
        lineStart_ = true;
        tabInIndent_ = lineTab;
        lineIndentSpaces_ = lineSpaces;
    }
    return true;
}

void Scanner::fetchPlainScalar() {
    saveSimpleKey();
    if (failed_) return;
    // Must be cleared before the scan, because scanPlainScalar sets it again when it ends on a
    // later line. Clearing it afterwards would refuse the key that follows, as in "a: b" and then
    // "c: d".
    simpleKeyAllowed_ = false;
    Token& token = tokens_.claim();
    if (!scanPlainScalar(token)) return;
    tokens_.commit();
}

}  // namespace lumatrove::yaml
