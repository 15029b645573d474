#include "model/observation_provenance.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Ids = std::vector<std::string>;

Ids numbered(const std::string& prefix, int from, int to) {
    Ids ids;
    for (int i = from; i <= to; ++i) ids.push_back(prefix + std::to_string(i));
    return ids;
}

TEST(ObservationProvenance, BoundedDropsEmptyAndRepeatedIdsAndKeepsTheLastTwelve) {
    EXPECT_EQ(ObservationProvenance::bounded({"a", "", "a", "b"}), (Ids{"a", "b"}));
    EXPECT_EQ(ObservationProvenance::bounded(numbered("id", 1, 15)), numbered("id", 4, 15));
    EXPECT_EQ(ObservationProvenance::bounded({"A", "a"}), (Ids{"A", "a"}));
    EXPECT_EQ(ObservationProvenance::bounded({}), Ids{});
}

TEST(ObservationProvenance, CanonicallyEquivalentIdsAreOneId) {
    const std::string composed = "caf\u00e9";
    const std::string decomposed = "cafe\u0301";
    EXPECT_EQ(ObservationProvenance::bounded({composed, decomposed, "b"}), (Ids{composed, "b"}));
    EXPECT_EQ(ObservationProvenance::accumulating({decomposed}, {composed, "b"}), (Ids{"b", decomposed}));
}

TEST(ObservationProvenance, AccumulatingMovesRecitedIdsToTheEnd) {
    const struct {
        Ids newIDs;
        Ids held;
        Ids expected;
    } cases[] = {
        {{"b", "c"}, {"a", "b"}, {"a", "b", "c"}},
        {{"a"}, {"a", "b"}, {"b", "a"}},
        {{"", "x", "x"}, {"a"}, {"a", "x"}},
        // The held list is not cleaned beyond removing re-cited ids.
        {{"x"}, {"", "a", "a"}, {"", "a", "a", "x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ObservationProvenance::accumulating(c.newIDs, c.held), c.expected);
    }
    Ids expected = numbered("held", 4, 10);
    for (const auto& id : numbered("new", 1, 5)) expected.push_back(id);
    EXPECT_EQ(ObservationProvenance::accumulating(numbered("new", 1, 5), numbered("held", 1, 10)), expected);
}

}  // namespace
}  // namespace tarvik
