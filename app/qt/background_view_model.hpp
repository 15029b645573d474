#pragma once

// The view model as the background scheduler and its runners see it: the state, its saves, the
// brain, the chat's thinking flag and the failure back-off are the view model's own; the cursor
// moves and the evidence boundary follow the background-result rules over the view model's
// background host. Main thread only; once the view model is gone there is no brain and nothing is
// saved.

#include <memory>
#include <optional>

#include "background/reasoning_scheduler.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/app_view_model_background.hpp"

namespace tarvik {

class BackgroundViewModel final : public ReasoningSchedulerViewModel {
public:
    BackgroundViewModel(std::weak_ptr<AppViewModel> model, std::weak_ptr<AppViewModelBackground> host);

    std::optional<Date> backgroundReasoningRetryAt() const override;
    const TarvikState& state() const override;
    void setState(TarvikState state) override;
    void persist() override;
    std::shared_ptr<BrainServing> brain() const override;
    bool isThinking() const override;
    void markAccounted(AccountTier tier, Date through) override;
    void markTaskPassed(Date through) override;
    std::optional<EvidenceRequestBoundary> evidenceRequestBoundary() const override;
    // The view model's recovery, a rediscovery it starts included; false once it is gone.
    MainTask<bool> recoverCodexAfterBackgroundFailure(std::exception_ptr error, Date now) override;
    std::shared_ptr<AnalyticsSink> analytics() const override;
    std::shared_ptr<const CapturePolicySnapshot> capturePolicySnapshot() const override;
    void noteBackgroundReasoningSucceeded() override;
    void setAccountBackfillProgress(std::optional<AccountBackfillProgress> progress) override { progress_ = progress; }
    void markAccountBackfillComplete(Date at) override;

    const std::optional<AccountBackfillProgress>& accountBackfillProgress() const { return progress_; }

private:
    std::weak_ptr<AppViewModel> model_;
    std::weak_ptr<AppViewModelBackground> host_;
    // What state() answers once the view model is gone.
    TarvikState empty_;
    std::optional<AccountBackfillProgress> progress_;
};

}  // namespace tarvik
