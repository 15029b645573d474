#include "model/row_review_state.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

TEST(RowReviewState, ReadsMissingKeysAsAFreshRound) {
    const auto decoded = decodeReporting<RowReviewState>("{}");
    ASSERT_TRUE(decoded.value);
    EXPECT_EQ(*decoded.value, RowReviewState{});
}

TEST(RowReviewState, WritesTheStartOnlyWhenSet) {
    RowReviewState state;
    EXPECT_EQ(testing::encoded(state), parseJson(R"({"queue":[]})"));
    state.lastStartedAt = Date{1'700'000'000};
    state.queue = {Uuid::random(), Uuid::random()};
    EXPECT_EQ(testing::roundTripped(state), state);
}

TEST(RowReviewState, WrongShapesFailTheRecord) {
    for (const char* text : {R"("soon")", R"({"queue":"x"})", R"({"queue":["not-a-uuid"]})",
                             R"({"lastStartedAt":12})"}) {
        EXPECT_FALSE(decodeReporting<RowReviewState>(text).value) << text;
    }
}

}  // namespace
}  // namespace tarvik
