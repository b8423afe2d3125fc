/*
 * Turns JSON held as UTF-16 code units into a value tree, or into an error message with a
 * position. A single forward pass alternates two steps: read a value, then hand it to the
 * innermost open container, closing containers as their brackets come. Open containers sit on an
 * explicit stack instead of the call stack, and their unfinished children wait on two shared
 * scratch stacks until the closing bracket lets the document build the node. The first error ends
 * the pass.
 */
#include "engine/json/json_reader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fast_float/fast_float.h>

#include "engine/core/diagnostics.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {

namespace {

// Other blanks, such as a no-break space or a byte order mark, are not skipped and cause an error
// between tokens.
inline bool isJsonSpace(char16_t c) noexcept { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t'; }

// Exact powers of ten for the integer fast path.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Good for one run, since success moves the document out and failure moves the error out. The
// input is only viewed, so it must stay alive until run returns; string contents are copied into
// the document.
class JsonReader {
public:
    explicit JsonReader(std::u16string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    ParseResult run();

private:
    // Holds an index rather than a pointer, because the scratch vectors may reallocate while
    // nested containers add to them.
    struct Frame {
        bool object;
        std::uint32_t start;  // first slot of this container on its scratch stack
    };

    void skipSpace() noexcept {
        while (p_ < end_ && isJsonSpace(*p_)) ++p_;
    }

    // Records p_ as the error position, so callers move p_ to the offending unit first. An earlier
    // message is kept. Returns false so that a reader can return the call itself.
    bool fail(const char* what) {
        if (error_.empty()) {
            error_ = what;
            describePosition(p_);
        }
        return false;
    }
    void describePosition(const char16_t* at);

    bool readString(Value& out);
    // A new pending member's key and the ':' after it; `notAKey` describes anything else found.
    bool readMemberKey(const char* notAKey);
    bool readNumber(Value& out);
    bool readLiteral(const char16_t* word, std::size_t n) noexcept;

    const char16_t* begin_;
    const char16_t* p_;
    const char16_t* end_;
    std::string error_;

    Document doc_;
    std::vector<Frame> frames_;
    // Children of nested containers lie above those of their parents: after [1,[2,3 this holds 1,
    // 2, 3, with the outer frame starting at 0 and the inner at 1.
    std::vector<Value> items_;     // pending array elements of all open arrays
    std::vector<Member> members_;  // pending members of all open objects
    std::u16string buffer_;        // escaped strings are decoded here first
};

// On success p_ is on the first unit after the colon that is not a space, where run's outer loop
// starts reading the value.
bool JsonReader::readMemberKey(const char* notAKey) {
    if (p_ >= end_ || *p_ != u'"') return fail(p_ >= end_ ? "unexpected end of text" : notAKey);
    Value key;
    if (!readString(key)) return false;
    // The null is a placeholder that run replaces through members_.back(). Nested objects push
    // members on top meanwhile but remove them on closing, so back() is this member again when its
    // value is complete.
    members_.emplace_back(key, Value());
    skipSpace();
    if (p_ >= end_ || *p_ != u':') return fail("expected ':' after a key");
    ++p_;
    skipSpace();
    return true;
}

void JsonReader::describePosition(const char16_t* at) {
    if (at > end_) at = end_;
    error_ += atLineColumn(lineColumnOf(std::u16string_view(begin_, std::size_t(end_ - begin_)), std::size_t(at - begin_)));
}

// Consumes the word only on a full match, so on failure the caller's error points at its first
// letter. What follows is not checked here: in truex, the x is rejected by the step after the
// value.
bool JsonReader::readLiteral(const char16_t* word, std::size_t n) noexcept {
    if (static_cast<std::size_t>(end_ - p_) < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (p_[i] != word[i]) return false;
    }
    p_ += n;
    return true;
}

// p_ is on the opening quote. The common case (no escape) copies the run in one go.
bool JsonReader::readString(Value& out) {
    ++p_;
    const char16_t* run = p_;
    while (p_ < end_) {
        const char16_t c = *p_;
        if (c == u'"') {
            out = doc_.string(std::u16string_view(run, static_cast<std::size_t>(p_ - run)));
            ++p_;
            return true;
        }
        if (c == u'\\') break;
        if (c < 0x20) return fail("control character in a string (escape it)");
        ++p_;
    }
    if (p_ >= end_) return fail("unterminated string");

    // p_ is on the first backslash. The plain part before it seeds the buffer, whose capacity is
    // reused between strings.
    buffer_.assign(run, static_cast<std::size_t>(p_ - run));
    while (p_ < end_) {
        const char16_t c = *p_;
        if (c == u'"') {
            out = doc_.string(buffer_);
            ++p_;
            return true;
        }
        if (c < 0x20) return fail("control character in a string (escape it)");
        if (c != u'\\') {
            // The current unit is no quote, backslash or control character, so this stretch has at
            // least one unit and the loop advances. The unit that stops it is judged on the next
            // turn.
            const char16_t* s = p_;
            while (p_ < end_ && *p_ != u'"' && *p_ != u'\\' && *p_ >= 0x20) ++p_;
            buffer_.append(s, static_cast<std::size_t>(p_ - s));
            continue;
        }
        if (p_ + 1 >= end_) {
            ++p_;
            return fail("unterminated string");
        }
        const char16_t e = p_[1];
        char16_t decoded;
        switch (e) {
            case u'"': decoded = u'"'; break;
            case u'\\': decoded = u'\\'; break;
            case u'/': decoded = u'/'; break;
            case u'b': decoded = u'\b'; break;
            case u'f': decoded = u'\f'; break;
            case u'n': decoded = u'\n'; break;
            case u'r': decoded = u'\r'; break;
            case u't': decoded = u'\t'; break;
            case u'u': {
                // Six units are needed: the backslash, the u and four digits. For the digits 0041,
                // v goes 0, 0, 4, 0x41, the letter A.
                if (end_ - p_ < 6) {
                    ++p_;
                    return fail("incomplete \\u escape");
                }
                unsigned v = 0;
                for (int i = 2; i < 6; ++i) {
                    const int h = hexDigitValue(p_[i]);
                    if (h < 0) {
                        p_ += i;
                        return fail("bad hexadecimal digit in a \\u escape");
                    }
                    v = (v << 4) | static_cast<unsigned>(h);
                }
                // Each escape is one code unit, so pairs and lone surrogates both come out as written.
                buffer_.push_back(static_cast<char16_t>(v));
                p_ += 6;
                continue;
            }
            default:
                ++p_;
                return fail("unknown escape in a string");
        }
        buffer_.push_back(decoded);
        p_ += 2;
    }
    return fail("unterminated string");
}

// Needs p_ on a minus sign or digit, hence the unchecked first read. The value is mantissa times a
// power of ten: 12.5e3 gives mantissa 125 and exponent -1 + 3 = 2, so 12500.
bool JsonReader::readNumber(Value& out) {
    const char16_t* start = p_;
    bool negative = false;
    if (*p_ == u'-') {
        negative = true;
        ++p_;
    }
    if (p_ >= end_ || !isAsciiDigit(*p_)) return fail("a digit must follow the minus sign");
    // Significant digits gathered while checking the grammar, for the exact fast path below.
    std::uint64_t mantissa = 0;
    int digits = 0;  // counted from the first non-zero digit
    int exponent = 0;
    if (*p_ == u'0') {
        ++p_;
        if (p_ < end_ && isAsciiDigit(*p_)) return fail("a number cannot have a leading zero");
    } else {
        while (p_ < end_ && isAsciiDigit(*p_)) {
            // Nineteen digits fit in 64 bits, a twentieth might not. Later digits are still
            // counted, which keeps such a number off the fast path.
            if (digits < 19) {
                mantissa = mantissa * 10 + static_cast<unsigned>(*p_ - u'0');
            } else {
                ++exponent;
            }
            ++digits;
            ++p_;
        }
    }
    if (p_ < end_ && *p_ == u'.') {
        ++p_;
        if (p_ >= end_ || !isAsciiDigit(*p_)) return fail("a digit must follow the decimal point");
        while (p_ < end_ && isAsciiDigit(*p_)) {
            // In 0.00123 the two zeros lower the exponent to -2, then 1, 2 and 3 take it to -5
            // with mantissa 123. Only three digits are counted, so the value is 123 / 1e5.
            if (mantissa == 0 && *p_ == u'0') {
                --exponent;  // leading zeros of a fraction are not significant
            } else if (digits < 19) {
                mantissa = mantissa * 10 + static_cast<unsigned>(*p_ - u'0');
                --exponent;
                ++digits;
            } else {
                ++digits;
            }
            ++p_;
        }
    }
    if (p_ < end_ && (*p_ == u'e' || *p_ == u'E')) {
        ++p_;
        bool negativeExp = false;
        if (p_ < end_ && (*p_ == u'+' || *p_ == u'-')) {
            negativeExp = *p_ == u'-';
            ++p_;
        }
        if (p_ >= end_ || !isAsciiDigit(*p_)) return fail("a digit must follow the exponent mark");
        int e = 0;
        while (p_ < end_ && isAsciiDigit(*p_)) {
            // The guard keeps e at 999999 or less, so a long exponent cannot overflow the int; its
            // remaining digits are still consumed.
            if (e < 100000) e = e * 10 + (*p_ - u'0');
            ++p_;
        }
        exponent += negativeExp ? -e : e;
    }
    // Up to 15 significant digits and a power of ten up to 22 are both exact doubles, so one
    // multiplication or division rounds correctly. Everything else goes to fast_float.
    if (digits <= 15 && exponent >= -22 && exponent <= 22) {
        double d = static_cast<double>(mantissa);
        // Negative powers of ten are not exact doubles, so this divides by the positive power:
        // 1.25 is 125 / 100.
        if (exponent < 0) {
            d /= kPow10[-exponent];
        } else {
            d *= kPow10[exponent];
        }
        // The sign is applied last, so -0 yields negative zero.
        out = Value::number(negative ? -d : d);
        return true;
    }
    const std::size_t n = static_cast<std::size_t>(p_ - start);
    char local[64];
    std::string heap;
    char* ascii = local;
    if (n > sizeof local) {
        heap.resize(n);
        ascii = heap.data();
    }
    // The grammar check let through only ASCII digits, signs, a point and an exponent mark, so
    // narrowing loses nothing.
    for (std::size_t i = 0; i < n; ++i) ascii[i] = static_cast<char>(start[i]);
    double value = 0;
    // Magnitudes beyond the double range come back as +-Infinity, below it as +-0.
    const auto r = fast_float::from_chars(ascii, ascii + n, value);
    if (r.ec != std::errc() || r.ptr != ascii + n) {
        p_ = start;
        return fail("malformed number");
    }
    out = Value::number(value);
    return true;
}

// In the switch, break means that a value is complete and goes to the inner loop, while continue
// goes on to read a container's first child.
ParseResult JsonReader::run() {
    Value value;  // the value just completed
    skipSpace();
    for (;;) {
        // Read one value; containers open a frame and continue with their first element.
        if (p_ >= end_) {
            // Only a zero-length text is called empty; one made of spaces has moved p_ and gets
            // the other message.
            fail(frames_.empty() && p_ == begin_ ? "empty text" : "unexpected end of text");
            return ParseResult::failure(std::move(error_));
        }
        const char16_t c = *p_;
        switch (c) {
            case u'{':
            case u'[': {
                // Tested before the bracket is consumed, so the error points at it, and before the
                // empty case, so even an empty container fails at the limit.
                if (frames_.size() >= static_cast<std::size_t>(kJsonMaxDepth)) {
                    fail("nesting deeper than 10000 levels");
                    return ParseResult::failure(std::move(error_));
                }
                const bool object = c == u'{';
                ++p_;
                skipSpace();
                const char16_t close = object ? u'}' : u']';
                if (p_ < end_ && *p_ == close) {
                    ++p_;
                    value = object ? Value::object() : Value::array();  // no storage
                    break;
                }
                // The start is taken before readMemberKey pushes the first member, which would
                // otherwise be left out of the object.
                frames_.push_back(Frame{object, static_cast<std::uint32_t>(object ? members_.size() : items_.size())});
                if (object) {
                    if (!readMemberKey("expected a string key or '}'")) return ParseResult::failure(std::move(error_));
                }
                continue;  // read the first element or member value
            }
            case u'"': {
                if (!readString(value)) return ParseResult::failure(std::move(error_));
                break;
            }
            case u't':
                if (!readLiteral(u"true", 4)) {
                    fail("unexpected character");
                    return ParseResult::failure(std::move(error_));
                }
                value = Value::boolean(true);
                break;
            case u'f':
                if (!readLiteral(u"false", 5)) {
                    fail("unexpected character");
                    return ParseResult::failure(std::move(error_));
                }
                value = Value::boolean(false);
                break;
            case u'n':
                if (!readLiteral(u"null", 4)) {
                    fail("unexpected character");
                    return ParseResult::failure(std::move(error_));
                }
                value = Value::null();
                break;
            default:
                if (c == u'-' || isAsciiDigit(c)) {
                    if (!readNumber(value)) return ParseResult::failure(std::move(error_));
                    break;
                }
                fail(frames_.empty() ? "expected a JSON value" : "expected a value");
                return ParseResult::failure(std::move(error_));
        }

        // A value is complete: hand it to the open container, closing containers as they end.
        for (;;) {
            if (frames_.empty()) {
                skipSpace();
                if (p_ != end_) {
                    fail("unexpected text after the JSON value");
                    return ParseResult::failure(std::move(error_));
                }
                doc_.setRoot(value);
                return ParseResult::success(std::move(doc_));
            }
            // Fetched anew each turn, because closing a container pops its frame and makes the
            // parent the receiver of value.
            Frame& frame = frames_.back();
            if (frame.object) {
                members_.back().setValue(value);
            } else {
                items_.push_back(std::move(value));
            }
            skipSpace();
            if (p_ >= end_) {
                fail("unexpected end of text");
                return ParseResult::failure(std::move(error_));
            }
            if (*p_ == u',') {
                ++p_;
                skipSpace();
                if (frame.object) {
                    if (!readMemberKey("expected a string key")) return ParseResult::failure(std::move(error_));
                }
                // A child must follow the comma: in [1,] the bracket reaches the switch's default
                // branch and fails.
                break;  // read the next element or member value
            }
            if (frame.object && *p_ == u'}') {
                ++p_;
                // The members from the frame's start upward are this object's, and are dropped
                // only once it is built. Repeated keys are settled here: {"a":1,"a":2} gives one
                // member a with value 2. The next turn hands the object to its parent.
                value = doc_.object(members_.data() + frame.start, members_.size() - frame.start);
                members_.resize(frame.start);
                frames_.pop_back();
                continue;
            }
            if (!frame.object && *p_ == u']') {
                ++p_;
                // The items are copied into the document, so shrinking the scratch stack
                // afterwards leaves the array intact.
                value = doc_.array(items_.data() + frame.start, items_.size() - frame.start);
                items_.resize(frame.start);
                frames_.pop_back();
                continue;
            }
            fail(frame.object ? "expected ',' or '}'" : "expected ',' or ']'");
            return ParseResult::failure(std::move(error_));
        }
    }
}

}  // namespace

// On failure the partly built document is destroyed with the reader, and the result carries just
// the error.
ParseResult parseJson(std::u16string_view text) {
    JsonReader reader(text);
    return reader.run();
}

}  // namespace lumatrove
