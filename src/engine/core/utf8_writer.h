// A buffered UTF-8 output for the writers: they append bytes and UTF-16 text, and the buffer goes
// to its destination whenever it fills, so a large output never exists as one whole text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lumatrove {

class Utf8Writer {
public:
    explicit Utf8Writer(std::size_t capacity = std::size_t(1) << 16);
    Utf8Writer(const Utf8Writer&) = delete;
    Utf8Writer& operator=(const Utf8Writer&) = delete;
    virtual ~Utf8Writer();

    void put(char c) {
        if (pos_ == end_) drain();
        *pos_++ = c;
    }
    void put(std::string_view bytes);
    void putSpaces(std::size_t n);
    // UTF-16 as UTF-8; a surrogate pair becomes one code point, a lone surrogate U+FFFD (writers
    // that must keep lone surrogates escape them before they get here).
    void putUtf16(std::u16string_view text);

    // Hands everything buffered to the destination. False once the destination has failed.
    bool flush();
    bool failed() const noexcept { return failed_; }

protected:
    // Takes n bytes; false when they could not be written (the writer then drops further output).
    virtual bool consume(const char* data, std::size_t n) = 0;

private:
    std::unique_ptr<char[]> buffer_;
    char* pos_;
    char* end_;
    bool failed_ = false;
    void drain();
};

// Collects the output in a string.
class StringUtf8Writer final : public Utf8Writer {
public:
    StringUtf8Writer() : Utf8Writer(4096) {}
    // The whole output so far.
    const std::string& text() {
        flush();
        return text_;
    }

protected:
    bool consume(const char* data, std::size_t n) override {
        text_.append(data, n);
        return true;
    }

private:
    std::string text_;
};

}  // namespace lumatrove
