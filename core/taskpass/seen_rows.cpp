#include "taskpass/answer_steps.hpp"

namespace tarvik::AnswerSteps {

void applySeenRows(const std::vector<DecisionAudit>& audits, const std::set<std::string>& skipping,
                   TarvikState& state, const RowEvidenceTimes& rowTimes) {
    for (const DecisionAudit& audit : audits) {
        if (audit.disposition != ReconciliationDisposition::seen || skipping.contains(audit.reviewedID)) continue;
        const std::optional<Uuid> id = Uuid::parse(audit.reviewedID);
        PendingThread* row = id ? findRow(state.pendingThreads, *id) : nullptr;
        if (!row || !row->isOpen()) continue;
        if (const std::optional<Date> at = rowTimes.time(audit.reviewedID, {}, std::nullopt)) {
            row->recordSighting(*at, rowTimes.usesAccounts());
        }
    }
}

void stampJudgedRows(const std::vector<DecisionAudit>& audits, const std::set<std::string>& skipping,
                     TarvikState& state, Date now) {
    std::set<Uuid> judged;
    for (const DecisionAudit& audit : audits) {
        if (skipping.contains(audit.reviewedID)) continue;
        if (const std::optional<Uuid> id = Uuid::parse(audit.reviewedID)) judged.insert(*id);
    }
    if (judged.empty()) return;
    for (PendingThread& row : state.pendingThreads) {
        if (judged.contains(row.id)) row.lastJudgedAt = now;
    }
}

}  // namespace tarvik::AnswerSteps
