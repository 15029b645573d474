#include "model/state_maintenance.hpp"

#include <algorithm>
#include <unordered_set>

#include "foundation/calendar.hpp"
#include "foundation/list_limits.hpp"
#include "model/first_run_guide.hpp"
#include "model/priority_list.hpp"
#include "model/todo_list.hpp"
#include "model/track_lifecycle_manager.hpp"

namespace tarvik {
namespace {

void removeOldClosedRows(TarvikState& state, Date cutoff) {
    std::erase_if(state.pendingThreads,
                  [&](const PendingThread& row) { return !row.isOpen() && row.lastObservedAt < cutoff; });
}

void removeOldCompletedTracks(TarvikState& state, Date cutoff) {
    std::erase_if(state.tracks, [&](const Track& track) {
        return track.status == TrackStatus::completed && track.completedAt && *track.completedAt < cutoff;
    });
}

void keepPresentMembers(TarvikState& state) {
    std::unordered_set<Uuid> present;
    for (const PendingThread& row : state.pendingThreads) present.insert(row.id);
    for (Track& track : state.tracks) {
        std::erase_if(track.memberThreadIDs, [&](const Uuid& id) { return !present.contains(id); });
    }
}

void removeOldAppliedChanges(TarvikState& state, Date cutoff) {
    std::unordered_set<Uuid> recent;
    for (const ChatMessage& message : state.conversation) {
        if (message.createdAt >= cutoff) recent.insert(message.id);
    }
    std::erase_if(state.appliedChangeSummariesByMessageID, [&](const auto& entry) { return !recent.contains(entry.first); });
    std::erase_if(state.appliedChangeReferencesByMessageID,
                  [&](const auto& entry) { return !recent.contains(entry.first); });
}

}  // namespace

TarvikState StateMaintenance::applying(TarvikState state, Date now, std::optional<int64_t> historyRetentionDays) const {
    return applying(std::move(state), now, historyRetentionDays, calendar::currentTimeZone());
}

TarvikState StateMaintenance::applying(TarvikState state, Date now, std::optional<int64_t> historyRetentionDays,
                                       std::string_view timeZone) const {
    state = TrackLifecycleManager().applying(std::move(state), now);
    FirstRunGuide::noteFirstRealRow(state, now);
    keepLast(state.rowFeedback, maximumRowFeedback);
    state.preferences.setPriorities(PriorityList::removingExpired(state.preferences.priorities(), now, timeZone));

    const Date oldestKept =
        HistoryRetention::cutoff(historyRetentionDays.value_or(state.preferences.historyRetentionDays), now);
    removeOldClosedRows(state, oldestKept);
    std::erase_if(state.heldWorkCandidates, [&](const HeldWorkCandidate& candidate) { return candidate.hasExpired(now); });
    keepLast(state.heldWorkCandidates, maximumHeldWorkCandidates);
    removeOldCompletedTracks(state, oldestKept);
    keepPresentMembers(state);
    removeOldAppliedChanges(state, oldestKept);
    TodoList::reconcile(state, now);
    return state;
}

}  // namespace tarvik
