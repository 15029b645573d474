#pragma once

// The view model as the background scheduler and its runners see it: a state held in memory,
// cursors that only move forward, and the failure and result hooks recorded.

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "background/background_pass_runners.hpp"
#include "background/background_runner_hooks.hpp"
#include "background/reasoning_scheduler.hpp"
#include "foundation/clock.hpp"
#include "foundation/executor.hpp"
#include "memory/memory_store.hpp"
#include "support/fake_capture_loop.hpp"
#include "support/fake_brain.hpp"
#include "support/recording_analytics_sink.hpp"

namespace tarvik::testing {

class FakeBackgroundViewModel final : public BackgroundRunnerViewModel {
public:
    std::optional<Date> retryAt{};
    TarvikState current{};
    std::shared_ptr<FakeBrain> fakeBrain = std::make_shared<FakeBrain>();
    bool thinking = false;
    std::optional<EvidenceRequestBoundary> boundary{};
    int persisted = 0;
    int successes = 0;
    std::vector<std::exception_ptr> failures{};
    // What the recovery hook answers: whether it took the failure.
    bool recovers = true;
    std::vector<std::exception_ptr> reported{};
    std::optional<AccountBackfillProgress> progress{};
    // Every cursor move asked for, in order.
    std::vector<std::pair<AccountTier, Date>> marks{};
    std::shared_ptr<CapturePolicySnapshot> policySnapshot{};
    std::shared_ptr<RecordingAnalyticsSink> analyticsSink = std::make_shared<RecordingAnalyticsSink>();
    std::optional<std::string> generation{};

    // The answers handed over for durable application; each is applied (raising the state
    // revision) unless `refusesAnswers`.
    std::vector<DurableBackgroundResponse> applied{};
    bool refusesAnswers = false;
    std::vector<std::set<Uuid>> consumedVerdicts{};
    std::vector<std::pair<std::vector<RowReview::Close>, Date>> appliedCloses{};
    std::vector<std::vector<Uuid>> consumedBatches{};
    std::vector<WorkstreamMap> installedMaps{};
    std::vector<std::map<Uuid, std::optional<std::string>>> rowWorkstreams{};
    std::vector<std::map<Uuid, std::optional<std::string>>> rowAreas{};

    std::optional<Date> backgroundReasoningRetryAt() const override { return retryAt; }
    const TarvikState& state() const override { return current; }
    void setState(TarvikState state) override { current = std::move(state); }
    void persist() override { ++persisted; }
    std::shared_ptr<BrainServing> brain() const override { return fakeBrain; }
    bool isThinking() const override { return thinking; }
    std::optional<EvidenceRequestBoundary> evidenceRequestBoundary() const override { return boundary; }
    MainTask<bool> recoverCodexAfterBackgroundFailure(std::exception_ptr error, Date) override {
        failures.push_back(error);
        co_return recovers;
    }
    void noteBackgroundReasoningSucceeded() override { ++successes; }
    void markAccounted(AccountTier tier, Date through) override {
        marks.emplace_back(tier, through);
        std::optional<Date>* cursor = &current.accountedWindowEnd;
        if (tier == AccountTier::fourHour) cursor = &current.fourHourAccountedThrough;
        if (tier == AccountTier::day) cursor = &current.dayAccountedThrough;
        if (tier == AccountTier::week) cursor = &current.weekAccountedThrough;
        if (!*cursor || **cursor < through) *cursor = through;
        ++persisted;
    }
    void markTaskPassed(Date through) override {
        if (!current.taskPassAccountedThrough || *current.taskPassAccountedThrough < through)
            current.taskPassAccountedThrough = through;
        ++persisted;
    }
    void setAccountBackfillProgress(std::optional<AccountBackfillProgress> value) override { progress = value; }
    std::shared_ptr<const CapturePolicySnapshot> capturePolicySnapshot() const override { return policySnapshot; }
    void markAccountBackfillComplete(Date at) override {
        if (!current.accountBackfillCompletedAt) current.accountBackfillCompletedAt = at;
        ++persisted;
    }

    std::shared_ptr<AnalyticsSink> analytics() const override { return analyticsSink; }
    void reportBackgroundError(std::exception_ptr error) override { reported.push_back(std::move(error)); }
    std::optional<std::string> evidenceDeliveryGeneration() const override { return generation; }
    TarvikState prepareStateForReasoning(const BrainRequest&, Date) override { return current; }
    std::optional<EvidenceApplicationReceipt> applyDurableBackgroundResponse(
        const DurableBackgroundResponse& answer) override {
        applied.push_back(answer);
        if (refusesAnswers || !boundary || !(answer.boundary == *boundary)) return std::nullopt;
        EvidenceApplicationReceipt receipt;
        receipt.id = Uuid::random();
        receipt.boundary = answer.boundary;
        receipt.appliedAt = answer.now;
        ++boundary->stateRevision;
        current.evidenceDelivery.lastAppliedReceipt = receipt;
        return receipt;
    }
    void consumeWatchVerdicts(const std::set<Uuid>& ids) override {
        consumedVerdicts.push_back(ids);
        std::erase_if(current.watchVerdicts, [&](const WatchVerdictFact& fact) { return ids.contains(fact.id); });
    }
    int64_t applyRowReviewCloses(const std::vector<RowReview::Close>& closes, Date now) override {
        appliedCloses.emplace_back(closes, now);
        return static_cast<int64_t>(closes.size());
    }
    void consumeRowReviewBatch(const std::vector<Uuid>& ids, Date) override { consumedBatches.push_back(ids); }
    void replaceWorkstreamMap(WorkstreamMap map) override {
        installedMaps.push_back(map);
        current.workstreamMap = std::move(map);
    }
    void applyRowWorkstreams(const std::map<Uuid, std::optional<std::string>>& workstreams) override {
        rowWorkstreams.push_back(workstreams);
    }
    void applyRowAreas(const std::map<Uuid, std::optional<std::string>>& areas) override { rowAreas.push_back(areas); }
    void logProvenanceDiagnostics(const std::vector<std::string>&) override {}
    void invalidateUndoForAppliedChanges(const std::vector<AppliedChange>&) override {}

    // The "engine_pass" events recorded so far.
    std::vector<AnalyticsEvent::EnginePass> enginePasses() const {
        std::vector<AnalyticsEvent::EnginePass> passes;
        for (const AnalyticsEvent& event : analyticsSink->events) {
            if (const auto* pass = std::get_if<AnalyticsEvent::EnginePass>(&event.payload)) passes.push_back(*pass);
        }
        return passes;
    }
};

// The runners' fixture: a scheduler and the pass runners over a fake view model, with the manual
// clock for both clocks and every job run on the executor.
inline std::shared_ptr<ReasoningScheduler> testScheduler(const std::shared_ptr<FakeBackgroundViewModel>& viewModel,
                                                         const std::shared_ptr<ManualClock>& clock, ManualExecutor& executor) {
    return ReasoningScheduler::make({.viewModel = viewModel, .clock = clock, .main = &executor, .runBlocking = runOn(executor)});
}

inline std::shared_ptr<BackgroundPassRunners> passRunners(const std::shared_ptr<FakeBackgroundViewModel>& viewModel,
                                                          const std::shared_ptr<MemoryStore>& memory,
                                                          const std::shared_ptr<ManualClock>& clock, ManualExecutor& executor,
                                                          std::shared_ptr<TaskPassBackgroundWindows> windows = nullptr) {
    return std::make_shared<BackgroundPassRunners>(BackgroundPassRunnerDependencies{.viewModel = viewModel,
                                                                                    .store = memory,
                                                                                    .clock = clock,
                                                                                    .monotonic = clock,
                                                                                    .main = &executor,
                                                                                    .runBlocking = runOn(executor),
                                                                                    .backgroundWindows = std::move(windows)});
}

}  // namespace tarvik::testing
