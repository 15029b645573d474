#pragma once

// The view model as the background scheduler and its runners see it. The state, its saves and
// the chat's thinking flag are the view model's own; the cursor moves are state edits saved
// through it; the failure back-off after a failed background request is kept here. Main thread
// only.

#include <memory>
#include <optional>

#include "background/reasoning_scheduler.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

class BackgroundViewModel final : public ReasoningSchedulerViewModel {
public:
    // `brain` is the brain start-up made, or none.
    BackgroundViewModel(std::weak_ptr<AppViewModel> model, std::shared_ptr<BrainServing> brain);

    std::optional<Date> backgroundReasoningRetryAt() const override { return retryAt_; }
    const TarvikState& state() const override;
    void setState(TarvikState state) override;
    void persist() override;
    std::shared_ptr<BrainServing> brain() const override;
    bool isThinking() const override;
    void markAccounted(AccountTier tier, Date through) override;
    void markTaskPassed(Date through) override;
    std::optional<EvidenceRequestBoundary> evidenceRequestBoundary() const override;
    // Counts the failure and holds every background pass back for 30, 60, 120, 240, 480, then
    // 900 seconds after it. Answers true: every failure is handled by the wait.
    bool recoverCodexAfterBackgroundFailure(const std::exception_ptr& error, Date now) override;
    void noteBackgroundReasoningSucceeded() override;
    void setAccountBackfillProgress(std::optional<AccountBackfillProgress> progress) override { progress_ = progress; }
    void markAccountBackfillComplete(Date at) override;

    int failureCount() const { return failures_; }
    const std::optional<AccountBackfillProgress>& accountBackfillProgress() const { return progress_; }

private:
    // Moves one cursor forward and saves; nothing when it would not move.
    void moveForward(std::optional<Date> TarvikState::*cursor, Date through);

    std::weak_ptr<AppViewModel> model_;
    std::shared_ptr<BrainServing> brain_;
    // What state() answers once the view model is gone.
    TarvikState empty_;
    int failures_ = 0;
    std::optional<Date> retryAt_;
    std::optional<AccountBackfillProgress> progress_;
};

}  // namespace tarvik
