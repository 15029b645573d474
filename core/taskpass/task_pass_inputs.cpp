#include "taskpass/task_pass_inputs.hpp"

#include <algorithm>
#include <set>

#include "taskpass/candidate_rows.hpp"
#include "taskpass/reconciliation_candidate_selector.hpp"
#include "taskpass/row_detail_shortlist.hpp"
#include "taskpass/stale_row_cues.hpp"

namespace tarvik {

namespace {

std::vector<Account> shownAccounts(const Account& account, AccountStoring& store) {
    std::vector<Account> windows =
        store.accounts(AccountTier::window, account.windowStart.addingSeconds(-TaskPassInputs::windowLookback),
                       account.windowEnd);
    if (windows.empty()) {
        windows.push_back(account);
    } else if (windows.size() > TaskPassInputs::shownWindowAccounts) {
        windows.erase(windows.begin(), windows.end() - static_cast<std::ptrdiff_t>(TaskPassInputs::shownWindowAccounts));
    }
    for (const AccountTier tier : {AccountTier::day, AccountTier::week}) {
        const std::vector<Account> latest = store.latestAccounts(tier, 1);
        if (!latest.empty()) windows.push_back(latest.back());
    }
    return windows;
}

}  // namespace

TaskPassInputs TaskPassInputs::gather(const Account& account, const TarvikState& state, AccountStoring& store,
                                      Date now) {
    TaskPassInputs inputs;
    inputs.accounts = shownAccounts(account, store);
    inputs.openRowIDs = ReconciliationCandidateSelector::select(state);
    const std::set<Uuid> candidates(inputs.openRowIDs.begin(), inputs.openRowIDs.end());
    std::vector<PendingThread> rows;
    for (const PendingThread& row : state.pendingThreads) {
        if (candidates.contains(row.id)) rows.push_back(row);
    }
    const StaleRowCues cues;
    if (const std::optional<Date> start = cues.candidateSearchStart(rows, inputs.accounts)) {
        const std::vector<Account> earlier = store.accounts(AccountTier::window, *start, account.windowEnd);
        inputs.staleRowCues = cues.select(rows, inputs.accounts, earlier);
    }
    inputs.detailedRowIDs = RowDetailShortlist::select(rows, inputs.accounts, now);
    inputs.destinationCandidates = WorkDestinationCandidates::build(inputs.accounts);
    return inputs;
}

std::vector<Account> TaskPassInputs::evidenceAccounts() const {
    return StaleRowCues::evidenceAccounts(accounts, staleRowCues);
}

BrainRequest TaskPassInputs::request(const std::vector<BackgroundChangeDigestEntry>& backgroundChanges,
                                     const std::vector<WatchVerdictFact>& watchVerdicts) const {
    BrainRequest request;
    request.purpose = BrainPurpose::threadDiscovery;
    request.backgroundChanges = backgroundChanges;
    request.watchVerdicts = watchVerdicts;
    request.detailedThreadIDs = detailedRowIDs;
    request.reconciliationCandidateIDs = openRowIDs;
    for (const Account& account : evidenceAccounts()) request.memoryEvidenceObservationIDs.push_back(account.id);
    for (const WorkDestinationCandidate& candidate : destinationCandidates) {
        if (std::optional<ModelDestinationCandidate> model = candidate.modelEvidence()) {
            request.destinationCandidates.push_back(std::move(*model));
        }
    }
    request.taskAccounts = accounts;
    request.staleRowCues = staleRowCues;
    request.taskPassLeftOut = leftOut;
    return request;
}

TaskPassInputs TaskPassInputs::fittedToPromptLimit(
    const TarvikState& state, const std::function<size_t(const TaskPassInputs&)>& promptBytes) const {
    TaskPassInputs fitted = *this;
    while (promptBytes(fitted) > promptByteLimit) {
        std::optional<TaskPassInputs> fewer = fitted.leavingOutOneMore(state);
        if (!fewer) break;
        fitted = std::move(*fewer);
    }
    return fitted;
}

std::optional<TaskPassInputs> TaskPassInputs::leavingOutOneMore(const TarvikState& state) const {
    TaskPassInputs fewer = *this;
    TaskPassLeftOut counts = leftOut.value_or(TaskPassLeftOut{});
    if (!fewer.destinationCandidates.empty()) {
        if (fewer.destinationCandidates.back().modelEvidence()) ++counts.destinationCandidates;
        fewer.destinationCandidates.pop_back();
        fewer.leftOut = counts;
        return fewer;
    }
    const std::set<Uuid> pinned = CandidateRows::pinned(state);
    const std::set<Uuid> shown(openRowIDs.begin(), openRowIDs.end());
    const PendingThread* stalest = nullptr;
    for (const PendingThread& row : state.pendingThreads) {
        if (!shown.contains(row.id) || pinned.contains(row.id)) continue;
        if (!stalest || row.lastObservedAt < stalest->lastObservedAt ||
            (row.lastObservedAt == stalest->lastObservedAt && row.id.text() < stalest->id.text())) {
            stalest = &row;
        }
    }
    if (!stalest) return std::nullopt;
    const Uuid gone = stalest->id;
    std::erase(fewer.openRowIDs, gone);
    std::erase(fewer.detailedRowIDs, gone);
    std::erase_if(fewer.staleRowCues, [&](const StaleRowCue& cue) { return cue.threadID == gone; });
    ++counts.rows;
    fewer.leftOut = counts;
    return fewer;
}

}  // namespace tarvik
