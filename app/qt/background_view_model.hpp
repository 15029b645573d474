#pragma once

// The view model as the background scheduler and its runners see it: the state, its saves, the
// brain, the chat's thinking flag, the failure back-off and the failure report are the view
// model's own; the cursor moves, the evidence boundary and every answer the runners land follow
// the background-result rules over the view model's background host. Both are held weakly: once
// one is gone its hooks fall back to nothing done, no brain, no boundary, no receipt, no row
// closed. Main thread only.

#include <memory>
#include <optional>

#include "background/background_runner_hooks.hpp"
#include "background/background_windows.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/app_view_model_background.hpp"

namespace tarvik {

class BackgroundViewModel final : public BackgroundRunnerViewModel {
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

    // The runners' hooks.
    void reportBackgroundError(std::exception_ptr error) override;
    std::optional<std::string> evidenceDeliveryGeneration() const override;
    // The state unchanged, nothing stamped, once the host is gone.
    TarvikState prepareStateForReasoning(const BrainRequest& request, Date now) override;
    std::optional<EvidenceApplicationReceipt> applyDurableBackgroundResponse(const DurableBackgroundResponse& answer) override;
    void consumeWatchVerdicts(const std::set<Uuid>& ids) override;
    int64_t applyRowReviewCloses(const std::vector<RowReview::Close>& closes, Date now) override;
    void consumeRowReviewBatch(const std::vector<Uuid>& ids, Date now) override;
    void replaceWorkstreamMap(WorkstreamMap map) override;
    void applyRowWorkstreams(const std::map<Uuid, std::optional<std::string>>& workstreams) override;
    void applyRowAreas(const std::map<Uuid, std::optional<std::string>>& areas) override;
    void logProvenanceDiagnostics(const std::vector<std::string>& diagnostics) override;
    void invalidateUndoForAppliedChanges(const std::vector<AppliedChange>& changes) override;

    const std::optional<AccountBackfillProgress>& accountBackfillProgress() const { return progress_; }

private:
    std::weak_ptr<AppViewModel> model_;
    std::weak_ptr<AppViewModelBackground> host_;
    // What state() answers once the view model is gone.
    TarvikState empty_;
    std::optional<AccountBackfillProgress> progress_;
};

// The background windows as the task pass sees them. They hold the scheduler, which holds the
// task pass, so the pass holds them weakly: it is made before them and attached once they exist.
// Until then and once they are gone it sees no changes, and consumes and starts nothing.
class TaskPassWindowsLink final : public TaskPassBackgroundWindows {
public:
    void attach(std::weak_ptr<TaskPassBackgroundWindows> windows) { windows_ = std::move(windows); }

    std::vector<BackgroundChangeDigestEntry> backgroundChangeDigest() const override;
    void consumeBackgroundChanges(const std::set<std::string>& entryIDs) override;
    void applyBackgroundActions(const BrainResponse& response, const std::vector<BackgroundChangeDigestEntry>& sentChanges,
                                Date now) override;

private:
    std::weak_ptr<TaskPassBackgroundWindows> windows_;
};

}  // namespace tarvik
