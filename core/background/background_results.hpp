#pragma once

// How background work changes the saved state: the task pass's answer applied once per evidence
// generation and state revision, the work-log cursors, the row review's queue and closes, the
// workstream map and the filing of rows, watch verdicts, displaced rows and citations of
// captures the database no longer holds. The rules live here; the view model lends its state
// and its saves through BackgroundResultsHost. Main thread unless marked blocking.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "background/background_task_watch.hpp"
#include "brain/brain_request.hpp"
#include "brain/brain_response.hpp"
#include "brain/memory_evidence_context.hpp"
#include "foundation/executor.hpp"
#include "memory/evidence_delivery.hpp"
#include "memory/evidence_delivery_state.hpp"
#include "memory/observation_recurrence.hpp"
#include "memory/reconciliation_audit.hpp"
#include "model/applied_change.hpp"
#include "model/tarvik_state.hpp"
#include "review/row_review.hpp"
#include "taskpass/reconciliation_validator.hpp"
#include "sources/work_destination_candidates.hpp"
#include "workstreams/workstream_map.hpp"

namespace tarvik {

// What the rules need of the view model. Main thread.
class BackgroundResultsHost {
public:
    virtual ~BackgroundResultsHost() = default;
    virtual const TarvikState& state() const = 0;
    // Publishes a changed state; it is saved by persist().
    virtual void setState(TarvikState state) = 0;
    // The general save (its upkeep, one retry, the failure text); true when it was written.
    virtual bool persist() = 0;
    // Writes exactly this state with one retry, throwing the second error; sets the last saved
    // state on success.
    virtual void saveLocalStateWithRetry(const TarvikState& state) = 0;
    // After a direct save: records whether it worked and shows the save-failure text, or clears
    // one that nothing else explains.
    virtual void noteLocalStateSave(bool succeeded) = 0;
    // True once the memory database has taken the current evidence generation.
    virtual bool evidenceDeliveryStoreReady() const = 0;
    // The clock of the state's upkeep.
    virtual Date stateMaintenanceNow() const = 0;
    // Queued memory-database writes, run in order after everything queued before.
    virtual void enqueueReconciliationAttempt(ReconciliationAttemptAudit attempt) = 0;
    virtual void enqueueReplaceMemories(std::vector<MemoryRecord> memories) = 0;
    // Drops a pending chat undo that concerns one of these changes.
    virtual void invalidateUndoForAppliedChanges(const std::vector<AppliedChange>& changes) = 0;
};

// The arguments of one task-pass answer's application.
struct DurableBackgroundResponse {
    BrainResponse response{};
    // Taken before the request was sent.
    EvidenceRequestBoundary boundary{};
    EvidenceDeliveryBatch batch{};
    // The source of every change: "screen-observation" for the task pass.
    std::string source{};
    Date now{};
    bool rowTimesFromCitedAccounts = false;
    std::vector<ObservationRecurrence> memoryEvidenceRecurrences{};
    std::vector<WorkDestinationCandidate> destinationCandidates{};
    std::vector<DestinationRevisionBaseline> destinationRevisionBaselines{};
    std::string modelVersion{};
    // The candidate rows in the order the prompt gave them.
    std::vector<Uuid> reconciliationCandidateIDs{};
    bool deferEvidenceAcknowledgement = false;
    std::string reconciliationPromptVersion{};
    std::string reconciliationSchemaVersion{};
};

namespace BackgroundResults {

inline constexpr int64_t relevantMemoryLimit = 12;

// The view model's log of an answer the validation refused parts of (nothing for a valid one),
// and of the applier's provenance diagnostics (private).
void logReconciliationValidation(const ReconciliationValidation& validation);
void logProvenanceDiagnostics(const std::vector<std::string>& diagnostics);

// The reset token and state revision a background answer is tied to; none while the evidence
// store is not ready or no token has been minted.
std::optional<EvidenceRequestBoundary> evidenceRequestBoundary(const BackgroundResultsHost& host);

// The state to send with a request: the remembered facts relevant to its message are stamped
// as read at `now` and saved; with none relevant, the state unchanged and nothing saved.
TarvikState prepareStateForReasoning(BackgroundResultsHost& host, const BrainRequest& request, Date now);

// Validates, applies, stamps and saves one task-pass answer. None, with nothing changed, when
// the boundary moved (checked before, after applying and after saving), when deferred evidence
// is outstanding for other evidence, or when the save failed (then the attempt is recorded as
// "state_save_failed" and the failure text shown). On success the new state is published and
// the receipt returned; acknowledging it is the caller's.
std::optional<EvidenceApplicationReceipt> applyDurableBackgroundResponse(BackgroundResultsHost& host,
                                                                         const DurableBackgroundResponse& answer);

// Cursor moves; each only forward, saving when it moved.
void markAccounted(BackgroundResultsHost& host, AccountTier tier, Date through);
void markTaskPassed(BackgroundResultsHost& host, Date through);
// Set once; later calls change nothing.
void markAccountBackfillComplete(BackgroundResultsHost& host, Date at);

// The row review's batch leaves the queue; saved when the state changed.
void consumeRowReviewBatch(BackgroundResultsHost& host, const std::vector<Uuid>& rows, Date now);
// Applies the upheld closes whose rows a review still covers (done resolves, anything else
// stops) in the app's name, and saves. Answers how many of them the state now shows closed by
// the app; 0, with nothing saved, when none of the rows is still covered.
int64_t applyRowReviewCloses(BackgroundResultsHost& host, const std::vector<RowReview::Close>& closes, Date now);
// Installs the map with the person's own names kept; nothing when that equals the current map.
void replaceWorkstreamMap(BackgroundResultsHost& host, const WorkstreamMap& map);
// Files the named rows (none unfiles); one save when any row changed.
void applyRowWorkstreams(BackgroundResultsHost& host, const std::map<Uuid, std::optional<std::string>>& filings);
void applyRowAreas(BackgroundResultsHost& host, const std::map<Uuid, std::optional<std::string>>& filings);

// Puts the verdict first, replacing an earlier one of the same watch, keeps the 12 newest, and
// saves.
void recordWatchVerdict(BackgroundResultsHost& host, const WatchVerdictFact& verdict);
// Drops the verdicts a task pass showed; saves only when one went.
void consumeWatchVerdicts(BackgroundResultsHost& host, const std::set<Uuid>& ids);
// Moves rows displaced by newer work to later and saves; their ids, or none and no save.
std::vector<Uuid> demoteDisplacedWork(BackgroundResultsHost& host, const std::set<int64_t>& activityBuckets, Date now);

// Blocking, away from the main thread: removes the state's citations of captures the database
// no longer holds (`storedSourceIDs` answers which of the given ids it holds), applied on the
// main thread to the state current after the read, and saves. A failed read is logged and
// changes nothing. Once `stop` is requested (the quit begins; on the main thread) a wait for the
// main thread ends at once and nothing more happens.
void reconcileStoredObservationProvenance(MainExecutor& main, BackgroundResultsHost& host,
                                          const std::function<std::set<std::string>(const std::set<std::string>&)>& storedSourceIDs,
                                          std::stop_token stop = {});

}  // namespace BackgroundResults

}  // namespace tarvik
