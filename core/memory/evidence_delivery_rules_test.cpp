#include "memory/evidence_delivery_rules.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "memory/memory_store.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using Unit = EvidenceDeliveryUnit;

Observation capture(const std::string& id, double time) {
    return testing::sampleObservation(id, time, "Editor", "Notes", "text of " + id);
}

// x pending and the screen of e; y only the screen of f.
EvidenceDeliveryBatch sampleBatch() {
    return EvidenceDeliveryBatch{
        .observations = {capture("x", 10), capture("y", 12)},
        .actions = {ActivityEvent{.id = "e", .timestamp = Date{20}}, ActivityEvent{.id = "f", .timestamp = Date{25}}},
        .pendingObservationIDs = {"x"},
        .reusedObservationIDs = {"y"},
        .actionSnapshotIDs = {{"e", "x"}, {"f", "y"}},
        .units = {Unit::observation("x", Date{10}, false), Unit::action("e", Date{20}), Unit::action("f", Date{25})},
    };
}

EvidenceDeliveryState liveState(uint64_t revision) {
    return {.resetToken = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", .liveSince = Date{100}, .stateRevision = revision};
}

TEST(EvidenceDeliveryRules, TheFirstSaveMintsAGeneration) {
    const std::string token = EvidenceDelivery::mintedToken();
    EXPECT_EQ(token.size(), 36u);
    EXPECT_EQ(Uuid::parse(token)->text(), token);
    const EvidenceDeliveryState minted = EvidenceDelivery::mintingGeneration({}, token, Date{500});
    EXPECT_EQ(minted.resetToken, token);
    EXPECT_EQ(minted.liveSince, Date{500});
    EXPECT_EQ(minted.stateRevision, 1u);

    const EvidenceDeliveryState undone = EvidenceDelivery::undoingMint(minted);
    EXPECT_TRUE(undone.resetToken.empty());
    EXPECT_FALSE(undone.liveSince);
    EXPECT_EQ(undone.stateRevision, 1u);
}

TEST(EvidenceDeliveryRules, AnyRaisedRevisionOrNewTokenStalesAnAnswer) {
    const EvidenceDeliveryState state = liveState(7);
    const EvidenceRequestBoundary taken = state.boundary();
    const Uuid id = Uuid::random();
    EXPECT_TRUE(EvidenceDelivery::applyingAnswer(state, taken, sampleBatch(), false, id, Date{1}, std::nullopt));

    const std::vector<EvidenceDeliveryState> later{
        EvidenceDelivery::raisingRevision(state),
        EvidenceDelivery::clearingHistory(state),
        EvidenceDelivery::startingReset(state, EvidenceDelivery::mintedToken(), Date{200}),
    };
    for (const EvidenceDeliveryState& changed : later) {
        EXPECT_FALSE(EvidenceDelivery::isApplicable(changed, taken));
        EXPECT_FALSE(EvidenceDelivery::applyingAnswer(changed, taken, sampleBatch(), false, id, Date{1}, std::nullopt));
    }
    EvidenceDeliveryState lowerCase = state;
    lowerCase.resetToken = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    EXPECT_FALSE(EvidenceDelivery::isApplicable(lowerCase, taken));
}

TEST(EvidenceDeliveryRules, AnAnswerWithoutDeferralAcknowledgesThePendingEvidence) {
    EvidenceDeliveryState state = liveState(7);
    state.reconciliationPendingObservationIDs = {"stale"};
    const Uuid id = Uuid::random();
    const ReconciliationReceiptAudit audit({.persistenceOutcome = "state_saved"});
    const auto applied =
        EvidenceDelivery::applyingAnswer(state, state.boundary(), sampleBatch(), false, id, Date{900}, audit);
    ASSERT_TRUE(applied);
    const EvidenceApplicationReceipt expected{.id = id,
                                              .boundary = state.boundary(),
                                              .observationIDs = {"x"},
                                              .actionEventIDs = {"e", "f"},
                                              .appliedAt = Date{900},
                                              .reconciliationAudit = audit};
    EXPECT_EQ(applied->receipt, expected);
    EvidenceDeliveryState next = liveState(8);
    next.lastAppliedReceipt = expected;
    EXPECT_EQ(applied->state, next);
}

TEST(EvidenceDeliveryRules, ADeferredAnswerHoldsItsBatchUntilTheSameBatchReturns) {
    const EvidenceDeliveryState state = liveState(3);
    const auto deferred =
        EvidenceDelivery::applyingAnswer(state, state.boundary(), sampleBatch(), true, Uuid::random(), Date{1}, {});
    ASSERT_TRUE(deferred);
    EXPECT_TRUE(deferred->receipt.observationIDs.empty());
    EXPECT_TRUE(deferred->receipt.actionEventIDs.empty());
    const EvidenceDeliveryState& held = deferred->state;
    EXPECT_EQ(held.reconciliationObservationIDs, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(held.reconciliationActionEventIDs, (std::vector<std::string>{"e", "f"}));
    EXPECT_EQ(held.reconciliationPendingObservationIDs, std::vector<std::string>{"x"});
    EXPECT_EQ(held.reconciliationReusedObservationIDs, std::vector<std::string>{"y"});
    EXPECT_EQ(held.reconciliationActionSnapshotIDs, sampleBatch().actionSnapshotIDs);

    // Another batch may not be applied while this one is held; an account batch may.
    EvidenceDeliveryBatch other = sampleBatch().restrictedTo({"x"}, {"e"});
    EXPECT_FALSE(EvidenceDelivery::matchesDeferredBatch(held, other));
    EXPECT_FALSE(EvidenceDelivery::applyingAnswer(held, held.boundary(), other, true, Uuid::random(), Date{2}, {}));
    const EvidenceDeliveryBatch accounts{.accounts = {Account{.id = "a"}}};
    EXPECT_TRUE(EvidenceDelivery::matchesDeferredBatch(held, accounts));

    // The same evidence in another order matches; deferring again keeps what is held.
    EvidenceDeliveryBatch reordered = sampleBatch();
    std::reverse(reordered.observations.begin(), reordered.observations.end());
    std::reverse(reordered.actions.begin(), reordered.actions.end());
    const auto again =
        EvidenceDelivery::applyingAnswer(held, held.boundary(), reordered, true, Uuid::random(), Date{3}, {});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->state.reconciliationObservationIDs, held.reconciliationObservationIDs);

    const auto settled =
        EvidenceDelivery::applyingAnswer(held, held.boundary(), reordered, false, Uuid::random(), Date{4}, {});
    ASSERT_TRUE(settled);
    EXPECT_TRUE(settled->state.reconciliationObservationIDs.empty());
    EXPECT_TRUE(settled->state.reconciliationActionSnapshotIDs.empty());
    EXPECT_EQ(settled->receipt.observationIDs, std::vector<std::string>{"x"});
}

TEST(EvidenceDeliveryRules, ClearingHistoryDropsTheDeferredBatch) {
    const EvidenceDeliveryState held =
        EvidenceDelivery::applyingAnswer(liveState(3), liveState(3).boundary(), sampleBatch(), true, Uuid::random(),
                                         Date{1}, {})
            ->state;
    const EvidenceDeliveryState cleared = EvidenceDelivery::clearingHistory(held);
    EXPECT_EQ(cleared.stateRevision, held.stateRevision + 1);
    EXPECT_TRUE(cleared.reconciliationObservationIDs.empty());
    EXPECT_TRUE(cleared.reconciliationReusedObservationIDs.empty());
    EXPECT_EQ(cleared.lastAppliedReceipt, held.lastAppliedReceipt);
}

TEST(EvidenceDeliveryRules, HandedOutValuesWaitForTheStoreAndTheToken) {
    const EvidenceDeliveryState state = liveState(4);
    EXPECT_FALSE(EvidenceDelivery::generationToken(state, false));
    EXPECT_FALSE(EvidenceDelivery::requestBoundary(state, false));
    EXPECT_FALSE(EvidenceDelivery::captureGeneration(state, false));
    EXPECT_EQ(EvidenceDelivery::generationToken(state, true), state.resetToken);
    EXPECT_EQ(EvidenceDelivery::requestBoundary(state, true), state.boundary());
    EXPECT_EQ(EvidenceDelivery::captureGeneration(state, true), (EvidenceCaptureGeneration{state.resetToken, Date{100}}));

    EvidenceDeliveryState withoutTime = state;
    withoutTime.liveSince.reset();
    EXPECT_TRUE(EvidenceDelivery::generationToken(withoutTime, true));
    EXPECT_FALSE(EvidenceDelivery::captureGeneration(withoutTime, true));
    EXPECT_FALSE(EvidenceDelivery::generationToken(EvidenceDeliveryState{}, true));
}

TEST(EvidenceDeliveryRules, AWindowReceiptNamesItsEvidenceUnderTheCurrentBoundary) {
    const Uuid id = Uuid::random();
    const EvidenceApplicationReceipt receipt =
        EvidenceDelivery::windowReceipt(liveState(9), {"o1"}, {"e1"}, id, Date{600});
    EXPECT_EQ(receipt, (EvidenceApplicationReceipt{.id = id,
                                                   .boundary = liveState(9).boundary(),
                                                   .observationIDs = {"o1"},
                                                   .actionEventIDs = {"e1"},
                                                   .appliedAt = Date{600}}));
}

TEST(EvidenceDeliveryRules, AnAppliedReceiptIsAcknowledgedOnceWhateverTheRepeats) {
    testing::TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
    const EvidenceDeliveryState state =
        EvidenceDelivery::mintingGeneration({}, EvidenceDelivery::mintedToken(), Date{50});
    const std::string token = *EvidenceDelivery::generationToken(state, true);
    store.activateEvidenceDeliveryGeneration(token);
    store.storeObservations({capture("o1", 100)}, token);
    store.storeActivityEvents({ActivityEvent{.id = "e1", .timestamp = Date{110}, .kind = ActivityEventKind::keyboardSubmit}},
                              token);

    const EvidenceRequestBoundary taken = *EvidenceDelivery::requestBoundary(state, true);
    const EvidenceDeliveryBatch batch = store.pendingEvidenceDelivery(token, false, Date{1e9}, 20, 40);
    ASSERT_TRUE(store.validateEvidenceDelivery(batch, token));
    const auto applied = EvidenceDelivery::applyingAnswer(
        state, taken, batch, false, Uuid::random(), Date{200},
        ReconciliationReceiptAudit({.inputEvidenceIDs = {"o1", "e1"}, .persistenceOutcome = "state_saved"}));
    ASSERT_TRUE(applied);

    for (int launch = 0; launch < 3; ++launch) store.acknowledgeEvidenceDelivery(*applied->state.lastAppliedReceipt);
    EXPECT_EQ(store.evidenceDeliveryAudit(),
              (EvidenceDeliveryAudit{.analyzedObservationCount = 1, .analyzedActionCount = 1}));
    EXPECT_EQ(store.reconciliationAttempts(10).size(), 1u);
    EXPECT_TRUE(store.pendingEvidenceDelivery(token, true, Date{1e9}, 20, 40).isEmpty());
}

}  // namespace
}  // namespace tarvik
