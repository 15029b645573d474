#include "capture/accessibility_text_collector.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "capture/observation_text.hpp"

// Heap bytes in use and their peak, for the capture tests: work on outside text must stay within
// a small multiple of the text's size, whatever the text holds.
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

namespace tarvik {
namespace {

TEST(AccessibilityTextCollector, ATextThatFitsInCharactersButNotInBytesIsNotCut) {
    AccessibilityTextCollector collector(3);
    EXPECT_EQ(collector.append("\xC3\xA9\xC3\xA9\xC3\xA9"), (AccessibilityTextCollector::Range{0, 3}));
    EXPECT_FALSE(collector.didCut());
}

// A single element holding megabytes of text (a log view, a huge document): appending it costs
// about its size once, not one string per character.
TEST(AccessibilityTextCollector, AHugeElementCostsItsSizeOnce) {
    std::string line = "Ligne numéro ";
    std::optional<std::string> huge = std::string();
    for (int i = 0; huge->size() < 8'000'000; ++i) *huge += line + std::to_string(i) + "\n";
    *huge += "la dernière";

    AccessibilityTextCollector collector(50'000);
    const size_t before = liveHeapBytes;
    peakHeapBytes = before;
    const auto range = collector.append(huge);
    const size_t used = peakHeapBytes - before;

    ASSERT_TRUE(range);
    EXPECT_TRUE(collector.didCut());
    EXPECT_LE(range->length, 50'000);
    EXPECT_GT(range->length, 49'900);
    EXPECT_EQ(collector.text(), ObservationText::keepingNewest(*huge, 50'000));
    EXPECT_EQ(collector.text().substr(collector.text().size() - 12), "la dernière");
    EXPECT_LT(used, 3 * huge->size()) << used << " bytes for a text of " << huge->size();
}

}  // namespace
}  // namespace tarvik
