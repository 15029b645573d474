#include "model/reconciliation_audit.hpp"

#include <gtest/gtest.h>

#include "foundation/text.hpp"
#include "support/json_decoding.hpp"

namespace tarvik {
namespace {

using testing::decodeReporting;

std::vector<std::string> numbered(std::string_view prefix, size_t count) {
    std::vector<std::string> result;
    for (size_t i = 0; i < count; ++i) result.push_back(std::string(prefix) + std::to_string(i));
    return result;
}

ReconciliationDrop drop(const std::string& id, std::optional<std::string_view> title = std::nullopt) {
    return ReconciliationDrop(ReconciliationDrop::Kind::change, id, "unknown_evidence_id", title);
}

TEST(ReconciliationDrop, MakingCutsByCharacter) {
    const ReconciliationDrop made =
        ReconciliationDrop(ReconciliationDrop::Kind::detection, std::string(70, 'i'), "r", std::string(150, 't'));
    EXPECT_EQ(made.kind, "detection");
    EXPECT_EQ(made.id.size(), 64u);
    EXPECT_EQ(made.title->size(), 100u);
    EXPECT_NE(drop("a"), drop("a", ""));
}

TEST(ReconciliationDrop, DistinctKeepsFirstOccurrences) {
    const std::vector<ReconciliationDrop> drops = {drop("A"), drop("B"), drop("A"), drop("C"), drop("B"),
                                                   drop("C", "title")};
    EXPECT_EQ(ReconciliationDrop::distinct(drops),
              (std::vector<ReconciliationDrop>{drop("A"), drop("B"), drop("C"), drop("C", "title")}));
}

TEST(ReconciliationReceiptAudit, NormalizingAppliesEveryBound) {
    ReconciliationReceiptAuditFields audit;
    audit.inputEvidenceIDs = numbered("o", 70);
    audit.inputEvidenceIDs[1] = audit.inputEvidenceIDs[0];
    audit.appliedMutationIDs = numbered("m", 40);
    for (size_t i = 0; i < 40; ++i) {
        audit.decisions.push_back({.reviewedID = "row" + std::to_string(i),
                                   .sourceEvidenceIDs = {},
                                   .disposition = ReconciliationDisposition::seen,
                                   .rationale = "r"});
    }
    std::string family;
    for (int i = 0; i < 300; ++i) family += "👨‍👩‍👧";
    audit.decisions[0] = {.reviewedID = std::string(80, 'x'),
                          .sourceEvidenceIDs = numbered(std::string(200, 's'), 13),
                          .disposition = ReconciliationDisposition::completed,
                          .rationale = family};
    audit.validationRejectionCodes = {ReconciliationValidationCode::unknownEvidenceID,
                                      ReconciliationValidationCode::missingDisposition,
                                      ReconciliationValidationCode::unknownEvidenceID,
                                      ReconciliationValidationCode::conflictingMutation};
    for (const std::string& id : numbered("d", 70)) audit.droppedItems.push_back(drop(id));
    for (size_t i = 0; i < 10; ++i) audit.droppedItems.push_back(drop("d" + std::to_string(i)));

    const ReconciliationReceiptAudit bounded(audit);
    EXPECT_EQ(bounded.inputEvidenceIDs.size(), 64u);
    EXPECT_EQ(bounded.inputEvidenceIDs[1], "o0");  // repeats are kept
    EXPECT_EQ(bounded.appliedMutationIDs.size(), 32u);
    ASSERT_EQ(bounded.decisions.size(), 32u);
    const DecisionAudit& first = bounded.decisions[0];
    EXPECT_EQ(first.reviewedID.size(), 64u);
    ASSERT_EQ(first.sourceEvidenceIDs.size(), 12u);
    EXPECT_EQ(first.sourceEvidenceIDs[0].size(), 128u);
    EXPECT_EQ(text::graphemeCount(first.rationale), 240u);
    EXPECT_EQ(first.disposition, ReconciliationDisposition::completed);
    EXPECT_EQ(bounded.validationRejectionCodes,
              (std::vector<ReconciliationValidationCode>{ReconciliationValidationCode::conflictingMutation,
                                                         ReconciliationValidationCode::missingDisposition,
                                                         ReconciliationValidationCode::unknownEvidenceID}));
    // Repeats go before the cap: 70 distinct drops, the first 64 kept.
    ASSERT_EQ(bounded.droppedItems.size(), 64u);
    EXPECT_EQ(bounded.droppedItems.back().id, "d63");
    EXPECT_EQ(ReconciliationReceiptAudit(static_cast<const ReconciliationReceiptAuditFields&>(bounded)), bounded);
}

TEST(ReconciliationReceiptAudit, ReadsWithoutTrimming) {
    Json json = {{"modelVersion", "gpt-6-luna"},
                 {"promptVersion", "p"},
                 {"schemaVersion", "s"},
                 {"inputEvidenceIDs", numbered("o", 100)},
                 {"decisions", Json::array()},
                 {"validationRejectionCodes", {"no_move_owed"}},
                 {"appliedMutationIDs", Json::array()},
                 {"persistenceOutcome", "state_saved"}};
    const auto read = decodeReporting<ReconciliationReceiptAudit>(json.dump());
    ASSERT_TRUE(read.value);
    EXPECT_EQ(read.value->inputEvidenceIDs.size(), 100u);
    EXPECT_TRUE(read.value->droppedItems.empty());
    EXPECT_TRUE(testing::encoded(*read.value).contains("droppedItems"));
    EXPECT_EQ(testing::roundTripped(*read.value), *read.value);

    Json unknownCode = json;
    unknownCode["validationRejectionCodes"] = {"too_long"};
    EXPECT_FALSE(decodeReporting<ReconciliationReceiptAudit>(unknownCode.dump()).value);
    Json noDecisions = json;
    noDecisions.erase("decisions");
    EXPECT_FALSE(decodeReporting<ReconciliationReceiptAudit>(noDecisions.dump()).value);
}

TEST(ReconciliationAttemptAudit, DifferentIdsAreDifferentAttempts) {
    const ReconciliationAttemptAudit a{.id = Uuid::random(), .occurredAt = Date{1'700'000'000}, .details = {}};
    ReconciliationAttemptAudit b = a;
    b.id = Uuid::random();
    EXPECT_NE(a, b);
    EXPECT_EQ(testing::roundTripped(a), a);
}

}  // namespace
}  // namespace tarvik
