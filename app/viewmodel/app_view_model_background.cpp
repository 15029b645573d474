#include "viewmodel/app_view_model_background.hpp"

#include "taskpass/work_staleness_policy.hpp"

namespace tarvik {

void AppViewModel::noteLocalStateSave(bool succeeded) {
    assertOnMain();
    lastLocalStateSaveSucceeded_ = succeeded;
    refreshPersistenceError();
}

AppViewModelBackground::AppViewModelBackground(std::shared_ptr<AppViewModel> model,
                                               std::function<std::shared_ptr<BrainServing>()> currentBrain,
                                               MainExecutor& main, std::shared_ptr<TarvikMemoryStoring> store)
    : model_(std::move(model)), currentBrain_(std::move(currentBrain)), main_(main), store_(std::move(store)) {}

void AppViewModelBackground::recordWatchVerdict(const WatchVerdictFact& verdict) {
    BackgroundResults::recordWatchVerdict(*this, verdict);
}

void AppViewModelBackground::enqueueReconciliationAttempt(ReconciliationAttemptAudit attempt) {
    model_->enqueueMemoryWrite({{}, [attempt = std::move(attempt)](TarvikMemoryStoring& store) {
                                    store.recordReconciliationAttempt(attempt);
                                }});
}

void AppViewModelBackground::enqueueReplaceMemories(std::vector<MemoryRecord> memories) {
    // Named like the general save's write, so a newer whole list makes a held older one pointless.
    model_->enqueueMemoryWrite({"memories", [memories = std::move(memories)](TarvikMemoryStoring& store) {
                                    store.replaceMemories(memories);
                                }});
}

void AppViewModelBackground::installCaptureLoopHooks() {
    const std::weak_ptr<AppViewModelBackground> weak = weak_from_this();
    model_->onDisplacedWorkWindowStart = [weak](Date now) -> std::optional<Date> {
        const auto self = weak.lock();
        return self ? WorkStalenessPolicy{}.observationWindowStart(self->state(), now) : std::nullopt;
    };
    model_->onDemoteDisplacedWork = [weak](const std::set<int64_t>& buckets, Date now) {
        if (const auto self = weak.lock()) BackgroundResults::demoteDisplacedWork(*self, buckets, now);
    };
    model_->onReconcileStoredObservationProvenance = [weak](std::stop_token stop) {
        const auto self = weak.lock();
        if (!self || !self->store_) return;
        TarvikMemoryStoring* store = self->store_.get();
        BackgroundResults::reconcileStoredObservationProvenance(
            self->main_, *self,
            [store](const std::set<std::string>& ids) {
                std::set<std::string> held;
                for (const Observation& observation : store->observationsWithIDs({ids.begin(), ids.end()})) {
                    held.insert(observation.id);
                }
                return held;
            },
            std::move(stop));
    };
}

}  // namespace tarvik
