#pragma once

// The check of a task-pass answer against what its request offered: the candidate rows, the
// rows that exist, the evidence ids and the open items of the shown accounts. An answer is never
// refused as a whole: every broken rule adds a code, and only the offending row changes and
// detections leave the answer that goes on to the applier. Decision audits always stay.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "brain/brain_response.hpp"
#include "foundation/date.hpp"
#include "foundation/uuid.hpp"
#include "memory/reconciliation_audit.hpp"
#include "model/work_presentation.hpp"
#include "taskpass/reconciliation_validation_code.hpp"
#include "taskpass/work_presentation_validator.hpp"

namespace tarvik {

struct ReconciliationValidation {
    // Every code raised, once each, in the order of their texts.
    std::vector<ReconciliationValidationCode> codes{};
    // The answer with unchanged audits filled in, without the dropped row changes and
    // detections, and with the rescued presentations of kept-previous-state revisions.
    BrainResponse response{};
    // Sorted, each once.
    std::vector<std::string> droppedMutationIDs{};
    std::vector<std::string> droppedDetectionIDs{};
    // One per refusal in the order found, without exact repeats.
    std::vector<ReconciliationDrop> drops{};
    // Revisions kept with the previous presentation's state, not dropped; sorted.
    std::vector<std::string> keptPreviousStateMutationIDs{};
    // Candidate rows whose audit disagreed with the answer's changes; sorted, each once.
    std::vector<std::string> mismatchedReviewedIDs{};

    bool isValid() const { return codes.empty(); }
    bool operator==(const ReconciliationValidation&) const = default;
};

struct ReconciliationValidator {
    static constexpr size_t auditFloor = 32;
    static constexpr size_t maximumRationaleCharacters = 240;
    static constexpr size_t maximumAuditEvidenceIDs = 12;

    // Checks the answer (after filling unchanged audits). Row ids compare exactly as upper-case
    // UUID texts: a lower-case id in an answer matches nothing. Never fails.
    ReconciliationValidation validate(const BrainResponse& answer, const std::vector<Uuid>& candidateIDs,
                                      const std::set<Uuid>& existingThreadIDs,
                                      const std::map<Uuid, WorkPresentation>& existingPresentations,
                                      const std::set<std::string>& evidenceIDs,
                                      const std::map<std::string, std::string>& openItemsByAccountID,
                                      Date now) const;

    // Without the detections whose trimmed title is exactly the trimmed title of a row change.
    static BrainResponse removingExactReplacementDuplicates(const BrainResponse& answer);

    // Every candidate the answer does not audit gets an `unchanged` audit, in candidate order,
    // the audits of other rows following; an answer auditing every candidate is unchanged.
    static BrainResponse fillingUnchangedAudits(const BrainResponse& answer, const std::vector<Uuid>& candidateIDs);

    // Lower-cased runs of letters and numbers joined by one space: "Reply to the author's PR
    // #42!" gives "reply to the author s pr 42".
    static std::string comparableOpenItem(std::string_view text);

private:
    WorkPresentationValidator presentationValidator_;
};

}  // namespace tarvik
