/*
 * Collects output in a fixed buffer and passes it to the derived class's consume when room runs
 * out or on flush. The put methods share one write position, which drain sets back to the start.
 */
#include "engine/core/utf8_writer.h"

#include <cstdint>
#include <cstring>

#include "engine/core/text_helpers.h"

namespace lumatrove {

// The minimum of 16 ensures that a drained buffer has the four bytes putUtf16 needs for one step.
Utf8Writer::Utf8Writer(std::size_t capacity)
    : buffer_(new char[capacity < 16 ? 16 : capacity]), pos_(buffer_.get()), end_(buffer_.get() + (capacity < 16 ? 16 : capacity)) {}

// Does not flush: the derived part that implements consume is already gone here, so flush must
// come earlier.
Utf8Writer::~Utf8Writer() = default;

void Utf8Writer::drain() {
    const std::size_t n = static_cast<std::size_t>(pos_ - buffer_.get());
    if (n && !failed_ && !consume(buffer_.get(), n)) failed_ = true;
    // Reset even after a failure, so callers still find room and their loops end while the output
    // is dropped.
    pos_ = buffer_.get();
}

bool Utf8Writer::flush() {
    drain();
    return !failed_;
}

void Utf8Writer::put(std::string_view bytes) {
    while (!bytes.empty()) {
        if (pos_ == end_) drain();
        const std::size_t room = static_cast<std::size_t>(end_ - pos_);
        const std::size_t n = bytes.size() < room ? bytes.size() : room;
        std::memcpy(pos_, bytes.data(), n);
        pos_ += n;
        bytes.remove_prefix(n);
    }
}

void Utf8Writer::putSpaces(std::size_t n) {
    while (n) {
        if (pos_ == end_) drain();
        const std::size_t room = static_cast<std::size_t>(end_ - pos_);
        const std::size_t k = n < room ? n : room;
        std::memset(pos_, ' ', k);
        pos_ += k;
        n -= k;
    }
}

void Utf8Writer::putUtf16(std::u16string_view text) {
    const char16_t* p = text.data();
    const char16_t* const e = p + text.size();
    while (p < e) {
        // Four bytes is the most one step writes.
        if (end_ - pos_ < 4) drain();
        // ASCII runs go without the multi-byte branches, as far as the room allows.
        const std::size_t room = static_cast<std::size_t>(end_ - pos_) - 3;
        const char16_t* stop = e - p < static_cast<std::ptrdiff_t>(room) ? e : p + room;
        while (p < stop && *p < 0x80) *pos_++ = static_cast<char>(*p++);
        // If the run ended early, at most room - 1 bytes were written, so four are still free for
        // the code point below.
        if (p == stop) continue;
        std::size_t i = static_cast<std::size_t>(p - text.data());
        const char32_t c = codePointForUtf8(text, i);
        p = text.data() + i + 1;
        pos_ = encodeUtf8(pos_, c);
    }
}

}  // namespace lumatrove
