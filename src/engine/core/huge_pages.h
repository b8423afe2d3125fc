#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

namespace lumatrove {

// The huge page size the system backs a request with, where it offers them.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Asks for huge pages over the part of a fresh buffer that huge pages can cover, when the buffer
// holds at least `minBytes`: a buffer of tens of megabytes otherwise pays a page fault for every
// 4 KB it fills. Elsewhere (WebAssembly, other systems) it does nothing.
inline void adviseHugePages(void* buffer, std::size_t bytes, std::size_t minBytes = kHugePage) noexcept {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
    if (bytes < minBytes || bytes < kHugePage) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)bytes;
    (void)minBytes;
#endif
}

}  // namespace lumatrove
