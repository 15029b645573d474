#include "model/evidence_delivery_state.hpp"

#include <gtest/gtest.h>

#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

TEST(EvidenceDeliveryState, TokenAndRevisionAloneReadAsTheRestEmpty) {
    const auto read = decodeReporting<EvidenceDeliveryState>(R"({"resetToken":"","stateRevision":0})");
    ASSERT_TRUE(read.value);
    EXPECT_EQ(*read.value, EvidenceDeliveryState{});
    const Json written = testing::encoded(*read.value);
    EXPECT_EQ(written.size(), 7u);
    EXPECT_FALSE(written.contains("liveSince"));
    EXPECT_FALSE(written.contains("lastAppliedReceipt"));
    EXPECT_TRUE(written.at("reconciliationActionSnapshotIDs").is_object());
}

TEST(EvidenceDeliveryState, WrongShapesFail) {
    const char* cases[] = {
        R"("token")",
        R"({"stateRevision":1})",
        R"({"resetToken":"A"})",
        R"({"resetToken":"A","stateRevision":-1})",
        R"({"resetToken":"A","stateRevision":1,"reconciliationObservationIDs":"o1"})",
        R"({"resetToken":"A","stateRevision":1,"lastAppliedReceipt":{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}})",
    };
    for (const char* text : cases) EXPECT_FALSE(decodeReporting<EvidenceDeliveryState>(text).value) << text;
}

TEST(EvidenceDeliveryState, RoundTripsAFullState) {
    const EvidenceApplicationReceipt receipt{.id = Uuid::random(),
                                             .boundary = {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", 7},
                                             .observationIDs = {"o1", "o2"},
                                             .actionEventIDs = {"e1"},
                                             .appliedAt = Date{1'700'000'000}};
    EXPECT_EQ(testing::encoded(receipt).size(), 5u);
    EvidenceDeliveryState state{.resetToken = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                                .liveSince = Date{1'690'000'000},
                                .stateRevision = 18'000'000'000'000'000'000u,
                                .lastAppliedReceipt = receipt,
                                .reconciliationObservationIDs = {"o3"},
                                .reconciliationActionEventIDs = {"e2"},
                                .reconciliationPendingObservationIDs = {"o3"},
                                .reconciliationReusedObservationIDs = {"o4"},
                                .reconciliationActionSnapshotIDs = {{"e2", "o4"}}};
    EXPECT_EQ(testing::roundTripped(state), state);
    state.lastAppliedReceipt->reconciliationAudit = ReconciliationReceiptAudit({.persistenceOutcome = "state_saved"});
    EXPECT_EQ(testing::roundTripped(state), state);
}

TEST(EvidenceRequestBoundary, ComparesTokenTextExactly) {
    const EvidenceRequestBoundary boundary{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", 7};
    EXPECT_NE(boundary, (EvidenceRequestBoundary{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", 8}));
    EXPECT_NE(boundary, (EvidenceRequestBoundary{"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", 7}));
    EXPECT_NE((EvidenceCaptureGeneration{"T", Date{1}}), (EvidenceCaptureGeneration{"T", Date{2}}));
}

}  // namespace
}  // namespace tarvik
