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
    friend bool readInput(const std::string&, InputText&, std::size_t&, std::string&);
    BigBuffer memory_;
    std::size_t size_ = 0;
};

// Reads a file ("-" for standard input) and decodes it as UTF-8: every bad sequence becomes U+FFFD,
// as the engine's fromUtf8 does, and `repaired` counts them. False, with the system's reason in
// `error`, when the file cannot be read.
bool readInput(const std::string& name, InputText& text, std::size_t& repaired, std::string& error);

// Gives the allocator's heap room for about `bytes` more in large pages (see BigBuffer), for the
// value tree a reading is about to build. Does nothing where that is not available.
void prepareHeap(std::size_t bytes);

}  // namespace lumatrove::cli
