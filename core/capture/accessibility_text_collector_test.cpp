#include "capture/accessibility_text_collector.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/observation_text.hpp"
#include "support/heap_peak.hpp"

namespace tarvik {
namespace {

TEST(AccessibilityTextCollector, ATextThatFitsInCharactersButNotInBytesIsNotCut) {
    AccessibilityTextCollector collector(3);
    EXPECT_EQ(collector.append("\xC3\xA9\xC3\xA9\xC3\xA9"), (AccessibilityTextCollector::Range{0, 3}));
    EXPECT_FALSE(collector.didCut());
}

// A text is known again by the whole of it trimmed, wherever that was kept: in the joined text
// where it went in whole, apart where only its newest line fitted.
TEST(AccessibilityTextCollector, ATextMetAgainIsKnownByItsWholeTrimmedText) {
    using Range = AccessibilityTextCollector::Range;
    struct Append {
        std::string text;
        std::optional<Range> range;
    };
    struct Case {
        std::string name;
        int64_t budget;
        std::vector<Append> appends;
        std::string joined;
    };
    const std::vector<Case> cases = {
        {"ASCII trimmed of blanks and line ends", 50,
         {{"  note\t", Range{0, 4}}, {"\r\nnote\r\n", std::nullopt}, {"note", std::nullopt}, {"note 2", Range{5, 6}},
          {" note 2", std::nullopt}},
         "note\nnote 2"},
        {"a CR LF pair inside is one character", 50, {{" a\r\nb ", Range{0, 3}}, {"a\r\nb", std::nullopt}}, "a\r\nb"},
        {"Unicode blanks trimmed", 50,
         {{"\xC2\xA0note\xE2\x80\x83", Range{0, 4}}, {"note", std::nullopt}, {"\xC2\xA0note", std::nullopt}}, "note"},
        {"ill-formed bytes repaired before they are compared", 50,
         {{"a\xFF", Range{0, 2}}, {"a\xEF\xBF\xBD", std::nullopt}}, "a\xEF\xBF\xBD"},
        {"an ASCII text cut to its newest line", 12,
         {{"x", Range{0, 1}}, {"aaaaaaaaaa\nb", Range{2, 1}}, {"aaaaaaaaaa\nb", std::nullopt}, {"b", Range{4, 1}}},
         "x\nb\nb"},
        {"a short Unicode text cut to its newest line", 8,
         {{"x", Range{0, 1}}, {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\nb", Range{2, 1}},
          {" \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\nb ", std::nullopt}, {"b", Range{4, 1}}},
         "x\nb\nb"},
    };
    for (const Case& c : cases) {
        AccessibilityTextCollector collector(c.budget);
        for (const Append& append : c.appends) {
            EXPECT_EQ(collector.append(append.text), append.range) << c.name << ": " << append.text;
        }
        EXPECT_EQ(collector.text(), c.joined) << c.name;
    }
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
