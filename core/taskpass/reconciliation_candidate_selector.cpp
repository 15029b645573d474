#include "taskpass/reconciliation_candidate_selector.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "taskpass/candidate_rows.hpp"

namespace tarvik {

std::vector<Uuid> ReconciliationCandidateSelector::select(const TarvikState& state) {
    std::vector<const PendingThread*> open;
    for (const PendingThread& row : state.pendingThreads) {
        if (row.isOpen()) open.push_back(&row);
    }
    std::sort(open.begin(), open.end(),
              [](const PendingThread* a, const PendingThread* b) { return CandidateRows::seenLaterFirst(*a, *b); });

    const std::set<Uuid> pinned = CandidateRows::pinned(state);

    // Ordered by id text, each row once.
    std::map<std::string, Uuid> candidates;
    for (size_t index = 0; index < open.size(); ++index) {
        if (index < recentRowLimit || pinned.contains(open[index]->id)) {
            candidates.emplace(open[index]->id.text(), open[index]->id);
        }
    }
    std::vector<Uuid> ids;
    ids.reserve(candidates.size());
    for (const auto& [text, id] : candidates) ids.push_back(id);
    return ids;
}

}  // namespace tarvik
