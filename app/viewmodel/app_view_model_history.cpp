// Clearing a recent span of history: a preview of which rows would lose their evidence, the
// clear itself, and stopping the rows it left without any stored source.

#include <algorithm>
#include <unordered_set>

#include "model/state_editing.hpp"
#include "viewmodel/app_view_model.hpp"

namespace tarvik {

MainTask<std::unordered_set<std::string>> AppViewModel::storedSourceIDs(std::vector<std::string> ids,
                                                                        std::optional<std::vector<Observation>> observations) {
    assertOnMain();
    if (ids.empty()) co_return std::unordered_set<std::string>{};
    std::shared_ptr<TarvikMemoryStoring> owner = collaborators_.memoryStore;
    TarvikMemoryStoring* store = owner.get();
    const std::vector<std::string>* idList = &ids;
    if (!observations) {
        observations = co_await runBlocking(collaborators_.runner, main_,
                                            [store, idList] { return store->observationsWithIDs(*idList); });
    }
    const std::vector<Account> accounts =
        co_await runBlocking(collaborators_.runner, main_, [store, idList] { return store->accountsWithIDs(*idList); });
    std::unordered_set<std::string> stored;
    for (const Observation& observation : *observations) stored.insert(observation.id);
    for (const Account& account : accounts) stored.insert(account.id);
    co_return stored;
}

MainTask<HistoryClearPreview> AppViewModel::historyClearPreview(HistoryClearRange range, Date through) {
    assertOnMain();
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<TarvikMemoryStoring> owner = collaborators_.memoryStore;
    TarvikMemoryStoring* store = owner.get();
    const std::vector<std::string> cited = ObservationProvenanceManager{}.allSourceObservationIDs(state_);
    const std::vector<std::string>* citedList = &cited;
    std::vector<Observation> observations;
    if (!cited.empty()) {
        observations = co_await runBlocking(collaborators_.runner, main_,
                                            [store, citedList] { return store->observationsWithIDs(*citedList); });
    }
    const std::unordered_set<std::string> stored = co_await storedSourceIDs(cited, observations);
    if (alive.expired()) throw Error("The view model is gone");

    // Housekeeping first: cited evidence that is no longer stored leaves the state now.
    std::unordered_set<std::string> missing;
    for (const std::string& id : cited) {
        if (!stored.contains(id)) missing.insert(id);
    }
    if (!missing.empty()) {
        setState(ObservationProvenanceManager{}.removingSources(missing, state_));
        persist();
    }

    const Date start = HistoryClearRanges::start(range, through);
    const std::vector<std::string> clearedAccounts = co_await runBlocking(
        collaborators_.runner, main_, [store, range, through] { return store->accountIDsCleared(range, through); });
    if (alive.expired()) throw Error("The view model is gone");

    std::unordered_set<std::string> removing;
    for (const Observation& observation : observations) {
        if (observation.timestamp >= start && observation.timestamp <= through) removing.insert(observation.id);
    }
    const std::unordered_set<std::string> citedSet(cited.begin(), cited.end());
    for (const std::string& id : clearedAccounts) {
        if (citedSet.contains(id) && stored.contains(id)) removing.insert(id);
    }
    const ObservationProvenanceImpact impact = ObservationProvenanceManager{}.impact(removing, stored, state_);
    std::vector<std::string> sorted(removing.begin(), removing.end());
    std::sort(sorted.begin(), sorted.end());
    co_return HistoryClearPreview{.range = range,
                                  .through = through,
                                  .citedObservationIDsToRemove = std::move(sorted),
                                  .sourcelessThreadIDs = impact.sourcelessThreadIDs,
                                  .sourcelessThreadTitles = impact.sourcelessThreadTitles};
}

MainTask<HistoryClearResult> AppViewModel::performHistoryClear(HistoryClearPreview preview) {
    assertOnMain();
    const std::weak_ptr<bool> alive = alive_;
    // Before anything is deleted, so that no background answer in flight brings it back.
    invalidateEvidenceRequestsForHistoryMutation();
    const Date start = HistoryClearRanges::start(preview.range, preview.through);
    std::shared_ptr<TarvikMemoryStoring> owner = collaborators_.memoryStore;
    TarvikMemoryStoring* store = owner.get();
    const HistoryClearRange range = preview.range;
    const Date through = preview.through;
    const HistoryClearResult result = co_await runBlocking(
        collaborators_.runner, main_, [store, range, through] { return store->clearHistory(range, through); });
    if (alive.expired()) co_return result;

    applyDeletedObservationSources(preview.citedObservationIDsToRemove,
                                   {preview.sourcelessThreadIDs, preview.sourcelessThreadTitles});
    if (collaborators_.resetObservationDedupForClearedRange) {
        // The job calls this task's own copy, which outlives the view model.
        const std::function<void(Date, Date)> dedupReset = collaborators_.resetObservationDedupForClearedRange;
        const auto* reset = &dedupReset;
        co_await runBlocking(collaborators_.runner, main_, [reset, start, through] { (*reset)(start, through); });
        if (alive.expired()) co_return result;
    }
    if (!result.rewoundAccountCursors.empty()) {
        TarvikState rewound = state_;
        for (const auto& [tier, to] : result.rewoundAccountCursors) StateEditing::rewindAccountCursor(rewound, tier, to);
        setState(std::move(rewound));
        persist();
    }
    recordPrivacyControl(AnalyticsPrivacyControl::historyCleared);
    co_return result;
}

void AppViewModel::clearRecentHistory(HistoryClearPreview preview) {
    assertOnMain();
    historyClearStatus_.reset();
    publish(ViewModelField::historyClearStatus);
    [](AppViewModel* model, std::weak_ptr<bool> alive, HistoryClearPreview cleared) -> MainTask<void> {
        std::optional<std::string> status;
        try {
            const HistoryClearResult result = co_await model->performHistoryClear(cleared);
            status = historyClearResultMessage(result, cleared.range) +
                     sourcelessThreadsFollowUp(cleared.sourcelessThreadTitles);
        } catch (...) {
            status = "Tarvik couldn't clear recent history. Try again.";
        }
        if (alive.expired()) co_return;
        model->historyClearStatus_ = std::move(status);
        model->publish(ViewModelField::historyClearStatus);
    }(this, alive_, std::move(preview)).detach();
}

void AppViewModel::stopTrackingSourcelessHistoryThreads(Date now) {
    assertOnMain();
    if (!pendingSourcelessThreadChoice_) return;
    const std::vector<Uuid>& ids = pendingSourcelessThreadChoice_->threadIDs;
    TarvikState changed = state_;
    for (PendingThread& row : changed.pendingThreads) {
        if (std::find(ids.begin(), ids.end(), row.id) == ids.end()) continue;
        if (row.status != ThreadStatus::pending && row.status != ThreadStatus::postponed) continue;
        row.close(ThreadStatus::expired, RowCloseSource::userStopTracking);
        row.lastObservedAt = now;
    }
    pendingSourcelessThreadChoice_.reset();
    sourcelessHistoryThreadTitles_.clear();
    publish(ViewModelField::sourcelessHistoryThreadTitles);
    setState(std::move(changed));
    persist();
}

void AppViewModel::keepTrackingSourcelessHistoryThreads() {
    assertOnMain();
    pendingSourcelessThreadChoice_.reset();
    if (sourcelessHistoryThreadTitles_.empty()) return;
    sourcelessHistoryThreadTitles_.clear();
    publish(ViewModelField::sourcelessHistoryThreadTitles);
}

}  // namespace tarvik
