// Huge pages for the C heap while a vector picture is drawn.
#pragma once

#include <cstdint>

namespace lumatrove::cli {

// cairo's PDF surface keeps a copy of every drawing call until the page is finished: for a large graph
// hundreds of megabytes, taken from the C heap block by block and each written once, which on 4 KiB
// pages costs a page fault per 4 KiB. While one of these lives, the heap grows in large steps and
// advise() asks for huge pages over each new step before most of it is touched, so the faults come
// once per 2 MiB where the system offers huge pages on request. Elsewhere it does nothing.
class HugePageHeap {
public:
    HugePageHeap() noexcept;
    ~HugePageHeap();
    HugePageHeap(const HugePageHeap&) = delete;
    HugePageHeap& operator=(const HugePageHeap&) = delete;

    // Cheap when the heap has not grown since the last call; call it between drawing calls.
    void advise() noexcept;

private:
    std::uintptr_t advisedEnd_ = 0;
};

}  // namespace lumatrove::cli
