#include "background/background_results.hpp"

#include <algorithm>
#include <unordered_set>

#include "brain/observation_provenance_manager.hpp"
#include "foundation/log.hpp"
#include "foundation/stoppable_invoke.hpp"
#include "memory/memory_index.hpp"
#include "model/account.hpp"
#include "model/state_editing.hpp"
#include "model/state_maintenance.hpp"
#include "taskpass/brain_response_applier.hpp"
#include "taskpass/reconciliation_validator.hpp"
#include "taskpass/work_staleness_policy.hpp"
#include "worklog/account_text.hpp"

namespace tarvik::BackgroundResults {
namespace {

// The view model's own lines about the answers it applies.
constexpr std::string_view viewModelLogCategory = "CompanionRecovery";

bool boundaryHolds(const TarvikState& state, const EvidenceRequestBoundary& boundary) {
    return state.evidenceDelivery.resetToken == boundary.resetToken &&
           state.evidenceDelivery.stateRevision == boundary.stateRevision;
}

template <class T>
std::set<T> setOf(const std::vector<T>& items) {
    return std::set<T>(items.begin(), items.end());
}

// Publishes and saves a changed copy; nothing when it equals the published state.
void publishIfChanged(BackgroundResultsHost& host, TarvikState changed) {
    if (changed == host.state()) return;
    host.setState(std::move(changed));
    host.persist();
}

}  // namespace

void logReconciliationValidation(const ReconciliationValidation& validation) {
    if (validation.isValid()) return;
    std::string joined;
    for (const ReconciliationValidationCode code : validation.codes) {
        if (!joined.empty()) joined += ',';
        joined += rawValue(code);
    }
    log(appSubsystem, viewModelLogCategory, LogLevel::notice,
        "Reconciliation validation kept the rest: codes={} droppedMutations={} droppedDetections={} "
        "auditsWithoutTheirChange={}",
        {joined, validation.droppedMutationIDs.size(), validation.droppedDetectionIDs.size(),
         validation.mismatchedReviewedIDs.size()});
}

void logProvenanceDiagnostics(const std::vector<std::string>& diagnostics) {
    for (const std::string& diagnostic : diagnostics) {
        log(appSubsystem, viewModelLogCategory, LogLevel::notice, "Brain provenance validation: {}", {Private{diagnostic}});
    }
}

std::optional<EvidenceRequestBoundary> evidenceRequestBoundary(const BackgroundResultsHost& host) {
    const EvidenceDeliveryState& delivery = host.state().evidenceDelivery;
    if (!host.evidenceDeliveryStoreReady() || delivery.resetToken.empty()) return std::nullopt;
    return EvidenceRequestBoundary{delivery.resetToken, delivery.stateRevision};
}

TarvikState prepareStateForReasoning(BackgroundResultsHost& host, const BrainRequest& request, Date now) {
    const std::vector<MemoryRecord> relevant =
        MemoryIndex::relevant(request.userMessage.value_or(""), host.state().memories, relevantMemoryLimit, now);
    if (relevant.empty()) return host.state();
    std::set<Uuid> read;
    for (const MemoryRecord& memory : relevant) read.insert(memory.id);
    TarvikState changed = host.state();
    for (MemoryRecord& memory : changed.memories) {
        if (read.count(memory.id)) memory.lastAccessedAt = now;
    }
    host.setState(std::move(changed));
    host.persist();
    return host.state();
}

std::optional<EvidenceApplicationReceipt> applyDurableBackgroundResponse(BackgroundResultsHost& host,
                                                                         const DurableBackgroundResponse& answer) {
    const EvidenceDeliveryBatch& batch = answer.batch;
    if (!boundaryHolds(host.state(), answer.boundary)) return std::nullopt;
    const std::vector<std::string> batchActionIDs = batch.actionEventIDs();
    const EvidenceDeliveryState& outstanding = host.state().evidenceDelivery;
    if (!batch.isAccountEvidence() &&
        (!outstanding.reconciliationObservationIDs.empty() || !outstanding.reconciliationActionEventIDs.empty())) {
        std::set<std::string> observationIDs;
        for (const Observation& observation : batch.observations) observationIDs.insert(observation.id);
        if (observationIDs != setOf(outstanding.reconciliationObservationIDs) ||
            setOf(batchActionIDs) != setOf(outstanding.reconciliationActionEventIDs)) {
            return std::nullopt;
        }
    }

    std::set<std::string> evidenceIDs;
    for (const Observation& observation : batch.observations) evidenceIDs.insert(observation.id);
    evidenceIDs.insert(batchActionIDs.begin(), batchActionIDs.end());
    for (const std::string& id : batch.accountIDs()) evidenceIDs.insert(id);

    const BrainResponse cleaned = ReconciliationValidator::removingExactReplacementDuplicates(answer.response);
    std::vector<ReconciliationDrop> duplicateDrops;
    for (const DetectedThread& detected : answer.response.detectedThreads) {
        const bool kept = std::any_of(cleaned.detectedThreads.begin(), cleaned.detectedThreads.end(),
                                      [&](const DetectedThread& other) { return other.id == detected.id; });
        if (!kept) {
            duplicateDrops.emplace_back(ReconciliationDrop::Kind::detection, detected.id, "same_title_as_changed_row",
                                        detected.title);
        }
    }

    const TarvikState& current = host.state();
    std::set<Uuid> existingIDs;
    std::map<Uuid, WorkPresentation> presentations;
    for (const PendingThread& row : current.pendingThreads) {
        existingIDs.insert(row.id);
        if (row.workPresentation) presentations.insert_or_assign(row.id, *row.workPresentation);
    }
    std::map<std::string, std::string> openItems;
    for (const Account& account : batch.accounts) openItems.try_emplace(account.id, Accounts::openAtEnd(account));
    const ReconciliationValidation validation =
        ReconciliationValidator{}.validate(cleaned, answer.reconciliationCandidateIDs, existingIDs, presentations,
                                           evidenceIDs, openItems, host.stateMaintenanceNow());
    logReconciliationValidation(validation);

    std::set<std::string> actionEvidence;
    for (const auto& [action, observation] : batch.actionSnapshotIDs) actionEvidence.insert(observation);
    const MemoryEvidenceContext memoryEvidence =
        MemoryEvidenceContext::make({}, batch.observations, batch.accounts, answer.memoryEvidenceRecurrences,
                                    std::move(actionEvidence), answer.destinationCandidates,
                                    answer.destinationRevisionBaselines);
    const BrainResponseApplication application = BrainResponseApplier{}.apply(
        validation.response, current,
        BrainResponseApplier::Call{.source = answer.source,
                                   .now = answer.now,
                                   .rowTimesFromCitedAccounts = answer.rowTimesFromCitedAccounts,
                                   .isBackgroundResponse = true,
                                   .allowsTrackChanges = true,
                                   .mismatchedReviewedIDs = setOf(validation.mismatchedReviewedIDs)},
        memoryEvidence);
    logProvenanceDiagnostics(application.diagnostics);
    if (!boundaryHolds(host.state(), answer.boundary)) return std::nullopt;

    TarvikState applied = application.state;
    EvidenceDeliveryState& delivery = applied.evidenceDelivery;
    std::vector<std::string> receiptObservationIDs;
    std::vector<std::string> receiptActionIDs;
    if (answer.deferEvidenceAcknowledgement) {
        if (delivery.reconciliationObservationIDs.empty() && delivery.reconciliationActionEventIDs.empty()) {
            delivery.reconciliationObservationIDs.clear();
            for (const Observation& observation : batch.observations) {
                delivery.reconciliationObservationIDs.push_back(observation.id);
            }
            delivery.reconciliationActionEventIDs = batchActionIDs;
            delivery.reconciliationPendingObservationIDs = batch.pendingObservationIDs;
            delivery.reconciliationReusedObservationIDs.assign(batch.reusedObservationIDs.begin(),
                                                               batch.reusedObservationIDs.end());
            delivery.reconciliationActionSnapshotIDs = batch.actionSnapshotIDs;
        }
    } else {
        delivery.reconciliationObservationIDs.clear();
        delivery.reconciliationActionEventIDs.clear();
        delivery.reconciliationPendingObservationIDs.clear();
        delivery.reconciliationReusedObservationIDs.clear();
        delivery.reconciliationActionSnapshotIDs.clear();
        receiptObservationIDs = batch.pendingObservationIDs;
        receiptActionIDs = batchActionIDs;
    }

    ReconciliationReceiptAuditFields audit{
        .modelVersion = answer.modelVersion,
        .promptVersion = answer.reconciliationPromptVersion,
        .schemaVersion = answer.reconciliationSchemaVersion,
        .inputEvidenceIDs = std::vector<std::string>(evidenceIDs.begin(), evidenceIDs.end()),
        .decisions = validation.response.decisionAudits,
        .validationRejectionCodes = validation.codes,
        .appliedMutationIDs = {},
        .droppedItems = duplicateDrops,
        .persistenceOutcome = "state_saved",
    };
    for (const AppliedChange& change : application.appliedChanges) audit.appliedMutationIDs.push_back(change.entityID.text());
    audit.droppedItems.insert(audit.droppedItems.end(), validation.drops.begin(), validation.drops.end());
    audit.droppedItems.insert(audit.droppedItems.end(), application.drops.begin(), application.drops.end());

    EvidenceApplicationReceipt receipt{
        .id = Uuid::random(),
        .boundary = answer.boundary,
        .observationIDs = std::move(receiptObservationIDs),
        .actionEventIDs = std::move(receiptActionIDs),
        .appliedAt = answer.now,
        .reconciliationAudit = ReconciliationReceiptAudit(audit),
    };
    delivery.lastAppliedReceipt = receipt;
    delivery.stateRevision += 1;
    applied = StateMaintenance{}.applying(std::move(applied), host.stateMaintenanceNow());

    try {
        host.saveLocalStateWithRetry(applied);
    } catch (...) {
        host.noteLocalStateSave(false);
        audit.persistenceOutcome = "state_save_failed";
        host.enqueueReconciliationAttempt(
            ReconciliationAttemptAudit{Uuid::random(), answer.now, ReconciliationReceiptAudit(std::move(audit))});
        return std::nullopt;
    }
    if (!boundaryHolds(host.state(), answer.boundary)) return std::nullopt;
    std::vector<MemoryRecord> memories = applied.memories;
    host.setState(std::move(applied));
    host.noteLocalStateSave(true);
    host.invalidateUndoForAppliedChanges(application.appliedChanges);
    host.enqueueReplaceMemories(std::move(memories));
    return receipt;
}

void markAccounted(BackgroundResultsHost& host, AccountTier tier, Date through) {
    TarvikState changed = host.state();
    StateEditing::advanceAccountCursor(changed, tier, through);
    if (StateEditing::accountCursor(changed, tier) == StateEditing::accountCursor(host.state(), tier)) return;
    host.setState(std::move(changed));
    host.persist();
}

void markTaskPassed(BackgroundResultsHost& host, Date through) {
    const std::optional<Date>& cursor = host.state().taskPassAccountedThrough;
    if (cursor && *cursor >= through) return;
    TarvikState changed = host.state();
    changed.taskPassAccountedThrough = through;
    host.setState(std::move(changed));
    host.persist();
}

void markAccountBackfillComplete(BackgroundResultsHost& host, Date at) {
    if (host.state().accountBackfillCompletedAt) return;
    TarvikState changed = host.state();
    changed.accountBackfillCompletedAt = at;
    host.setState(std::move(changed));
    host.persist();
}

void consumeRowReviewBatch(BackgroundResultsHost& host, const std::vector<Uuid>& rows, Date now) {
    TarvikState changed = host.state();
    RowReview::consume(rows, changed, now);
    publishIfChanged(host, std::move(changed));
}

int64_t applyRowReviewCloses(BackgroundResultsHost& host, const std::vector<RowReview::Close>& closes, Date now) {
    const RowReview::AppliedCloses applied = RowReview::applyingCloses(closes, host.state(), now);
    if (!applied.application) return 0;
    logProvenanceDiagnostics(applied.application->diagnostics);
    host.setState(applied.application->state);
    host.invalidateUndoForAppliedChanges(applied.application->appliedChanges);
    host.persist();
    return applied.closedCount;
}

void replaceWorkstreamMap(BackgroundResultsHost& host, const WorkstreamMap& map) {
    WorkstreamMap kept = map.keepingRenames(host.state().workstreamMap);
    if (kept == host.state().workstreamMap) return;
    TarvikState changed = host.state();
    changed.workstreamMap = std::move(kept);
    host.setState(std::move(changed));
    host.persist();
}

namespace {

void fileRows(BackgroundResultsHost& host, const std::map<Uuid, std::optional<std::string>>& filings,
              std::optional<std::string> PendingThread::*field) {
    TarvikState changed = host.state();
    bool any = false;
    for (PendingThread& row : changed.pendingThreads) {
        const auto filing = filings.find(row.id);
        if (filing == filings.end() || row.*field == filing->second) continue;
        row.*field = filing->second;
        any = true;
    }
    if (!any) return;
    host.setState(std::move(changed));
    host.persist();
}

}  // namespace

void applyRowWorkstreams(BackgroundResultsHost& host, const std::map<Uuid, std::optional<std::string>>& filings) {
    fileRows(host, filings, &PendingThread::workstreamID);
}

void applyRowAreas(BackgroundResultsHost& host, const std::map<Uuid, std::optional<std::string>>& filings) {
    fileRows(host, filings, &PendingThread::areaID);
}

void recordWatchVerdict(BackgroundResultsHost& host, const WatchVerdictFact& verdict) {
    TarvikState changed = host.state();
    std::vector<WatchVerdictFact>& verdicts = changed.watchVerdicts;
    std::erase_if(verdicts, [&](const WatchVerdictFact& other) { return other.watchID == verdict.watchID; });
    verdicts.insert(verdicts.begin(), verdict);
    if (verdicts.size() > WatchVerdictFact::storedLimit) verdicts.resize(WatchVerdictFact::storedLimit);
    host.setState(std::move(changed));
    host.persist();
}

void consumeWatchVerdicts(BackgroundResultsHost& host, const std::set<Uuid>& ids) {
    if (ids.empty()) return;
    TarvikState changed = host.state();
    const size_t removed =
        std::erase_if(changed.watchVerdicts, [&](const WatchVerdictFact& verdict) { return ids.count(verdict.id) > 0; });
    if (removed == 0) return;
    host.setState(std::move(changed));
    host.persist();
}

std::vector<Uuid> demoteDisplacedWork(BackgroundResultsHost& host, const std::set<int64_t>& activityBuckets, Date now) {
    TarvikState changed = host.state();
    std::vector<Uuid> demoted = WorkStalenessPolicy{}.demote(changed, activityBuckets, now);
    if (demoted.empty()) return {};
    host.setState(std::move(changed));
    host.persist();
    return demoted;
}

void reconcileStoredObservationProvenance(MainExecutor& main, BackgroundResultsHost& host,
                                          const std::function<std::set<std::string>(const std::set<std::string>&)>& storedSourceIDs,
                                          std::stop_token stop) {
    // Each wait on the main thread ends at once when the quit begins: the main thread may be
    // joining this very worker.
    const std::optional<std::vector<std::string>> cited = invokeUnlessStopped(
        main, [&host] { return ObservationProvenanceManager{}.allSourceObservationIDs(host.state()); }, stop);
    if (!cited || cited->empty()) return;
    const std::set<std::string> asked(cited->begin(), cited->end());
    std::set<std::string> held;
    try {
        held = storedSourceIDs(asked);
    } catch (const std::exception& error) {
        log(appSubsystem, viewModelLogCategory, LogLevel::error, "Could not reconcile observation provenance after deletion: {}",
            {error.what()});
        return;
    } catch (...) {
        log(appSubsystem, viewModelLogCategory, LogLevel::error, "Could not reconcile observation provenance after deletion: {}",
            {"unknown error"});
        return;
    }
    std::unordered_set<std::string> missing;
    for (const std::string& id : asked) {
        if (!held.count(id)) missing.insert(id);
    }
    if (missing.empty()) return;
    invokeUnlessStopped(
        main,
        [&host, &missing] {
            host.setState(ObservationProvenanceManager{}.removingSources(missing, host.state()));
            host.persist();
            return true;
        },
        stop);
}

}  // namespace tarvik::BackgroundResults
