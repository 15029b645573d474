#include "model/belief_strength.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

MemoryEvidence item(MemoryClaimBasis basis, RecallSourceKind source, double at) {
    return MemoryEvidence({.basis = basis, .source = source, .sourceID = "id", .sourceTimestamp = Date{at}});
}

TEST(BeliefStrengthTest, CountsTheUsersOwnChatStatementsAndSpansEveryItem) {
    EXPECT_EQ(BeliefStrength::of(std::vector<MemoryEvidence>{}), BeliefStrength{});
    const BeliefStrength strength = BeliefStrength::of(std::vector<MemoryEvidence>{
        item(MemoryClaimBasis::userStatement, RecallSourceKind::message, 50),
        item(MemoryClaimBasis::userStatement, RecallSourceKind::account, 10),
        item(MemoryClaimBasis::inference, RecallSourceKind::message, 90),
    });
    EXPECT_EQ(strength.userStatementCount, 1);
    EXPECT_EQ(strength.firstEvidenceAt, Date{10});
    EXPECT_EQ(strength.lastEvidenceAt, Date{90});
}

TEST(BeliefStrengthTest, UnbackedConfidenceStaysTentative) {
    BeliefStrength unbacked;
    EXPECT_EQ(unbacked.bounded(0.9), 0.5);
    EXPECT_EQ(unbacked.bounded(0.5), 0.5);
    EXPECT_EQ(unbacked.bounded(0.3), 0.3);
    BeliefStrength backed;
    backed.userStatementCount = 1;
    EXPECT_TRUE(backed.supportsDurableConfidence());
    EXPECT_EQ(backed.bounded(0.9), 0.9);
}

}  // namespace
}  // namespace tarvik
