#include "render_heap.h"

#include "engine/core/huge_pages.h"

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
#include <malloc.h>
#include <unistd.h>
#define LUMATROVE_BRK_HEAP 1
#endif

namespace lumatrove::cli {

#ifdef LUMATROVE_BRK_HEAP

namespace {
// How far the heap grows past each request: large enough that a step is mostly untouched when it is
// advised, small against the pictures that need it. glibc's own default is 128 KiB.
constexpr int kGrowthStep = 64 << 20;
constexpr int kDefaultGrowthStep = 128 << 10;

std::uintptr_t heapTop() noexcept { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }
}  // namespace

HugePageHeap::HugePageHeap() noexcept : advisedEnd_(heapTop()) { mallopt(M_TOP_PAD, kGrowthStep); }

HugePageHeap::~HugePageHeap() { mallopt(M_TOP_PAD, kDefaultGrowthStep); }

void HugePageHeap::advise() noexcept {
    // Up to the last huge page boundary below the top, so that the next call starts where this one ended.
    const std::uintptr_t end = heapTop() & ~std::uintptr_t(kHugePage - 1);
    if (end < advisedEnd_ + kHugePage) return;
    adviseHugePages(reinterpret_cast<void*>(advisedEnd_), end - advisedEnd_);
    advisedEnd_ = end;
}

#else

HugePageHeap::HugePageHeap() noexcept = default;
HugePageHeap::~HugePageHeap() = default;
void HugePageHeap::advise() noexcept {}

#endif

}  // namespace lumatrove::cli
