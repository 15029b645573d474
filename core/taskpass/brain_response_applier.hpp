#pragma once

// The one gate between a decoded brain answer and the state. Nothing in an answer is trusted:
// a change is applied only when what it cites was offered with the request, and every refusal
// is recorded. A pure computation: it returns the new state with the accepted changes, the
// diagnostic lines, the drop records and the refused-change count, and saves or logs nothing.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "brain/brain_response.hpp"
#include "brain/memory_evidence_context.hpp"
#include "memory/reconciliation_audit.hpp"
#include "model/applied_change.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

struct BrainResponseApplication {
    TarvikState state{};
    // Memory changes, then row changes, then new rows.
    std::vector<AppliedChange> appliedChanges{};
    std::vector<std::string> diagnostics{};
    std::vector<ReconciliationDrop> drops{};
    // Memory changes and row changes that were not applied.
    int64_t rejectedChangeCount = 0;

    std::vector<std::string> changeSummaries() const;

    bool operator==(const BrainResponseApplication&) const = default;
};

struct BrainResponseApplier {
    // How one caller applies an answer.
    struct Call {
        // Written as the source of every remembered fact the answer adds or updates:
        // "screen-observation", "conversation", "row-review" or "track-review".
        std::string source{};
        Date now{};
        // The task pass: rows the person typed accept only evidence written after their entry,
        // row times come from the cited accounts, and rows judged "seen" take a sighting.
        bool rowTimesFromCitedAccounts = false;
        // Background answers close rows in the app's name, leave no undo, cannot suppress rows
        // and cannot stop a typed task without naming its duplicate.
        bool isBackgroundResponse = false;
        bool allowsTrackChanges = false;
        // Rows whose decision audit disagreed with the answer's own changes: no sighting and no
        // judged stamp.
        std::set<std::string> mismatchedReviewedIDs{};
    };

    // Applies the answer to the state given, which a caller done with its own moves in rather
    // than copying. Never throws.
    BrainResponseApplication apply(const BrainResponse& response, TarvikState state, const Call& call,
                                   const MemoryEvidenceContext& memoryEvidence) const;
};

}  // namespace tarvik
