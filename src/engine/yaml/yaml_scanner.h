// The YAML tokenizer: turns a UTF-16 text into the token stream of YAML 1.2 (block indentation
// becomes explicit start/end tokens, implicit keys get their KEY token). Iterative; no recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumatrove::yaml {

struct Mark {
    std::size_t index = 0;
    std::uint32_t line = 0;    // 0-based
    std::uint32_t column = 0;  // 0-based, in UTF-16 code units
};

// " at line N, column M" for a mark, as every YAML message ends.
std::string where(const Mark& mark);

enum class TokenType : std::uint8_t {
    StreamStart,
    StreamEnd,
    VersionDirective,
    TagDirective,
    DocumentStart,
    DocumentEnd,
    BlockSequenceStart,
    BlockMappingStart,
    BlockEnd,
    FlowSequenceStart,
    FlowSequenceEnd,
    FlowMappingStart,
    FlowMappingEnd,
    BlockEntry,
    FlowEntry,
    Key,
    Value,
    Alias,
    Anchor,
    Tag,
    Scalar,
};

enum class ScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

struct Token {
    TokenType type = TokenType::StreamStart;
    ScalarStyle style = ScalarStyle::Plain;
    Mark start;
    Mark end;
    // Scalar: its text. Alias/Anchor: the name. Tag: the handle ("" for a verbatim tag).
    // TagDirective: the handle.
    std::u16string value;
    // Tag: the suffix (or the verbatim tag). TagDirective: the prefix.
    std::u16string suffix;
    int major = 0;  // VersionDirective
    int minor = 0;
};

// The tokens fetched but not yet consumed. Slots are kept and refilled, with their strings' room,
// so once the queue has grown no token costs an allocation or a copy of its record.
class TokenQueue {
public:
    bool empty() const noexcept { return head_ == tail_; }
    std::size_t size() const noexcept { return tail_ - head_; }
    Token& front() noexcept { return items_[head_]; }
    // The cleared slot after the last token, filled in place and added by commit(). A token that
    // fails while being scanned is simply never committed.
    Token& claim() {
        if (tail_ == items_.size()) items_.emplace_back();
        Token& t = items_[tail_];
        t.type = TokenType::StreamStart;
        t.style = ScalarStyle::Plain;
        // Field by field: a chained assignment reads back the just-written mark, a store the
        // processor cannot forward.
        t.start = Mark{};
        t.end = Mark{};
        t.value.clear();
        t.suffix.clear();
        t.major = t.minor = 0;
        return t;
    }
    void commit() noexcept { ++tail_; }
    void reserve(std::size_t n) { items_.reserve(n); }
    // A cleared slot inserted before the token `offset` places from the front.
    Token& insert(std::size_t offset) {
        claim();
        const std::size_t at = head_ + offset;
        // Moved down by swaps of neighbours: nearly always one or two places.
        for (std::size_t k = tail_; k > at; --k) swapTokens(items_[k], items_[k - 1]);
        ++tail_;
        return items_[at];
    }
    void pop_front() noexcept {
        if (++head_ == tail_) head_ = tail_ = 0;
    }

private:
    static void swapTokens(Token& a, Token& b) noexcept {
        std::swap(a.type, b.type);
        std::swap(a.style, b.style);
        std::swap(a.start, b.start);
        std::swap(a.end, b.end);
        a.value.swap(b.value);
        a.suffix.swap(b.suffix);
        std::swap(a.major, b.major);
        std::swap(a.minor, b.minor);
    }

    std::vector<Token> items_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

class Scanner {
public:
    explicit Scanner(std::u16string_view text);

    // The next token, or nullptr after an error (see error()).
    Token* peek();
    // Consumes the token returned by peek().
    void next();

    bool failed() const noexcept { return failed_; }
    const std::string& error() const noexcept { return error_; }
    // Non-fatal remarks (reserved directives and the like).
    std::vector<std::string>& warnings() noexcept { return warnings_; }

private:
    struct SimpleKey {
        bool possible = false;
        bool required = false;
        bool tabIndented = false;
        bool inFlowMapping = false;
        std::size_t tokenNumber = 0;
        Mark mark;
    };

    std::u16string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t line_ = 0;
    std::uint32_t column_ = 0;

    TokenQueue tokens_;
    std::size_t tokensParsed_ = 0;
    bool tokenAvailable_ = false;
    bool streamStartProduced_ = false;
    bool streamEndProduced_ = false;

    int indent_ = -1;
    std::vector<int> indents_;
    bool simpleKeyAllowed_ = false;
    std::vector<SimpleKey> simpleKeys_;
    int flowLevel_ = 0;

    // Tabs seen in the leading white space of the current line (before its first token).
    bool lineStart_ = true;
    bool tabInIndent_ = false;
    std::uint32_t lineIndentSpaces_ = 0;
    bool curTabIndented_ = false;
    bool tabBefore_ = false;
    std::vector<bool> flowIsMapping_;
    // The last token was one that can stand as a JSON-like key (quoted scalar, flow end).
    bool lastJsonLike_ = false;

    bool failed_ = false;
    std::string error_;
    std::vector<std::string> warnings_;

    // Characters
    char16_t at(std::size_t k = 0) const noexcept {
        return pos_ + k < text_.size() ? text_[pos_ + k] : char16_t(0);
    }
    bool eof(std::size_t k = 0) const noexcept { return pos_ + k >= text_.size(); }
    bool isBreakAt(std::size_t k = 0) const noexcept {
        const char16_t c = at(k);
        return c == u'\n' || c == u'\r';
    }
    bool isBlankAt(std::size_t k = 0) const noexcept {
        const char16_t c = at(k);
        return c == u' ' || c == u'\t';
    }
    bool isBlankZAt(std::size_t k = 0) const noexcept { return eof(k) || isBlankAt(k) || isBreakAt(k); }
    Mark mark() const noexcept { return Mark{pos_, line_, column_}; }
    void skip() noexcept {
        ++pos_;
        ++column_;
    }
    void skipBreak() noexcept;
    void readBreak(std::u16string& out);
    void copyChar(std::u16string& out) {
        out.push_back(text_[pos_]);
        skip();
    }

    bool fail(const Mark& m, const char* what);
    void fetchMoreTokens();
    void fetchNextToken();
    void staleSimpleKeys();
    void saveSimpleKey();
    void removeSimpleKey();
    void increaseFlowLevel(bool mapping);
    void decreaseFlowLevel();
    void rollIndent(int column, std::size_t number, TokenType type, const Mark& m, bool atEnd);
    void unrollIndent(int column);
    void scanToNextToken();
    bool atDocumentIndicator(char16_t c) const noexcept;

    void fetchStreamStart();
    void fetchStreamEnd();
    void fetchDirective();
    void fetchDocumentIndicator(TokenType type);
    void fetchFlowCollectionStart(TokenType type);
    void fetchFlowCollectionEnd(TokenType type);
    void pushOneCharToken(TokenType type);
    void fetchFlowEntry();
    void fetchBlockEntry();
    void fetchKey();
    void fetchValue();
    void fetchAnchor(TokenType type);
    void fetchTag();
    void fetchBlockScalar(bool literal);
    void fetchFlowScalar(bool single);
    void fetchPlainScalar();

    bool scanDirective(Token& token);
    bool scanTagUri(bool verbatim, bool directive, std::u16string& out);
    bool scanBlockScalar(Token& token, bool literal);
    bool scanBlockScalarBreaks(int& indent, bool& known, std::u16string& breaks, std::uint32_t& maxEmpty);
    bool scanFlowScalar(Token& token, bool single);
    bool scanPlainScalar(Token& token);
    bool checkQuotedLineIndent(const Mark& start);
};

}  // namespace lumatrove::yaml
