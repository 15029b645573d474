#pragma once

// One task-pass answer from the decoded answer to the new state and the attempt's audit: the
// detections that merely repeat a changed row's new title go, the answer is checked against
// what the pass offered, what survives is applied, and every refusal is recorded. The caller
// keeps the result only while the request's evidence boundary holds, saves the state, logs and
// stores the audit.

#include <string>
#include <string_view>
#include <vector>

#include "brain/brain_response.hpp"
#include "brain/memory_evidence_context.hpp"
#include "memory/evidence_delivery.hpp"
#include "memory/reconciliation_audit.hpp"
#include "model/tarvik_state.hpp"
#include "taskpass/brain_response_applier.hpp"
#include "taskpass/reconciliation_validator.hpp"

namespace tarvik {

struct TaskPassAttempt {
    // Detections dropped for repeating a changed row's new title, in answer order.
    std::vector<ReconciliationDrop> duplicateDrops{};
    ReconciliationValidation validation{};
    BrainResponseApplication application{};
    // The audit of the attempt, with the outcome "state_saved".
    ReconciliationReceiptAudit audit{};

    // The log line of a check that raised codes: "Reconciliation validation kept the rest:
    // codes=… droppedMutations=… droppedDetections=… auditsWithoutTheirChange=…".
    std::string validationLine() const;
};

struct TaskPassAnswer {
    static constexpr std::string_view source = "screen-observation";
    static constexpr std::string_view promptVersion = "reconcile-first-v13";
    static constexpr std::string_view schemaVersion = "brain-response-v7";

    // What one pass offered: its evidence batch (for the task pass, the accounts it showed), the
    // destination candidates, the rows' destinations when the request was built, and the
    // candidate rows in the order the prompt listed them.
    struct Offer {
        EvidenceDeliveryBatch batch{};
        std::vector<WorkDestinationCandidate> destinationCandidates{};
        std::vector<DestinationRevisionBaseline> destinationRevisionBaselines{};
        std::vector<Uuid> candidateIDs{};
        std::string modelVersion{};
    };

    // Checks the answer at `checkedAt` and applies what survives at `now`, row times taken from
    // the cited accounts. Pure: nothing is saved, logged or stored.
    static TaskPassAttempt apply(const BrainResponse& answer, const TarvikState& state, const Offer& offer, Date now,
                                 Date checkedAt);
};

}  // namespace tarvik
