// Reading one input of lumatrove-convert: the file's bytes in one read, decoded from UTF-8 into a
// UTF-16 text that lives in memory of its own, so that the verb can let it go as soon as it is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumatrove::cli {

// Memory from the system for one large buffer, in large pages where the system offers them: a
// reading touches every page once, and each first touch of a small page is a fault of its own.
class BigBuffer {
public:
    BigBuffer() = default;
    BigBuffer(BigBuffer&& o) noexcept { swap(o); }
    BigBuffer& operator=(BigBuffer&& o) noexcept {
        BigBuffer old;
        old.swap(*this);
        swap(o);
        return *this;
    }
    BigBuffer(const BigBuffer&) = delete;
    BigBuffer& operator=(const BigBuffer&) = delete;
    ~BigBuffer() { release(); }

    // Room for at least `bytes`, keeping the content; false when the system has no memory to give.
    bool reserve(std::size_t bytes);
    void release() noexcept;
    char* data() const noexcept { return data_; }
    std::size_t capacity() const noexcept { return capacity_; }

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    void swap(BigBuffer& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(capacity_, o.capacity_);
    }
};

// What reading one input found worth a warning.
struct InputNotes {
    std::size_t repaired = 0;         // invalid UTF-8 sequences replaced with U+FFFD
    bool byteOrderMarkSkipped = false;
};

// The decoded text of one input.
class InputText {
public:
    std::u16string_view view() const noexcept {
        return {reinterpret_cast<const char16_t*>(memory_.data()), size_};
    }
    // Lets the text go; the view is empty afterwards.
    void release() noexcept {
        memory_.release();
        size_ = 0;
    }

private:
    friend bool readInput(const std::string&, InputText&, InputNotes&, std::string&);
    BigBuffer memory_;
    std::size_t size_ = 0;
};

// Reads a file ("-" for standard input) and decodes it as UTF-8: a byte-order mark at the start is
// skipped, every bad sequence becomes U+FFFD, as the engine's fromUtf8 does, and `notes` tells both.
// False, with the reason in `error`, when the file cannot be read or is plainly UTF-16 or UTF-32
// (decoding those as UTF-8 would give a wrong value or a puzzling parse error).
bool readInput(const std::string& name, InputText& text, InputNotes& notes, std::string& error);

// The text without one final LF or CR LF: the line end a file conventionally ends with.
std::u16string_view withoutFinalLineEnd(std::u16string_view text);

// Gives the allocator's heap room for about `bytes` more in large pages (see BigBuffer), for the
// value tree a reading is about to build. Does nothing where that is not available.
void prepareHeap(std::size_t bytes);

}  // namespace lumatrove::cli
