#include "document_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace lumatrove::cli {

namespace {

// Bytes read at a time: small against the memory bound, large against the cost of a read.
constexpr std::size_t kPiece = std::size_t(1) << 20;

// How many bytes at the end of `s` begin a UTF-8 sequence that the next piece completes.
std::size_t cutSequence(const unsigned char* s, std::size_t n) {
    for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
        const unsigned char c = s[n - back];
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

StreamInput::~StreamInput() {
    if (ownsFd_) ::close(fd_);
}

bool StreamInput::open(const std::string& name, std::string& error) {
    if (name == "-") {
        fd_ = 0;
    } else {
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = std::strerror(errno);
            return false;
        }
        ownsFd_ = true;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
        return false;
    }
    live_ = !S_ISREG(st.st_mode);
    return true;
}

bool StreamInput::readMore(std::u16string& text, std::string& error) {
    // The piece's buffer is made once; it is never cleared or zero-filled again.
    if (!buffer_) buffer_ = std::make_unique<char[]>(kPiece + 4);
    const std::size_t kept = held_;
    const std::size_t capacity = kept + kPiece;
    std::size_t size = kept;
    // A file fills the piece; a pipe gives what it has, so that its documents need not wait.
    while (size < capacity && !(live_ && size > kept)) {
        const ssize_t k = ::read(fd_, buffer_.get() + size, capacity - size);
        if (k < 0) {
            if (errno == EINTR) continue;
            held_ = size;
            error = std::strerror(errno);
            return false;
        }
        if (k == 0) {
            atEnd_ = true;
            break;
        }
        size += static_cast<std::size_t>(k);
    }
    held_ = size;
    const auto* s = reinterpret_cast<const unsigned char*>(buffer_.get());
    std::size_t start = 0;
    if (!started_) {
        // The first bytes decide the encoding; fewer than four are all a short input has.
        if (size < 4 && !atEnd_) return true;
        started_ = true;
        if (const char* encoding = otherEncoding(s, size)) {
            error = otherEncodingError(encoding);
            return false;
        }
        if (size >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) {
            notes_.byteOrderMarkSkipped = true;
            start = 3;
        }
    }
    const std::size_t carry = atEnd_ ? 0 : cutSequence(s + start, size - start);
    const std::size_t end = size - carry;
    // Decoded through a small buffer and appended, so the text is not zero-filled first; a chunk
    // ends where a whole sequence does, as a piece does. A byte gives at most one code unit.
    text.reserve(text.size() + (end - start));
    char16_t chunk[8192];
    for (std::size_t at = start; at < end;) {
        std::size_t take = std::min(end - at, sizeof chunk / sizeof chunk[0]);
        if (at + take < end) take -= cutSequence(s + at, take);
        text.append(chunk, decodeUtf8(s + at, take, chunk, notes_.repaired));
        at += take;
    }
    std::memmove(buffer_.get(), buffer_.get() + end, carry);
    held_ = carry;
    return true;
}

namespace {

bool isJsonSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Characters of the literals and numbers; the reader judges what they spell.
bool isScalarUnit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' ||
           c == u'+' || c == u'.';
}

class JsonSplitter final : public DocumentSplitter {
public:
    bool next(std::u16string_view text, bool atEnd, StreamDocument& document) override {
        const std::size_t n = text.size();
        while (pos_ < n) {
            const char16_t c = text[pos_];
            if (state_ == State::Broken) {
                // The document ends with the line where its structure broke.
                const std::size_t lf = text.find(u'\n', pos_);
                if (lf == std::u16string_view::npos) {
                    pos_ = n;
                    break;
                }
                pos_ = lf;
                finish(document, lf);
                state_ = State::Skipping;
                return true;
            }
            if (state_ == State::Skipping) {
                // Lines of the broken document: up to one that starts a value in its first column.
                if (c == u'\n') {
                    newLine();
                    continue;
                }
                if (static_cast<std::ptrdiff_t>(pos_) != lineStart_ || c == u' ' || c == u'\t' || c == u'\r' ||
                    c == u'}' || c == u']') {
                    const std::size_t lf = text.find(u'\n', pos_);
                    pos_ = lf == std::u16string_view::npos ? n : lf;
                    continue;
                }
                state_ = State::Between;
            }
            if (state_ == State::InString) {
                // Up to the closing quote; a raw line break or control breaks the document.
                if (escape_ && pos_ < n) {
                    escape_ = false;
                    if (text[pos_] >= 0x20) ++pos_;
                }
                const char16_t* units = text.data();
                std::size_t k = pos_;
                while (k < n) {
                    const char16_t u = units[k];
                    if (u == u'"' || u < 0x20) break;
                    if (u == u'\\') {
                        if (k + 1 == n) {
                            escape_ = true;
                            ++k;
                            break;
                        }
                        // An escaped line break is still one, and breaks the document.
                        k += units[k + 1] < 0x20 ? 1 : 2;
                        continue;
                    }
                    ++k;
                }
                pos_ = k;
                if (pos_ == n) break;
                if (text[pos_] != u'"') {
                    state_ = State::Broken;
                    continue;
                }
                ++pos_;
                if (inKey_) {
                    expect_ = Expect::Colon;
                    state_ = State::InDocument;
                } else if (valueDone(document)) {
                    return true;
                }
                continue;
            }
            if (state_ == State::InScalar) {
                while (pos_ < n && isScalarUnit(text[pos_])) ++pos_;
                if (pos_ == n && !atEnd) break;
                if (valueDone(document)) return true;
                continue;
            }
            if (isJsonSpace(c)) {
                if (c == u'\n') {
                    newLine();
                } else {
                    ++pos_;
                }
                continue;
            }
            if (state_ == State::Between) {
                state_ = State::InDocument;
                expect_ = Expect::Value;
                begin_ = pos_;
                line_ = lineNumber_;
                column_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos_) - lineStart_) + 1;
                stack_.clear();
            }
            if (!step(c, document)) {
                state_ = State::Broken;
                continue;
            }
            if (done_) {
                done_ = false;
                return true;
            }
        }
        if (!atEnd || pos_ < n) return false;
        // The end of the input ends an unfinished document.
        if (state_ == State::InDocument || state_ == State::InString || state_ == State::InScalar ||
            state_ == State::Broken) {
            finish(document, n);
            state_ = State::Between;
            return true;
        }
        return false;
    }

    std::size_t keepFrom() const noexcept override {
        return state_ == State::Between || state_ == State::Skipping ? pos_ : begin_;
    }

    void dropped(std::size_t n) noexcept override {
        pos_ -= n;
        begin_ -= state_ == State::Between || state_ == State::Skipping ? 0 : n;
        lineStart_ -= static_cast<std::ptrdiff_t>(n);
    }

private:
    enum class State { Between, InDocument, InString, InScalar, Broken, Skipping };
    enum class Expect { Value, ValueOrClose, Key, KeyOrClose, Colon, CommaOrClose };

    State state_ = State::Between;
    Expect expect_ = Expect::Value;
    std::vector<char> stack_;  // '[' or '{' per open container
    bool inKey_ = false;
    bool escape_ = false;
    bool done_ = false;
    std::size_t pos_ = 0;
    std::size_t begin_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 1;
    std::size_t lineNumber_ = 1;   // of pos_
    std::ptrdiff_t lineStart_ = 0;  // where pos_'s line starts (before the buffer, once dropped)

    void newLine() {
        ++pos_;
        ++lineNumber_;
        lineStart_ = static_cast<std::ptrdiff_t>(pos_);
    }

    void finish(StreamDocument& document, std::size_t end) {
        document.begin = begin_;
        document.end = end;
        document.line = line_;
        document.column = column_;
        document.shiftColumns = true;
    }

    // A value ended at pos_: the document is complete when it was the outermost.
    bool valueDone(StreamDocument& document) {
        state_ = State::InDocument;
        if (!stack_.empty()) {
            expect_ = Expect::CommaOrClose;
            return false;
        }
        finish(document, pos_);
        state_ = State::Between;
        return true;
    }

    // One structural unit at pos_; false when it breaks the structure.
    bool step(char16_t c, StreamDocument& document) {
        switch (expect_) {
            case Expect::Value:
            case Expect::ValueOrClose:
                if (c == u'{' || c == u'[') {
                    stack_.push_back(static_cast<char>(c));
                    expect_ = c == u'{' ? Expect::KeyOrClose : Expect::ValueOrClose;
                    ++pos_;
                    return true;
                }
                if (c == u'"') {
                    inKey_ = false;
                    state_ = State::InString;
                    ++pos_;
                    return true;
                }
                if (isScalarUnit(c)) {
                    state_ = State::InScalar;
                    return true;
                }
                if (c == u']' && expect_ == Expect::ValueOrClose) return close(c, document);
                return false;
            case Expect::Key:
            case Expect::KeyOrClose:
                if (c == u'"') {
                    inKey_ = true;
                    state_ = State::InString;
                    ++pos_;
                    return true;
                }
                if (c == u'}' && expect_ == Expect::KeyOrClose) return close(c, document);
                return false;
            case Expect::Colon:
                if (c != u':') return false;
                expect_ = Expect::Value;
                ++pos_;
                return true;
            case Expect::CommaOrClose:
                if (c == u',') {
                    expect_ = stack_.back() == '[' ? Expect::Value : Expect::Key;
                    ++pos_;
                    return true;
                }
                if (c == u']' || c == u'}') return close(c, document);
                return false;
        }
        return false;
    }

    bool close(char16_t c, StreamDocument& document) {
        if (stack_.back() != (c == u']' ? '[' : '{')) return false;
        stack_.pop_back();
        ++pos_;
        done_ = valueDone(document);
        return true;
    }
};

// A "---" or "..." line: the three characters, then the line's end or white space.
// The next line feed from `from`, or npos; with SSE2, 16 code units are looked at per step
// (the string's find goes one unit at a time for 16-bit units).
std::size_t findLineFeed(std::u16string_view text, std::size_t from) noexcept {
    const std::size_t n = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16(u'\n');
    const char16_t* p = text.data();
    while (i + 16 <= n) {
        const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf);
        const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8)), lf);
        if (_mm_movemask_epi8(_mm_or_si128(a, b))) break;
        i += 16;
    }
#endif
    for (; i < n; ++i) {
        if (text[i] == u'\n') return i;
    }
    return std::u16string_view::npos;
}

bool isMarker(std::u16string_view line, char16_t c) {
    if (line.size() < 3 || line[0] != c || line[1] != c || line[2] != c) return false;
    return line.size() == 3 || line[3] == u' ' || line[3] == u'\t' || line[3] == u'\r';
}

// A line with something besides white space and a comment.
bool hasContent(std::u16string_view line) {
    for (char16_t c : line) {
        if (c == u' ' || c == u'\t' || c == u'\r') continue;
        return c != u'#';
    }
    return false;
}

class YamlSplitter final : public DocumentSplitter {
public:
    bool next(std::u16string_view text, bool atEnd, StreamDocument& document) override {
        const std::size_t n = text.size();
        for (;;) {
            if (pos_ == n) {
                if (!atEnd || !significant()) return false;
                emit(document, n, n, lineNumber_);
                return true;
            }
            const std::size_t lf = findLineFeed(text, pos_);
            if (lf == std::u16string_view::npos && !atEnd) return false;
            const std::size_t lineEnd = lf == std::u16string_view::npos ? n : lf;
            const std::size_t after = lf == std::u16string_view::npos ? n : lf + 1;
            const std::u16string_view line = text.substr(pos_, lineEnd - pos_);
            const std::size_t lineStart = pos_;
            pos_ = after;
            ++lineNumber_;
            if (isMarker(line, u'-')) {
                if (explicit_ || content_) {
                    // This line starts the next document.
                    emit(document, lineStart, lineStart, lineNumber_ - 1);
                    explicit_ = true;
                    return true;
                }
                explicit_ = true;
                continue;
            }
            if (isMarker(line, u'.')) {
                if (significant()) {
                    emit(document, after, after, lineNumber_);
                    return true;
                }
                begin_ = after;
                beginLine_ = lineNumber_;
                continue;
            }
            if (!explicit_ && !content_ && !line.empty() && line[0] == u'%') {
                directives_ = true;
            } else if (hasContent(line)) {
                content_ = true;
            } else if (!significant()) {
                // Comments and blank lines before a document are left out of it.
                begin_ = after;
                beginLine_ = lineNumber_;
            }
        }
    }

    std::size_t keepFrom() const noexcept override { return begin_; }

    void dropped(std::size_t n) noexcept override {
        pos_ -= n;
        begin_ -= n;
    }

private:
    std::size_t pos_ = 0;          // the start of the next line to look at
    std::size_t lineNumber_ = 1;   // of pos_
    std::size_t begin_ = 0;        // of the document being gathered
    std::size_t beginLine_ = 1;
    bool explicit_ = false;        // it started with "---"
    bool content_ = false;
    bool directives_ = false;

    bool significant() const { return explicit_ || content_ || directives_; }

    // The document gathered so far ends at `end`; the next one starts at `next` on line `nextLine`.
    void emit(StreamDocument& document, std::size_t end, std::size_t next, std::size_t nextLine) {
        document.begin = begin_;
        document.end = end;
        document.line = beginLine_;
        document.column = 1;
        document.shiftColumns = false;
        begin_ = next;
        beginLine_ = nextLine;
        explicit_ = content_ = directives_ = false;
    }
};

}  // namespace

std::unique_ptr<DocumentSplitter> makeJsonSplitter() { return std::make_unique<JsonSplitter>(); }
std::unique_ptr<DocumentSplitter> makeYamlSplitter() { return std::make_unique<YamlSplitter>(); }

std::string inputPositions(std::string_view message, const StreamDocument& document) {
    static constexpr std::string_view kLine = "line ";
    static constexpr std::string_view kColumn = ", column ";
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = message.find(kLine, from);
        if (at == std::string_view::npos) break;
        // "line L, column C" with both numbers.
        std::size_t k = at + kLine.size();
        std::size_t line = 0;
        const std::size_t lineDigits = k;
        while (k < message.size() && message[k] >= '0' && message[k] <= '9') line = line * 10 + (message[k++] - '0');
        if (k == lineDigits || message.substr(k, kColumn.size()) != kColumn) {
            out.append(message.substr(from, k - from));
            from = k;
            continue;
        }
        k += kColumn.size();
        std::size_t column = 0;
        const std::size_t columnDigits = k;
        while (k < message.size() && message[k] >= '0' && message[k] <= '9') column = column * 10 + (message[k++] - '0');
        if (k == columnDigits) {
            out.append(message.substr(from, k - from));
            from = k;
            continue;
        }
        if (line == 1 && document.shiftColumns) column += document.column - 1;
        line += document.line - 1;
        out.append(message.substr(from, at - from));
        out += "line " + std::to_string(line) + ", column " + std::to_string(column);
        from = k;
    }
    out.append(message.substr(from));
    return out;
}

}  // namespace lumatrove::cli
