#include "model/elapsed_phrase.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvik {
namespace {

TEST(ElapsedPhrase, WordsTheSpanByItsLargestWholeUnit) {
    const struct {
        double seconds;
        const char* phrase;
    } cases[] = {
        {-30, "just now"},       {0, "just now"},          {89, "just now"},          {90, "1 minute ago"},
        {119, "1 minute ago"},   {120, "2 minutes ago"},   {150, "2 minutes ago"},    {3599, "59 minutes ago"},
        {3600, "1 hour ago"},    {7199, "1 hour ago"},     {7200, "2 hours ago"},     {86399, "23 hours ago"},
        {86400, "1 day ago"},    {172799, "1 day ago"},    {172800, "2 days ago"},    {864000 * 100, "1000 days ago"},
    };
    const Date now{1'700'000'000};
    for (const auto& c : cases) {
        EXPECT_EQ(ElapsedPhrase::describing(now.addingSeconds(-c.seconds), now), c.phrase) << c.seconds;
    }
}

TEST(ElapsedPhrase, NeverFailsOnExtremeSpans) {
    EXPECT_TRUE(ElapsedPhrase::describing(Date{0}, Date{1e300}).ends_with(" days ago"));
    EXPECT_EQ(ElapsedPhrase::describing(Date{0}, Date{std::nan("")}), "just now");
}

}  // namespace
}  // namespace tarvik
