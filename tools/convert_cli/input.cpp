#include "input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/core/text_helpers.h"

namespace lumatrove::cli {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

void adviseLargePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    ::madvise(start, bytes, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace

bool BigBuffer::reserve(std::size_t bytes) {
    if (bytes <= capacity_) return true;
    const std::size_t size = roundUp(bytes, kLargePage);
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    adviseLargePages(p, size);
    if (data_) {
        std::memcpy(p, data_, capacity_);
        ::munmap(data_, capacity_);
    }
    data_ = static_cast<char*>(p);
    capacity_ = size;
    return true;
}

void BigBuffer::release() noexcept {
    if (data_) ::munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
}

namespace {

// The whole file in `bytes`: one read when fstat knows its size.
bool readBytes(const std::string& name, BigBuffer& bytes, std::size_t& size, std::string& error) {
    const bool stdinput = name == "-";
    const int fd = stdinput ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    std::size_t expected = 0;
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            if (!stdinput) ::close(fd);
            error = std::strerror(EISDIR);
            return false;
        }
        if (S_ISREG(st.st_mode) && st.st_size > 0) expected = static_cast<std::size_t>(st.st_size);
    }
    size = 0;
    bool ok = bytes.reserve(expected ? expected : std::size_t(1) << 20);
    while (ok) {
        if (size == bytes.capacity() && !bytes.reserve(bytes.capacity() * 2)) ok = false;
        if (!ok) {
            error = std::strerror(ENOMEM);
            break;
        }
        const ssize_t k = ::read(fd, bytes.data() + size, bytes.capacity() - size);
        if (k < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            ok = false;
            break;
        }
        if (k == 0) break;
        size += static_cast<std::size_t>(k);
        // The common case: the whole file as fstat saw it, in one read.
        if (expected && size == expected) break;
    }
    if (!stdinput) ::close(fd);
    return ok;
}

// Eight bytes at a time while they are all ASCII.
std::size_t asciiRun(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (w & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < n && s[i] < 0x80) ++i;
    return i;
}

// "UTF-16" or "UTF-32" when the first bytes are a byte-order mark of those or the zero bytes an ASCII
// character has in them; nothing otherwise. No UTF-8 text this tool reads starts with a zero byte.
const char* otherEncoding(const unsigned char* s, std::size_t n) {
    if (n >= 4 && ((s[0] == 0 && s[1] == 0 && s[2] == 0xFE && s[3] == 0xFF) ||
                   (s[0] == 0xFF && s[1] == 0xFE && s[2] == 0 && s[3] == 0))) {
        return "UTF-32";
    }
    if (n >= 2 && ((s[0] == 0xFF && s[1] == 0xFE) || (s[0] == 0xFE && s[1] == 0xFF))) return "UTF-16";
    if (n >= 4 && ((s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] != 0) ||
                   (s[0] != 0 && s[1] == 0 && s[2] == 0 && s[3] == 0))) {
        return "UTF-32";
    }
    if (n >= 2 && (s[0] == 0) != (s[1] == 0)) return "UTF-16";
    return nullptr;
}

}  // namespace

std::u16string_view withoutFinalLineEnd(std::u16string_view text) {
    if (text.empty() || text.back() != u'\n') return text;
    text.remove_suffix(1);
    if (!text.empty() && text.back() == u'\r') text.remove_suffix(1);
    return text;
}

bool readInput(const std::string& name, InputText& text, InputNotes& notes, std::string& error) {
    BigBuffer bytes;
    std::size_t size = 0;
    notes = InputNotes{};
    std::size_t& repaired = notes.repaired;
    if (!readBytes(name, bytes, size, error)) return false;
    if (const char* encoding = otherEncoding(reinterpret_cast<const unsigned char*>(bytes.data()), size)) {
        error = std::string("the input looks like ") + encoding + ", not UTF-8; convert it first, e.g. with iconv -f " +
                encoding + " -t UTF-8";
        return false;
    }
    // UTF-8 never needs fewer bytes than UTF-16 code units.
    if (!text.memory_.reserve(size * 2 + 2)) {
        error = std::strerror(ENOMEM);
        return false;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    char16_t* out = reinterpret_cast<char16_t*>(text.memory_.data());
    std::size_t units = 0;
    std::size_t i = 0;
    if (size >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) {
        notes.byteOrderMarkSkipped = true;
        i = 3;
    }
    while (i < size) {
        // ASCII widens unit by unit; the rest goes, one stretch up to the next ASCII byte at a time,
        // to the engine's decoder. No sequence spans an ASCII byte, so the stretches decode exactly
        // as the whole text would.
        const std::size_t ascii = asciiRun(s + i, size - i);
        for (std::size_t k = 0; k < ascii; ++k) out[units + k] = s[i + k];
        units += ascii;
        i += ascii;
        if (i == size) break;
        std::size_t end = i;
        while (end < size && s[end] >= 0x80) ++end;
        const std::u16string part = fromUtf8(std::string_view(bytes.data() + i, end - i));
        std::memcpy(out + units, part.data(), part.size() * sizeof(char16_t));
        units += part.size();
        std::size_t replacements = 0;
        for (char16_t c : part) replacements += c == 0xFFFD;
        if (replacements) {
            std::size_t present = 0;  // U+FFFD written as such in the input
            for (std::size_t k = i; k + 2 < end; ++k) {
                if (s[k] == 0xEF && s[k + 1] == 0xBF && s[k + 2] == 0xBD) {
                    ++present;
                    k += 2;
                }
            }
            repaired += replacements - present;
        }
        i = end;
    }
    text.size_ = units;
    return true;
}

void prepareHeap(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // Keep every allocation up to the largest threshold glibc takes on the heap, and keep freed
    // memory there; then grow the heap once by `bytes` and advise large pages for that room.
    static bool tuned = false;
    if (!tuned) {
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
        tuned = true;
    }
    char* start = static_cast<char*>(::sbrk(0));
    std::vector<void*> blocks;
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t n = left < (std::size_t(16) << 20) ? left : (std::size_t(16) << 20);
        void* p = std::malloc(n);
        if (!p) break;
        blocks.push_back(p);
        left -= n;
    }
    for (void* p : blocks) std::free(p);
    char* end = static_cast<char*>(::sbrk(0));
    const auto first = roundUp(reinterpret_cast<std::uintptr_t>(start), kLargePage);
    const auto last = reinterpret_cast<std::uintptr_t>(end);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)bytes;
#endif
}

}  // namespace lumatrove::cli
