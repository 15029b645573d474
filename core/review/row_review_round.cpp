#include <algorithm>
#include <map>
#include <set>

#include "review/row_review.hpp"
#include "taskpass/reconciliation_candidate_selector.hpp"

namespace tarvik::RowReview {

bool isDue(const RowReviewState& review, Date now) {
    if (!review.queue.empty()) return false;
    return !review.lastStartedAt || now.secondsSince(*review.lastStartedAt) >= interval;
}

bool startIfDue(TarvikState& state, Date now) {
    if (!isDue(state.rowReview, now)) return false;
    std::vector<Uuid> queue;
    for (const PendingThread& row : selectedRows(state, now)) queue.push_back(row.id);
    state.rowReview.lastStartedAt = now;
    state.rowReview.queue = std::move(queue);
    return true;
}

std::vector<PendingThread> selectedRows(const TarvikState& state, Date now) {
    const std::vector<Uuid> candidateList = ReconciliationCandidateSelector::select(state);
    const std::set<Uuid> candidates(candidateList.begin(), candidateList.end());
    std::set<Uuid> todo;
    for (const TodoEntry& entry : state.todoEntries) todo.insert(entry.threadID);

    std::vector<PendingThread> selected;
    for (const PendingThread& row : state.pendingThreads) {
        if (!row.isOpen() || todo.contains(row.id) || row.isTypedTask() || candidates.contains(row.id)) continue;
        if (now.secondsSince(row.lastObservedAt) < notSeenFor) continue;
        selected.push_back(row);
    }
    std::sort(selected.begin(), selected.end(), [](const PendingThread& a, const PendingThread& b) {
        const std::string& areaA = a.areaID ? *a.areaID : std::string();
        const std::string& areaB = b.areaID ? *b.areaID : std::string();
        if (areaA != areaB) return areaA < areaB;
        if (a.lastObservedAt != b.lastObservedAt) return a.lastObservedAt < b.lastObservedAt;
        return a.id.text() < b.id.text();
    });
    return selected;
}

std::optional<Batch> nextBatch(const TarvikState& state, Date now) {
    const std::vector<Uuid>& queue = state.rowReview.queue;
    if (queue.empty()) return std::nullopt;
    std::map<Uuid, PendingThread> selectable;
    for (PendingThread& row : selectedRows(state, now)) selectable.emplace(row.id, std::move(row));

    Batch batch;
    for (const Uuid& id : queue) {
        const auto found = selectable.find(id);
        if (found == selectable.end()) {
            // Dropped only at the front; behind a taken row it waits for a later batch.
            if (batch.rows.empty()) batch.consumed.push_back(id);
            continue;
        }
        if (!batch.rows.empty() && found->second.areaID != batch.rows.front().areaID) break;
        if (batch.rows.size() == rowsPerCall) break;
        batch.rows.push_back(found->second);
        batch.consumed.push_back(id);
    }
    if (batch.rows.empty()) batch.consumed = queue;
    return batch;
}

void consume(const std::vector<Uuid>& ids, TarvikState& state, Date) {
    const std::set<Uuid> gone(ids.begin(), ids.end());
    std::erase_if(state.rowReview.queue, [&](const Uuid& id) { return gone.contains(id); });
}

}  // namespace tarvik::RowReview
