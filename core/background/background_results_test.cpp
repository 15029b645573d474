#include "background/background_results.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "support/row_review_samples.hpp"
#include "support/state_samples.hpp"

namespace tarvik {
namespace {

using testing::sampleRow;
using testing::sampleState;

const Date now{1'700'000'000};

class FakeResultsHost final : public BackgroundResultsHost {
public:
    TarvikState current;
    bool storeReady = true;
    int saveFailures = 0;
    int persisted = 0;
    int directSaves = 0;
    std::vector<bool> noted;
    std::vector<ReconciliationAttemptAudit> attempts;
    std::vector<std::vector<MemoryRecord>> memoryWrites;
    std::vector<AppliedChange> invalidated;

    const TarvikState& state() const override { return current; }
    void setState(TarvikState state) override { current = std::move(state); }
    bool persist() override {
        ++persisted;
        return true;
    }
    void saveLocalStateWithRetry(const TarvikState&) override {
        ++directSaves;
        if (saveFailures > 0) {
            --saveFailures;
            throw std::runtime_error("disk full");
        }
    }
    void noteLocalStateSave(bool succeeded) override { noted.push_back(succeeded); }
    bool evidenceDeliveryStoreReady() const override { return storeReady; }
    Date stateMaintenanceNow() const override { return now; }
    void enqueueReconciliationAttempt(ReconciliationAttemptAudit attempt) override { attempts.push_back(std::move(attempt)); }
    void enqueueReplaceMemories(std::vector<MemoryRecord> memories) override { memoryWrites.push_back(std::move(memories)); }
    void invalidateUndoForAppliedChanges(const std::vector<AppliedChange>& changes) override {
        invalidated.insert(invalidated.end(), changes.begin(), changes.end());
    }
};

class TaskPassAnswer : public ::testing::Test {
protected:
    void SetUp() override {
        host.current = sampleState({row});
        host.current.evidenceDelivery.resetToken = "gen-1";
        host.current.evidenceDelivery.stateRevision = 7;
        Account account;
        account.id = "acc-1";
        account.tier = AccountTier::window;
        account.windowStart = now.addingSeconds(-600);
        account.windowEnd = now;
        batch.accounts = {account};
    }

    DurableBackgroundResponse answer(BrainResponse response) const {
        return DurableBackgroundResponse{.response = std::move(response),
                                         .boundary = {"gen-1", 7},
                                         .batch = batch,
                                         .source = "screen-observation",
                                         .now = now,
                                         .rowTimesFromCitedAccounts = true,
                                         .memoryEvidenceRecurrences = {},
                                         .destinationCandidates = {},
                                         .destinationRevisionBaselines = {},
                                         .modelVersion = "fake:threadDiscovery",
                                         .reconciliationCandidateIDs = {row.id},
                                         .deferEvidenceAcknowledgement = false,
                                         .reconciliationPromptVersion = "reconcile-first-v13",
                                         .reconciliationSchemaVersion = "brain-response-v7"};
    }

    PendingThread row = sampleRow("Reply to Ana");
    EvidenceDeliveryBatch batch;
    FakeResultsHost host;
};

TEST_F(TaskPassAnswer, AMovedBoundaryChangesNothing) {
    const TarvikState before = host.current;
    for (const EvidenceRequestBoundary& boundary : {EvidenceRequestBoundary{"gen-0", 7}, EvidenceRequestBoundary{"gen-1", 6}}) {
        DurableBackgroundResponse moved = answer({});
        moved.boundary = boundary;
        EXPECT_FALSE(BackgroundResults::applyDurableBackgroundResponse(host, moved));
    }
    EXPECT_EQ(host.current, before);
    EXPECT_EQ(host.directSaves, 0);
    EXPECT_TRUE(host.attempts.empty());
    EXPECT_TRUE(host.noted.empty());
}

TEST_F(TaskPassAnswer, AnAppliedAnswerRaisesTheRevisionOnceAndRecordsItsAudit) {
    BrainResponse response;
    DetectedThread duplicate;
    duplicate.id = Uuid::random().text();
    duplicate.title = "Reply to Ana";
    ThreadChange change;
    change.id = row.id.text();
    change.action = ThreadChangeAction::revise;
    change.title = "Reply to Ana";
    response.threadChanges = {change};
    response.detectedThreads = {duplicate};
    batch.pendingObservationIDs = {"obs-2"};
    const std::optional<EvidenceApplicationReceipt> receipt = BackgroundResults::applyDurableBackgroundResponse(host, answer(response));
    ASSERT_TRUE(receipt);
    EXPECT_EQ(host.current.evidenceDelivery.stateRevision, 8u);
    EXPECT_EQ(host.current.evidenceDelivery.lastAppliedReceipt, receipt);
    EXPECT_EQ(receipt->boundary, (EvidenceRequestBoundary{"gen-1", 7}));
    EXPECT_EQ(receipt->observationIDs, (std::vector<std::string>{"obs-2"}));
    ASSERT_TRUE(receipt->reconciliationAudit);
    const ReconciliationReceiptAudit& audit = *receipt->reconciliationAudit;
    EXPECT_EQ(audit.persistenceOutcome, "state_saved");
    EXPECT_EQ(audit.inputEvidenceIDs, (std::vector<std::string>{"acc-1"}));
    ASSERT_FALSE(audit.droppedItems.empty());
    EXPECT_EQ(audit.droppedItems[0].kind, "detection");
    EXPECT_EQ(audit.droppedItems[0].reason, "same_title_as_changed_row");
    EXPECT_EQ(host.noted, (std::vector<bool>{true}));
    EXPECT_EQ(host.memoryWrites.size(), 1u);
    EXPECT_EQ(host.persisted, 0) << "the answer is saved directly, once";
    EXPECT_EQ(host.directSaves, 1);

    // A second answer taken under the old boundary is refused.
    EXPECT_FALSE(BackgroundResults::applyDurableBackgroundResponse(host, answer({})));
}

TEST_F(TaskPassAnswer, AFailedSaveKeepsTheStateAndRecordsTheAttempt) {
    host.saveFailures = 1;
    const TarvikState before = host.current;
    EXPECT_FALSE(BackgroundResults::applyDurableBackgroundResponse(host, answer({})));
    EXPECT_EQ(host.current, before);
    EXPECT_EQ(host.noted, (std::vector<bool>{false}));
    ASSERT_EQ(host.attempts.size(), 1u);
    EXPECT_EQ(host.attempts[0].details.persistenceOutcome, "state_save_failed");
    EXPECT_EQ(host.attempts[0].occurredAt, now);
    EXPECT_TRUE(host.memoryWrites.empty());
}

TEST_F(TaskPassAnswer, OutstandingDeferredEvidenceMustBeTheSameEvidence) {
    host.current.evidenceDelivery.reconciliationObservationIDs = {"obs-1"};
    // Account evidence alone goes ahead, and clears the deferred evidence.
    ASSERT_TRUE(BackgroundResults::applyDurableBackgroundResponse(host, answer({})));
    EXPECT_TRUE(host.current.evidenceDelivery.reconciliationObservationIDs.empty());

    host.current.evidenceDelivery.reconciliationObservationIDs = {"obs-1"};
    Observation other;
    other.id = "obs-9";
    batch.observations = {other};
    batch.units = {EvidenceDeliveryUnit{}};
    DurableBackgroundResponse mismatched = answer({});
    mismatched.boundary.stateRevision = host.current.evidenceDelivery.stateRevision;
    EXPECT_FALSE(BackgroundResults::applyDurableBackgroundResponse(host, mismatched));
}

TEST(BackgroundResults, BoundaryNeedsAReadyStoreAndAToken) {
    FakeResultsHost host;
    host.current.evidenceDelivery.stateRevision = 3;
    EXPECT_FALSE(BackgroundResults::evidenceRequestBoundary(host));
    host.current.evidenceDelivery.resetToken = "gen";
    EXPECT_EQ(BackgroundResults::evidenceRequestBoundary(host), (EvidenceRequestBoundary{"gen", 3}));
    host.storeReady = false;
    EXPECT_FALSE(BackgroundResults::evidenceRequestBoundary(host));
}

TEST(BackgroundResults, CursorsOnlyMoveForward) {
    FakeResultsHost host;
    BackgroundResults::markAccounted(host, AccountTier::window, now);
    BackgroundResults::markAccounted(host, AccountTier::window, now.addingSeconds(-600));
    BackgroundResults::markAccounted(host, AccountTier::window, now);
    EXPECT_EQ(host.current.accountedWindowEnd, now);
    BackgroundResults::markTaskPassed(host, now);
    BackgroundResults::markTaskPassed(host, now.addingSeconds(-1));
    EXPECT_EQ(host.current.taskPassAccountedThrough, now);
    BackgroundResults::markAccountBackfillComplete(host, now);
    BackgroundResults::markAccountBackfillComplete(host, now.addingSeconds(60));
    EXPECT_EQ(host.current.accountBackfillCompletedAt, now);
    EXPECT_EQ(host.persisted, 3);
}

TEST(BackgroundResults, PreparingStampsTheRelevantMemoriesAsRead) {
    FakeResultsHost host;
    BrainRequest request;
    EXPECT_EQ(BackgroundResults::prepareStateForReasoning(host, request, now), host.current);
    EXPECT_EQ(host.persisted, 0);

    MemoryRecord pinned(MemoryRecordFields{.id = Uuid::random(), .text = "Ana prefers short replies", .confidence = 1,
                                           .importance = 1, .createdAt = now, .updatedAt = now, .isPinned = true});
    host.current.memories = {pinned};
    const TarvikState prepared = BackgroundResults::prepareStateForReasoning(host, request, now.addingSeconds(60));
    EXPECT_EQ(prepared.memories.at(0).lastAccessedAt, now.addingSeconds(60));
    EXPECT_EQ(host.current, prepared);
    EXPECT_EQ(host.persisted, 1);
}

TEST(BackgroundResults, RowReviewClosesApplyOnlyToRowsStillUnderReview) {
    using namespace rowreviewtest;
    FakeResultsHost host;
    host.current = withRecentRows({oldRow(1, "a1"), oldRow(2, "a1")});
    RowReviewAnswer::Row done;
    done.rowID = rowID(1).text();
    done.verdict = RowReviewAnswer::Verdict::done;
    RowReviewAnswer::Row stopped = done;
    stopped.rowID = rowID(2).text();
    stopped.verdict = RowReviewAnswer::Verdict::stopped;
    PendingThread gone = oldRow(3, "a1");
    EXPECT_EQ(BackgroundResults::applyRowReviewCloses(host, {{gone, done}}, reviewNow), 0);
    EXPECT_EQ(host.persisted, 0);

    EXPECT_EQ(BackgroundResults::applyRowReviewCloses(host, {{oldRow(1, "a1"), done}, {oldRow(2, "a1"), stopped}}, reviewNow), 2);
    EXPECT_EQ(host.persisted, 1);
    const auto status = [&](const Uuid& id) {
        for (const PendingThread& row : host.current.pendingThreads) {
            if (row.id == id) return row.status;
        }
        return ThreadStatus::pending;
    };
    EXPECT_EQ(status(rowID(1)), ThreadStatus::resolved);
    EXPECT_NE(status(rowID(2)), ThreadStatus::pending);
}

TEST(BackgroundResults, FilingSavesOnlyWhatChanged) {
    FakeResultsHost host;
    PendingThread filed = sampleRow("Filed");
    filed.workstreamID = "e1";
    PendingThread loose = sampleRow("Loose");
    host.current = sampleState({filed, loose});
    BackgroundResults::applyRowWorkstreams(host, {{filed.id, "e1"}, {Uuid::random(), "e2"}});
    EXPECT_EQ(host.persisted, 0);
    BackgroundResults::applyRowWorkstreams(host, {{filed.id, std::nullopt}, {loose.id, "e2"}});
    EXPECT_EQ(host.persisted, 1);
    EXPECT_FALSE(host.current.pendingThreads[0].workstreamID);
    EXPECT_EQ(host.current.pendingThreads[1].workstreamID, "e2");
    BackgroundResults::applyRowAreas(host, {{loose.id, "a1"}});
    EXPECT_EQ(host.current.pendingThreads[1].areaID, "a1");
    EXPECT_EQ(host.persisted, 2);

    BackgroundResults::replaceWorkstreamMap(host, host.current.workstreamMap);
    EXPECT_EQ(host.persisted, 2);
}

TEST(BackgroundResults, WatchVerdictsKeepTheNewestOnePerWatch) {
    FakeResultsHost host;
    std::vector<WatchVerdictFact> recorded;
    for (int i = 0; i < 13; ++i) {
        WatchVerdictFact fact;
        fact.id = Uuid::random();
        fact.watchID = Uuid::random();
        fact.recordedAt = now.addingSeconds(i);
        recorded.push_back(fact);
        BackgroundResults::recordWatchVerdict(host, fact);
    }
    ASSERT_EQ(host.current.watchVerdicts.size(), 12u);
    EXPECT_EQ(host.current.watchVerdicts.front(), recorded[12]);
    EXPECT_EQ(host.current.watchVerdicts.back(), recorded[1]);
    WatchVerdictFact again = recorded[5];
    again.id = Uuid::random();
    BackgroundResults::recordWatchVerdict(host, again);
    EXPECT_EQ(host.current.watchVerdicts.size(), 12u);
    EXPECT_EQ(host.current.watchVerdicts.front(), again);
    EXPECT_EQ(std::count_if(host.current.watchVerdicts.begin(), host.current.watchVerdicts.end(),
                            [&](const auto& fact) { return fact.watchID == again.watchID; }),
              1);
    EXPECT_EQ(host.persisted, 14);

    BackgroundResults::consumeWatchVerdicts(host, {Uuid::random()});
    EXPECT_EQ(host.persisted, 14);
    BackgroundResults::consumeWatchVerdicts(host, {again.id, recorded[12].id});
    EXPECT_EQ(host.current.watchVerdicts.size(), 10u);
    EXPECT_EQ(host.persisted, 15);
}

TEST(BackgroundResults, NothingDisplacedSavesNothing) {
    FakeResultsHost host;
    host.current = sampleState({sampleRow("Row")});
    EXPECT_TRUE(BackgroundResults::demoteDisplacedWork(host, {}, now).empty());
    EXPECT_EQ(host.persisted, 0);
}

TEST(BackgroundResults, ProvenanceOfRemovedCapturesIsDropped) {
    ManualExecutor main;
    FakeResultsHost host;
    PendingThread row = sampleRow("Row");
    row.sourceObservationIDs = {"kept", "gone"};
    host.current = sampleState({row});
    BackgroundResults::reconcileStoredObservationProvenance(main, host, [](const std::set<std::string>& asked) {
        EXPECT_EQ(asked, (std::set<std::string>{"gone", "kept"}));
        return std::set<std::string>{"kept"};
    });
    EXPECT_EQ(host.current.pendingThreads[0].sourceObservationIDs, (std::vector<std::string>{"kept"}));
    EXPECT_EQ(host.persisted, 1);

    BackgroundResults::reconcileStoredObservationProvenance(main, host, [](const std::set<std::string>&) -> std::set<std::string> {
        throw std::runtime_error("database busy");
    });
    EXPECT_EQ(host.persisted, 1);
}

// The main thread may be joining the worker that waits for it: the quit ends the wait.
TEST(BackgroundResults, TheQuitEndsAProvenanceWaitForTheMainThread) {
    enum class StopAt { firstWait, beforeTheSave };
    for (const StopAt stopAt : {StopAt::firstWait, StopAt::beforeTheSave}) {
        ManualExecutor main;
        FakeResultsHost host;
        PendingThread row = sampleRow("Row");
        row.sourceObservationIDs = {"kept", "gone"};
        host.current = sampleState({row});
        std::stop_source quit;
        std::promise<void> returned;
        std::thread worker([&] {
            BackgroundResults::reconcileStoredObservationProvenance(
                main, host,
                [&](const std::set<std::string>&) {
                    if (stopAt == StopAt::beforeTheSave) quit.request_stop();
                    return std::set<std::string>{"kept"};
                },
                quit.get_token());
            returned.set_value();
        });
        if (stopAt == StopAt::firstWait) {
            while (main.pending() == 0) std::this_thread::yield();
            quit.request_stop();
        } else {
            main.drainWaiting();
        }
        const bool ended = returned.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(ended);
        if (!ended) main.drainWaiting();
        worker.join();
        main.drain();
        EXPECT_EQ(host.current.pendingThreads[0].sourceObservationIDs, (std::vector<std::string>{"kept", "gone"}));
        EXPECT_EQ(host.persisted, 0);
    }
}

}  // namespace
}  // namespace tarvik
