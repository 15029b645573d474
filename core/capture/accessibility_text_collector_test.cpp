#include "capture/accessibility_text_collector.hpp"

#include <gtest/gtest.h>

#include "capture/observation_text.hpp"
#include "support/heap_peak.hpp"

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
    const testing::HeapPeak heap;
    const auto range = collector.append(huge);
    const size_t used = heap.bytes();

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
