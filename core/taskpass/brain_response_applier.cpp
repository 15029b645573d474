#include "taskpass/brain_response_applier.hpp"

#include <algorithm>

#include "taskpass/answer_steps.hpp"
#include "workstreams/track_lifecycle_manager.hpp"

namespace tarvik {

namespace {

// Whether every cited id is an offered account written from the entry's evidence floor on;
// nothing cited counts as not admitted.
bool citesOnlyAdmittedAccounts(const std::vector<std::string>& cited, const PersonTaskEntry& entry,
                               const MemoryEvidenceContext& context) {
    if (cited.empty()) return false;
    return std::all_of(cited.begin(), cited.end(), [&](const std::string& id) {
        const auto account = context.accounts.find(id);
        return account != context.accounts.end() && entry.admits(account->second);
    });
}

bool names(std::string_view text, const Uuid& id) {
    const std::optional<Uuid> parsed = Uuid::parse(text);
    return parsed && *parsed == id;
}

// A background answer may change a row the person typed only on accounts written after it was
// entered: the row's changes and audits go otherwise, and so do detections restating it.
void filterByPersonEntries(BrainResponse& answer, const TarvikState& state, const MemoryEvidenceContext& context,
                           std::set<std::string>& skipping, AnswerLedger& ledger) {
    for (const PendingThread& row : state.pendingThreads) {
        if (!row.personEntry) continue;
        std::vector<std::string> cited;
        bool hasChange = false;
        bool foldsIntoDuplicate = false;
        for (const DecisionAudit& audit : answer.decisionAudits) {
            if (names(audit.reviewedID, row.id)) {
                cited.insert(cited.end(), audit.sourceEvidenceIDs.begin(), audit.sourceEvidenceIDs.end());
            }
        }
        for (const ThreadChange& change : answer.threadChanges) {
            if (!names(change.id, row.id)) continue;
            hasChange = true;
            if (change.action == ThreadChangeAction::stop && change.duplicateOfThreadID) foldsIntoDuplicate = true;
            const std::vector<std::string> ids =
                AnswerChecks::citedIDs(change.sourceObservationIDs, change.interpretation, change.anchors);
            cited.insert(cited.end(), ids.begin(), ids.end());
        }
        if (foldsIntoDuplicate) continue;
        const bool auditsOnlyCitingNothing = !hasChange && cited.empty();
        if (auditsOnlyCitingNothing || citesOnlyAdmittedAccounts(cited, *row.personEntry, context)) continue;

        std::erase_if(answer.decisionAudits, [&](const DecisionAudit& audit) { return names(audit.reviewedID, row.id); });
        std::erase_if(answer.threadChanges, [&](const ThreadChange& change) { return names(change.id, row.id); });
        const std::string idText = row.id.text();
        skipping.insert(idText);
        ledger.drops.emplace_back(ReconciliationDrop::Kind::change, idText, "before_person_entry");
    }

    std::erase_if(answer.detectedThreads, [&](const DetectedThread& detection) {
        if (!detection.restatesThreadID) return false;
        const std::optional<Uuid> restated = Uuid::parse(*detection.restatesThreadID);
        if (!restated) return false;
        const auto row = std::find_if(state.pendingThreads.begin(), state.pendingThreads.end(),
                                      [&](const PendingThread& candidate) { return candidate.id == *restated; });
        if (row == state.pendingThreads.end() || !row->personEntry) return false;
        const std::vector<std::string> cited =
            AnswerChecks::citedIDs(detection.sourceObservationIDs, detection.interpretation, detection.anchors);
        if (citesOnlyAdmittedAccounts(cited, *row->personEntry, context)) return false;
        ledger.drops.emplace_back(ReconciliationDrop::Kind::detection, detection.id, "before_person_entry",
                                  detection.title);
        return true;
    });
}

}  // namespace

std::vector<std::string> BrainResponseApplication::changeSummaries() const {
    std::vector<std::string> summaries;
    for (const AppliedChange& change : appliedChanges) summaries.push_back(change.summary);
    return summaries;
}

BrainResponseApplication BrainResponseApplier::apply(const BrainResponse& response, TarvikState state,
                                                     const Call& call, const MemoryEvidenceContext& memoryEvidence) const {
    BrainResponse answer = response;
    BrainResponseApplication result;
    result.state = std::move(state);
    AnswerLedger ledger;
    std::set<std::string> skipping = call.mismatchedReviewedIDs;

    if (call.rowTimesFromCitedAccounts) filterByPersonEntries(answer, result.state, memoryEvidence, skipping, ledger);
    const RowEvidenceTimes rowTimes = call.rowTimesFromCitedAccounts
                                          ? RowEvidenceTimes::fromAccounts(answer, memoryEvidence.accounts)
                                          : RowEvidenceTimes::atCallTime(call.now);
    for (const ReconciliationDrop& drop : ledger.drops) {
        ledger.diagnostics.push_back("Dropped " + drop.kind + " " + drop.id + ": before_person_entry.");
    }

    std::vector<AppliedChange> applied =
        AnswerSteps::applyMemories(answer, result.state, call.source, call.now, memoryEvidence, ledger);
    std::set<Uuid> mergeSurvivors;
    std::vector<AppliedChange> rows =
        AnswerSteps::applyThreadChanges(answer.threadChanges, result.state, call.isBackgroundResponse, mergeSurvivors,
                                        call.now, rowTimes, memoryEvidence, ledger);
    applied.insert(applied.end(), rows.begin(), rows.end());
    if (call.rowTimesFromCitedAccounts) AnswerSteps::applySeenRows(answer.decisionAudits, skipping, result.state, rowTimes);
    std::vector<AppliedChange> created =
        AnswerSteps::applyDetectedThreads(answer.detectedThreads, result.state, call.now, rowTimes, memoryEvidence, ledger);
    applied.insert(applied.end(), created.begin(), created.end());
    if (call.allowsTrackChanges) {
        AnswerSteps::applyTrackChanges(answer.trackChanges, result.state, mergeSurvivors, call.now, memoryEvidence, ledger);
    }
    result.state = TrackLifecycleManager().applying(std::move(result.state), call.now);
    AnswerSteps::stampJudgedRows(answer.decisionAudits, skipping, result.state, call.now);

    result.appliedChanges = std::move(applied);
    result.diagnostics = std::move(ledger.diagnostics);
    result.drops = std::move(ledger.drops);
    result.rejectedChangeCount = ledger.rejectedChangeCount;
    return result;
}

}  // namespace tarvik
