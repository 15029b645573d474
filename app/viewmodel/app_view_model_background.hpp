#pragma once

// The view model as background work sees it: what the background sweep and the watch checks
// read, and the host through which background results change the state. It forwards to the
// view model; the rules are BackgroundResults'. Main thread, except the provenance hook, which
// the capture loop calls away from it.

#include <functional>
#include <memory>

#include "background/background_results.hpp"
#include "background/background_windows.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

class AppViewModelBackground final : public BackgroundWindowsViewModel,
                                     public BackgroundResultsHost,
                                     public std::enable_shared_from_this<AppViewModelBackground> {
public:
    // `currentBrain` answers the brain in use (none while no assistant can be used); `main` is the
    // view model's executor and `store` the memory database the provenance check reads. Keeps
    // the view model alive for as long as it lives.
    AppViewModelBackground(std::shared_ptr<AppViewModel> model, std::function<std::shared_ptr<BrainServing>()> currentBrain,
                           MainExecutor& main, std::shared_ptr<TarvikMemoryStoring> store);

    // Points the view model's displaced-work and provenance hooks at the rules here; the hooks
    // hold this weakly.
    void installCaptureLoopHooks();

    // BackgroundWindowsViewModel.
    const TarvikState& state() const override { return model_->state(); }
    bool shouldCaptureObservations(Date at) override { return model_->shouldCaptureObservations(at); }
    ObservationCapturePolicy observationCapturePolicy(Date at) override { return model_->observationCapturePolicy(at); }
    std::optional<std::string> evidenceDeliveryGeneration() const override { return model_->evidenceDeliveryGeneration(); }
    std::shared_ptr<const CapturePolicySnapshot> capturePolicySnapshot() const override {
        return model_->capturePolicySnapshot();
    }
    std::optional<CompanionScreenAvailability> screenReadingHold() const override { return model_->screenReadingHold(); }
    void reportBackgroundError(std::exception_ptr error) override { model_->reportBackgroundError(std::move(error)); }
    std::shared_ptr<BrainServing> brain() const override { return currentBrain_ ? currentBrain_() : nullptr; }
    bool isThinking() const override { return model_->isThinking(); }
    void recordWatchVerdict(const WatchVerdictFact& verdict) override;

    // BackgroundResultsHost.
    void setState(TarvikState state) override { model_->setState(std::move(state)); }
    bool persist() override { return model_->persist(); }
    void saveLocalStateWithRetry(const TarvikState& state) override { model_->saveLocalStateWithRetry(state); }
    void noteLocalStateSave(bool succeeded) override { model_->noteLocalStateSave(succeeded); }
    bool evidenceDeliveryStoreReady() const override { return model_->evidenceDeliveryStoreReady(); }
    Date stateMaintenanceNow() const override { return model_->stateMaintenanceNow(); }
    void enqueueReconciliationAttempt(ReconciliationAttemptAudit attempt) override;
    void enqueueReplaceMemories(std::vector<MemoryRecord> memories) override;
    void invalidateUndoForAppliedChanges(const std::vector<AppliedChange>& changes) override {
        model_->invalidateUndoForAppliedChanges(changes);
    }

    AppViewModel& model() { return *model_; }

private:
    std::shared_ptr<AppViewModel> model_;
    std::function<std::shared_ptr<BrainServing>()> currentBrain_;
    MainExecutor& main_;
    std::shared_ptr<TarvikMemoryStoring> store_;
};

}  // namespace tarvik
