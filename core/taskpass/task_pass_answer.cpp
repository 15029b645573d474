#include "taskpass/task_pass_answer.hpp"

#include <algorithm>
#include <set>

#include "model/account.hpp"
#include "worklog/account_text.hpp"

namespace tarvik {

namespace {

std::vector<ReconciliationDrop> duplicateDetectionDrops(const BrainResponse& answer, const BrainResponse& cleaned) {
    std::set<std::string> kept;
    for (const DetectedThread& detection : cleaned.detectedThreads) kept.insert(detection.id);
    std::vector<ReconciliationDrop> drops;
    for (const DetectedThread& detection : answer.detectedThreads) {
        if (!kept.contains(detection.id)) {
            drops.emplace_back(ReconciliationDrop::Kind::detection, detection.id, "same_title_as_changed_row",
                               detection.title);
        }
    }
    return drops;
}

std::set<std::string> evidenceIDs(const EvidenceDeliveryBatch& batch) {
    std::set<std::string> ids;
    for (const Observation& observation : batch.observations) ids.insert(observation.id);
    for (const std::string& id : batch.actionEventIDs()) ids.insert(id);
    for (const std::string& id : batch.accountIDs()) ids.insert(id);
    return ids;
}

}  // namespace

std::string TaskPassAttempt::validationLine() const {
    std::string codes;
    for (const ReconciliationValidationCode code : validation.codes) {
        if (!codes.empty()) codes += ",";
        codes += rawValue(code);
    }
    return "Reconciliation validation kept the rest: codes=" + codes +
           " droppedMutations=" + std::to_string(validation.droppedMutationIDs.size()) +
           " droppedDetections=" + std::to_string(validation.droppedDetectionIDs.size()) +
           " auditsWithoutTheirChange=" + std::to_string(validation.mismatchedReviewedIDs.size());
}

TaskPassAttempt TaskPassAnswer::apply(const BrainResponse& answer, const TarvikState& state, const Offer& offer,
                                      Date now, Date checkedAt) {
    TaskPassAttempt attempt;
    const std::set<std::string> evidence = evidenceIDs(offer.batch);
    const BrainResponse cleaned = ReconciliationValidator::removingExactReplacementDuplicates(answer);
    attempt.duplicateDrops = duplicateDetectionDrops(answer, cleaned);

    std::set<Uuid> existing;
    std::map<Uuid, WorkPresentation> presentations;
    for (const PendingThread& row : state.pendingThreads) {
        existing.insert(row.id);
        if (row.workPresentation) presentations.try_emplace(row.id, *row.workPresentation);
    }
    std::map<std::string, std::string> openItems;
    for (const Account& account : offer.batch.accounts) openItems.try_emplace(account.id, Accounts::openAtEnd(account));
    attempt.validation = ReconciliationValidator().validate(cleaned, offer.candidateIDs, existing, presentations,
                                                            evidence, openItems, checkedAt);

    std::set<std::string> actionEvidence;
    for (const auto& [action, observation] : offer.batch.actionSnapshotIDs) actionEvidence.insert(observation);
    const MemoryEvidenceContext context =
        MemoryEvidenceContext::make({}, offer.batch.observations, offer.batch.accounts, {}, std::move(actionEvidence),
                                    offer.destinationCandidates, offer.destinationRevisionBaselines);
    BrainResponseApplier::Call call;
    call.source = std::string(source);
    call.now = now;
    call.rowTimesFromCitedAccounts = true;
    call.isBackgroundResponse = true;
    call.allowsTrackChanges = true;
    call.mismatchedReviewedIDs.insert(attempt.validation.mismatchedReviewedIDs.begin(),
                                      attempt.validation.mismatchedReviewedIDs.end());
    attempt.application = BrainResponseApplier().apply(attempt.validation.response, state, call, context);

    ReconciliationReceiptAuditFields fields;
    fields.modelVersion = offer.modelVersion;
    fields.promptVersion = std::string(promptVersion);
    fields.schemaVersion = std::string(schemaVersion);
    fields.inputEvidenceIDs.assign(evidence.begin(), evidence.end());
    fields.decisions = attempt.validation.response.decisionAudits;
    fields.validationRejectionCodes = attempt.validation.codes;
    for (const AppliedChange& change : attempt.application.appliedChanges) {
        fields.appliedMutationIDs.push_back(change.entityID.text());
    }
    fields.droppedItems = attempt.duplicateDrops;
    fields.droppedItems.insert(fields.droppedItems.end(), attempt.validation.drops.begin(),
                               attempt.validation.drops.end());
    fields.droppedItems.insert(fields.droppedItems.end(), attempt.application.drops.begin(),
                               attempt.application.drops.end());
    fields.persistenceOutcome = "state_saved";
    attempt.audit = ReconciliationReceiptAudit(std::move(fields));
    return attempt;
}

}  // namespace tarvik
