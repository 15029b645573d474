#pragma once

// The view model as the background scheduler and its runners see it: a state held in memory,
// cursors that only move forward, and the failure hooks recorded.

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "background/reasoning_scheduler.hpp"
#include "support/fake_brain.hpp"

namespace tarvik::testing {

class FakeBackgroundViewModel final : public ReasoningSchedulerViewModel {
public:
    std::optional<Date> retryAt{};
    TarvikState current{};
    std::shared_ptr<FakeBrain> fakeBrain = std::make_shared<FakeBrain>();
    bool thinking = false;
    std::optional<EvidenceRequestBoundary> boundary{};
    int persisted = 0;
    int successes = 0;
    std::vector<std::exception_ptr> failures{};
    std::optional<AccountBackfillProgress> progress{};
    // Every cursor move asked for, in order.
    std::vector<std::pair<AccountTier, Date>> marks{};
    std::shared_ptr<CapturePolicySnapshot> policySnapshot{};

    std::optional<Date> backgroundReasoningRetryAt() const override { return retryAt; }
    const TarvikState& state() const override { return current; }
    void setState(TarvikState state) override { current = std::move(state); }
    void persist() override { ++persisted; }
    std::shared_ptr<BrainServing> brain() const override { return fakeBrain; }
    bool isThinking() const override { return thinking; }
    std::optional<EvidenceRequestBoundary> evidenceRequestBoundary() const override { return boundary; }
    bool recoverCodexAfterBackgroundFailure(const std::exception_ptr& error, Date) override {
        failures.push_back(error);
        return true;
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
};

}  // namespace tarvik::testing
