#include "taskpass/row_evidence_times.hpp"

namespace tarvik {

RowEvidenceTimes RowEvidenceTimes::fromAccounts(const BrainResponse& response, std::map<std::string, Account> accounts) {
    RowEvidenceTimes times;
    times.accounts = std::move(accounts);
    for (const DecisionAudit& audit : response.decisionAudits) {
        times.citedEvidenceIDsByRowID.try_emplace(audit.reviewedID, audit.sourceEvidenceIDs);
    }
    return times;
}

RowEvidenceTimes RowEvidenceTimes::atCallTime(Date now) {
    RowEvidenceTimes times;
    times.callTime = now;
    return times;
}

std::optional<Date> RowEvidenceTimes::time(const std::vector<std::string>& citing) const {
    if (callTime) return callTime;
    std::optional<Date> latest;
    for (const std::string& id : citing) {
        const auto account = accounts.find(id);
        if (account != accounts.end() && (!latest || account->second.windowEnd > *latest)) {
            latest = account->second.windowEnd;
        }
    }
    return latest;
}

std::optional<Date> RowEvidenceTimes::time(const std::string& rowID, const std::vector<std::string>& citing,
                                           const std::optional<PersonTaskEntry>& admitting) const {
    std::vector<std::string> ids;
    if (const auto audited = citedEvidenceIDsByRowID.find(rowID); audited != citedEvidenceIDsByRowID.end()) {
        ids = audited->second;
    }
    ids.insert(ids.end(), citing.begin(), citing.end());
    if (admitting) {
        std::erase_if(ids, [&](const std::string& id) {
            const auto account = accounts.find(id);
            return account == accounts.end() || !admitting->admits(account->second);
        });
    }
    return time(ids);
}

}  // namespace tarvik
