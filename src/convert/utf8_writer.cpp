/*
 * Gathers output bytes in a buffer of at least 16 bytes and hands them to consume() when room runs
 * out. Raw bytes, runs of spaces and UTF-16 text converted to UTF-8 all advance the same write
 * position. Once consume() fails, later output is dropped silently, so the result shows up in
 * flush(), which also has to come last to deliver what is still buffered.
 */
#include "convert/utf8_writer.h"

#include <cstdint>
#include <cstring>

namespace lumatrove {

Utf8Writer::Utf8Writer(std::size_t capacity)
    : buffer_(new char[capacity < 16 ? 16 : capacity]), pos_(buffer_.get()), end_(buffer_.get() + (capacity < 16 ? 16 : capacity)) {}

Utf8Writer::~Utf8Writer() = default;

void Utf8Writer::drain() {
    const std::size_t n = static_cast<std::size_t>(pos_ - buffer_.get());
    if (n && !failed_ && !consume(buffer_.get(), n)) failed_ = true;
    // Resetting even after a failure gives the put methods room again, so their loops still end.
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
        // Otherwise a non-ASCII unit stopped the run early and at least four bytes are free: an
        // empty 16-byte buffer has room 13, and 12 ASCII units leave 4.
        if (p == stop) continue;
        std::uint32_t c = *p++;
        if (c < 0x800) {
            *pos_++ = static_cast<char>(0xC0 | (c >> 6));
            *pos_++ = static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && p < e && *p >= 0xDC00 && *p <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
                c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
                *pos_++ = static_cast<char>(0xF0 | (c >> 18));
                *pos_++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *pos_++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *pos_++ = static_cast<char>(0x80 | (c & 0x3F));
                continue;
            }
            // A surrogate without its partner becomes U+FFFD; the unit after it is not consumed
            // and is converted in its own turn.
            c = 0xFFFD;
        }
        *pos_++ = static_cast<char>(0xE0 | (c >> 12));
        *pos_++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *pos_++ = static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace lumatrove
