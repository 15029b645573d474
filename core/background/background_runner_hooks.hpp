#pragma once

// What the task pass and the two reviews need beyond the scheduler's view of the view model:
// the hooks through which their answers land in the state, the failure report and analytics.
// The background windows a task pass shows and acts on are TaskPassBackgroundWindows. Main
// thread only.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "background/background_results.hpp"
#include "background/background_windows.hpp"
#include "background/reasoning_scheduler.hpp"
#include "brain/brain_request.hpp"
#include "brain/brain_response.hpp"
#include "brain/memory_evidence_context.hpp"
#include "memory/evidence_delivery.hpp"
#include "memory/observation_recurrence.hpp"
#include "model/applied_change.hpp"
#include "review/row_review.hpp"
#include "workstreams/workstream_map.hpp"

namespace tarvik {

class BackgroundRunnerViewModel : public ReasoningSchedulerViewModel {
public:
    // Shows a failure the recovery did not take to the person.
    virtual void reportBackgroundError(std::exception_ptr error) = 0;
    // The evidence-delivery reset token once the evidence store took it; none before.
    virtual std::optional<std::string> evidenceDeliveryGeneration() const = 0;
    // The state to send with the request; may stamp the remembered facts it makes relevant and
    // save.
    virtual TarvikState prepareStateForReasoning(const BrainRequest& request, Date now) = 0;
    // Applies the answer once, stamps its receipt into the state and saves; none when the
    // boundary moved, the evidence does not match or the save failed.
    virtual std::optional<EvidenceApplicationReceipt> applyDurableBackgroundResponse(
        const DurableBackgroundResponse& answer) = 0;
    // Drops the watch verdict facts with these ids from the state and saves when any went.
    virtual void consumeWatchVerdicts(const std::set<Uuid>& ids) = 0;

    // Applies the upheld closes of one review batch to the rows a review still covers and
    // saves; answers how many rows it closed in the app's name.
    virtual int64_t applyRowReviewCloses(const std::vector<RowReview::Close>& closes, Date now) = 0;
    // Removes the rows from the review queue and saves when the queue changed.
    virtual void consumeRowReviewBatch(const std::vector<Uuid>& ids, Date now) = 0;

    // Installs a new workstream map, keeping the person's own names; saves when it changed.
    virtual void replaceWorkstreamMap(WorkstreamMap map) = 0;
    // Files rows onto workstreams or areas (none unfiles); saves once when a row changed.
    virtual void applyRowWorkstreams(const std::map<Uuid, std::optional<std::string>>& workstreams) = 0;
    virtual void applyRowAreas(const std::map<Uuid, std::optional<std::string>>& areas) = 0;
    virtual void logProvenanceDiagnostics(const std::vector<std::string>& diagnostics) = 0;
    // Drops a pending chat undo that concerns one of the changes.
    virtual void invalidateUndoForAppliedChanges(const std::vector<AppliedChange>& changes) = 0;
};

}  // namespace tarvik
