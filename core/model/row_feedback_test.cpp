#include "model/row_feedback.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

TEST(SuppressedRowSignature, NormalisesKindAndTitle) {
    const auto signature = SuppressedRowSignature::make("  Follow-Up ", "Reply to\tthe\n\nReview ");
    EXPECT_EQ(signature.kind, "follow-up");
    EXPECT_EQ(signature.title, "reply to the review");
    EXPECT_EQ(SuppressedRowSignature::make("\u00a0", " \n").kind, "");
    EXPECT_EQ(SuppressedRowSignature::make("\u00a0", " \n").title, "");
    EXPECT_EQ(SuppressedRowSignature::make("\u039f\u0394\u039f\u03a3", "x").kind, "\u03bf\u03b4\u03bf\u03c2");
}

TEST(SuppressedRowSignature, EqualityAndHashFollowCanonicalEquivalence) {
    const struct {
        SuppressedRowSignature a;
        SuppressedRowSignature b;
        bool equal;
    } cases[] = {
        {SuppressedRowSignature::make("Reply", "Answer  Ana"), SuppressedRowSignature::make("reply", "answer ana"), true},
        {SuppressedRowSignature::make("reply", "Answer Ana."), SuppressedRowSignature::make("reply", "Answer Ana"), false},
        {SuppressedRowSignature::make("reply", "caf\u00e9"), SuppressedRowSignature::make("reply", "cafe\u0301"), true},
        {SuppressedRowSignature::make(" ", "\t"), SuppressedRowSignature::make("", ""), true},
        {SuppressedRowSignature{"Reply", "x"}, SuppressedRowSignature::make("reply", "x"), false},
    };
    const std::hash<SuppressedRowSignature> hash;
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.title << " / " << c.b.title;
        if (c.equal) {
            EXPECT_EQ(hash(c.a), hash(c.b));
        }
    }
    const std::unordered_set<SuppressedRowSignature> set = {SuppressedRowSignature{"r", "caf\u00e9"},
                                                            SuppressedRowSignature{"r", "cafe\u0301"}};
    EXPECT_EQ(set.size(), 1u);
}

TEST(SuppressedRowSignature, ReadsAsStored) {
    const auto read = decodeReporting<SuppressedRowSignature>(R"({"kind":"Reply","title":"x"})");
    ASSERT_TRUE(read.value);
    EXPECT_EQ(read.value->kind, "Reply");
    EXPECT_FALSE(decodeReporting<SuppressedRowSignature>(R"({"kind":"reply"})").value);
    EXPECT_EQ(testing::roundTripped(*read.value), *read.value);
    PendingThread row({.kind = " Reply", .title = "Answer  Ana"});
    EXPECT_EQ(SuppressedRowSignature::of(row), SuppressedRowSignature::make("reply", "answer ana"));
}

TEST(RowFeedback, ReadsAndWritesItsOptionalFields) {
    const auto bare = decodeReporting<RowFeedback>(
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","outcome":"dismissed","createdAt":"2025-03-04T08:00:00Z"})");
    ASSERT_TRUE(bare.value);
    EXPECT_FALSE(bare.value->threadID || bare.value->note);
    EXPECT_EQ(testing::encoded(*bare.value).size(), 3u);
    RowFeedback full = *bare.value;
    full.threadID = Uuid::random();
    full.note = "Postponed by the person";
    EXPECT_EQ(testing::roundTripped(full), full);
    for (const char* json : {
             R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","outcome":"ignored","createdAt":"2025-03-04T08:00:00Z"})",
             R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","outcome":"done","createdAt":"2025-03-04T08:00:00Z","note":1})",
         }) {
        EXPECT_FALSE(decodeReporting<RowFeedback>(json).value) << json;
    }
}

}  // namespace
}  // namespace tarvik
