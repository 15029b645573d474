#include "support/heap_peak.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> liveHeapBytes = 0;
std::atomic<size_t> peakHeapBytes = 0;
}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    const size_t live = liveHeapBytes += malloc_usable_size(block);
    size_t peak = peakHeapBytes.load();
    while (live > peak && !peakHeapBytes.compare_exchange_weak(peak, live)) {
    }
    return block;
}
void operator delete(void* block) noexcept {
    if (!block) return;
    liveHeapBytes -= malloc_usable_size(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace tarvik::testing {

HeapPeak::HeapPeak() : start_(liveHeapBytes) { peakHeapBytes = start_; }

size_t HeapPeak::bytes() const { return peakHeapBytes - start_; }

}  // namespace tarvik::testing
