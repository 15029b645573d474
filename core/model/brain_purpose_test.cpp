#include "model/brain_purpose.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(BrainPurpose, MadeFromItsExactTextOnly) {
    const std::pair<const char*, std::optional<BrainPurpose>> cases[] = {
        {"threadDiscovery", BrainPurpose::threadDiscovery},
        {"rowReviewConfirm", BrainPurpose::rowReviewConfirm},
        {"ThreadDiscovery", std::nullopt},
        {"thread_discovery", std::nullopt},
        {"", std::nullopt},
        {"chat ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(enumFromRaw<BrainPurpose>(text), expected) << text;
    }
}

TEST(BrainPurpose, ListsElevenCasesInTableOrder) {
    const auto cases = allCases<BrainPurpose>();
    ASSERT_EQ(cases.size(), 11u);
    EXPECT_EQ(cases.front(), BrainPurpose::chat);
    EXPECT_EQ(cases.back(), BrainPurpose::rowReviewConfirm);
    for (const BrainPurpose purpose : cases) {
        EXPECT_EQ(enumFromRaw<BrainPurpose>(rawValue(purpose)), purpose);
    }
}

TEST(BrainPurpose, ReadsAsABareStringInJson) {
    const Json good = "mapFiling";
    EXPECT_EQ(JsonReader(good).read<BrainPurpose>(), BrainPurpose::mapFiling);
    const Json bad = "MapFiling";
    EXPECT_THROW(JsonReader(bad).read<BrainPurpose>(), DecodingError);
    const Json notText = 3;
    EXPECT_THROW(JsonReader(notText).read<BrainPurpose>(), DecodingError);
}

}  // namespace
}  // namespace tarvik
