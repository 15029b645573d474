#pragma once

// The rule codes with which the task pass's answer check rejects parts of an answer. Codes
// order by their texts wherever they are sorted.

#include "foundation/json.hpp"

namespace tarvik {

enum class ReconciliationValidationCode {
    tooManyDecisions,
    missingDisposition,
    duplicateDisposition,
    misorderedDisposition,
    unknownReviewedID,
    unknownEvidenceID,
    invalidRationale,
    conflictingMutation,
    unauditedMutation,
    dispositionMismatch,
    unsupportedOpenItem,
    unsupportedOwnership,
    unsupportedWhoseMove,
    waitingIsYourMove,
    waitingWithoutBlocker,
    elapsedBlockerDate,
    noMoveOwed,
};
TARVIK_ENUM_NAMES(ReconciliationValidationCode,
                  {ReconciliationValidationCode::tooManyDecisions, "too_many_decisions"},
                  {ReconciliationValidationCode::missingDisposition, "missing_disposition"},
                  {ReconciliationValidationCode::duplicateDisposition, "duplicate_disposition"},
                  {ReconciliationValidationCode::misorderedDisposition, "misordered_disposition"},
                  {ReconciliationValidationCode::unknownReviewedID, "unknown_reviewed_id"},
                  {ReconciliationValidationCode::unknownEvidenceID, "unknown_evidence_id"},
                  {ReconciliationValidationCode::invalidRationale, "invalid_rationale"},
                  {ReconciliationValidationCode::conflictingMutation, "conflicting_mutation"},
                  {ReconciliationValidationCode::unauditedMutation, "unaudited_mutation"},
                  {ReconciliationValidationCode::dispositionMismatch, "disposition_mismatch"},
                  {ReconciliationValidationCode::unsupportedOpenItem, "unsupported_open_item"},
                  {ReconciliationValidationCode::unsupportedOwnership, "unsupported_ownership"},
                  {ReconciliationValidationCode::unsupportedWhoseMove, "unsupported_whose_move"},
                  {ReconciliationValidationCode::waitingIsYourMove, "waiting_is_your_move"},
                  {ReconciliationValidationCode::waitingWithoutBlocker, "waiting_without_blocker"},
                  {ReconciliationValidationCode::elapsedBlockerDate, "elapsed_blocker_date"},
                  {ReconciliationValidationCode::noMoveOwed, "no_move_owed"});

}  // namespace tarvik
