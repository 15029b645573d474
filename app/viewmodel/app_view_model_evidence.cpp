// Keeping the state's evidence-delivery generation in step with the memory store, and the view
// model's side of history mutations and of answers whose state could not be saved.

#include <unordered_set>

#include "background/background_results.hpp"
#include "foundation/log.hpp"
#include "viewmodel/app_view_model.hpp"
#include "worklog/account_text.hpp"

namespace tarvik {

void AppViewModel::mintFirstResetToken() {
    if (!state_.evidenceDelivery.resetToken.empty()) return;
    state_.evidenceDelivery.resetToken = Uuid::random().text();
    state_.evidenceDelivery.liveSince = maintenanceNow();
    try {
        saveLocalStateWithRetry(state_);
    } catch (...) {
        state_.evidenceDelivery.resetToken.clear();
        state_.evidenceDelivery.liveSince.reset();
        evidenceDeliveryStoreReady_ = false;
        lastLocalStateSaveSucceeded_ = false;
        refreshPersistenceError();
    }
}

void AppViewModel::activateDurableEvidenceGeneration(const std::string& token) {
    if (token.empty()) return;
    if (!evidenceDeliveryStoreResetFence_ && !failedEvidenceActivation_) {
        evidenceDeliveryStoreReady_ = true;
        return;
    }
    const uint64_t attempt = ++evidenceActivationAttempt_;
    evidenceActivationRunning_ = true;
    runEvidenceActivation(token, evidenceDeliveryStoreResetFence_, attempt).detach();
}

MainTask<void> AppViewModel::runEvidenceActivation(std::string token, std::optional<std::string> fence,
                                                   uint64_t attempt) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<TarvikMemoryStoring> store = collaborators_.memoryStore;
    TarvikMemoryStoring* generations = store.get();
    const std::string* wanted = &token;
    const std::optional<std::string>* replacing = &fence;
    bool active = false;
    try {
        // A token the store already holds (made active by a move that went through while its
        // answer was lost) counts as moved.
        active = co_await runBlocking(collaborators_.runner, main_, [generations, wanted, replacing] {
            return generations->replaceEvidenceDeliveryGeneration(*wanted, *replacing) ||
                   generations->replaceEvidenceDeliveryGeneration(*wanted, *wanted);
        });
    } catch (...) {
        active = false;
    }
    if (alive.expired() || attempt != evidenceActivationAttempt_) co_return;
    evidenceActivationRunning_ = false;
    if (active) {
        if (evidenceDeliveryStoreResetFence_ == fence && state_.evidenceDelivery.resetToken == token) {
            evidenceDeliveryStoreResetFence_.reset();
            evidenceDeliveryStoreReady_ = true;
        }
        if (failedEvidenceActivation_ == token) failedEvidenceActivation_.reset();
    } else {
        // Evidence stays withheld until the next save tries again, not for the rest of the run.
        failedEvidenceActivation_ = token;
    }
    refreshPersistenceError();
    for (auto& resume : std::exchange(evidenceActivationWaiters_, {})) resume();
}

void AppViewModel::fenceEvidenceDelivery(std::string generation) {
    assertOnMain();
    ++evidenceActivationAttempt_;
    evidenceActivationRunning_ = false;
    failedEvidenceActivation_.reset();
    evidenceDeliveryStoreResetFence_ = std::move(generation);
    evidenceDeliveryStoreReady_ = false;
    refreshPersistenceError();
    for (auto& resume : std::exchange(evidenceActivationWaiters_, {})) resume();
}

void AppViewModel::invalidateEvidenceRequestsForHistoryMutation() {
    assertOnMain();
    TarvikState changed = state_;
    EvidenceDeliveryState& delivery = changed.evidenceDelivery;
    delivery.reconciliationObservationIDs.clear();
    delivery.reconciliationActionEventIDs.clear();
    delivery.reconciliationPendingObservationIDs.clear();
    delivery.reconciliationReusedObservationIDs.clear();
    delivery.reconciliationActionSnapshotIDs.clear();
    delivery.stateRevision += 1;
    setState(std::move(changed));
    try {
        saveLocalStateWithRetry(state_);
        lastLocalStateSaveSucceeded_ = true;
    } catch (...) {
        lastLocalStateSaveSucceeded_ = false;
    }
    refreshPersistenceError();
}

void AppViewModel::applyDeletedObservationSources(const std::vector<std::string>& deletedIDs,
                                                  const ObservationProvenanceImpact& impact) {
    assertOnMain();
    const std::unordered_set<std::string> removed(deletedIDs.begin(), deletedIDs.end());
    setState(ObservationProvenanceManager{}.removingSources(removed, state_));
    if (!impact.sourcelessThreadIDs.empty()) {
        pendingSourcelessThreadChoice_ = PendingSourcelessThreadChoice{impact.sourcelessThreadIDs,
                                                                      impact.sourcelessThreadTitles};
        sourcelessHistoryThreadTitles_ = impact.sourcelessThreadTitles;
        publish(ViewModelField::sourcelessHistoryThreadTitles);
        historyClearStatus_ = "Sources no longer stored for " + joinedTitles(impact.sourcelessThreadTitles) +
                              ". Keep or stop tracking below.";
        publish(ViewModelField::historyClearStatus);
    }
    persist();
}

void AppViewModel::recordUnsavedReconciliationAttempt(ReconciliationReceiptAudit audit) {
    assertOnMain();
    audit.persistenceOutcome = "state_save_failed";
    ReconciliationAttemptAudit attempt{.id = Uuid::random(), .occurredAt = collaborators_.currentTime(),
                                       .details = std::move(audit)};
    enqueueMemoryWrite({{}, [attempt = std::move(attempt)](TarvikMemoryStoring& store) {
                            store.recordReconciliationAttempt(attempt);
                        }});
}

void AppViewModel::logReconciliationValidation(const ReconciliationValidation& validation) {
    BackgroundResults::logReconciliationValidation(validation);
}

void AppViewModel::logProvenanceDiagnostics(const std::vector<std::string>& diagnostics) {
    BackgroundResults::logProvenanceDiagnostics(diagnostics);
}

std::map<Uuid, WorkPresentation> AppViewModel::currentWorkPresentations(const TarvikState& state) {
    std::map<Uuid, WorkPresentation> presentations;
    for (const PendingThread& row : state.pendingThreads) {
        if (row.workPresentation) presentations.insert_or_assign(row.id, *row.workPresentation);
    }
    return presentations;
}

std::map<std::string, std::string> AppViewModel::openAtEndTexts(const std::vector<Account>& accounts) {
    std::map<std::string, std::string> texts;
    for (const Account& account : accounts) texts.try_emplace(account.id, Accounts::openAtEnd(account));
    return texts;
}

}  // namespace tarvik
