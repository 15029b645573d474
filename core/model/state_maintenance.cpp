#include "model/state_maintenance.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "foundation/calendar.hpp"
#include "foundation/list_limits.hpp"
#include "model/first_run_guide.hpp"
#include "model/priority_list.hpp"
#include "model/row_index.hpp"
#include "model/todo_list.hpp"

namespace tarvik {
namespace {

// The counts of what maintenance only removes from.
struct Shape {
    size_t rows = 0;
    size_t rowFeedback = 0;
    size_t heldWorkCandidates = 0;
    size_t tracks = 0;
    size_t trackMembers = 0;
    size_t appliedChangeSummaries = 0;
    size_t appliedChangeReferences = 0;
    bool operator==(const Shape&) const = default;
};

Shape shapeOf(const TarvikState& state) {
    Shape shape{.rows = state.pendingThreads.size(),
                .rowFeedback = state.rowFeedback.size(),
                .heldWorkCandidates = state.heldWorkCandidates.size(),
                .tracks = state.tracks.size(),
                .appliedChangeSummaries = state.appliedChangeSummariesByMessageID.size(),
                .appliedChangeReferences = state.appliedChangeReferencesByMessageID.size()};
    for (const Track& track : state.tracks) shape.trackMembers += track.memberThreadIDs.size();
    return shape;
}

// Whether any row went.
bool removeOldClosedRows(TarvikState& state, Date cutoff) {
    return erase_if(state.pendingThreads,
                    [&](const PendingThread& row) { return !row.isOpen() && row.lastObservedAt < cutoff; }) > 0;
}

void removeOldCompletedTracks(TarvikState& state, Date cutoff) {
    std::erase_if(state.tracks, [&](const Track& track) {
        return track.status == TrackStatus::completed && track.completedAt && *track.completedAt < cutoff;
    });
}

void keepPresentMembers(TarvikState& state, const RowIndex& rows) {
    for (Track& track : state.tracks) {
        std::erase_if(track.memberThreadIDs, [&](const Uuid& id) { return !rows.contains(id); });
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
    apply(state, now, historyRetentionDays);
    return state;
}

TarvikState StateMaintenance::applying(TarvikState state, Date now, std::optional<int64_t> historyRetentionDays,
                                       std::string_view timeZone) const {
    apply(state, now, historyRetentionDays, timeZone);
    return state;
}

bool StateMaintenance::apply(TarvikState& state, Date now, std::optional<int64_t> historyRetentionDays) const {
    return apply(state, now, historyRetentionDays, calendar::currentTimeZone());
}

bool StateMaintenance::apply(TarvikState& state, Date now, std::optional<int64_t> historyRetentionDays,
                             std::string_view timeZone) const {
    // Rows, feedback, held candidates, tracks and applied-change records are only ever removed
    // here, so their counts tell whether they changed; what is rewritten is small and compared
    // whole.
    const Shape before = shapeOf(state);
    const std::vector<Track> tracksBefore = state.tracks;
    const std::optional<Date> firstRealRowBefore = state.preferences.firstRealRowSeenAt;
    const std::optional<std::vector<PriorityLine>> prioritiesBefore = state.preferences.priorityLines;
    const std::vector<TodoEntry> todoBefore = state.todoEntries;
    const std::vector<ClosedTodoEntry> closedTodoBefore = state.closedTodoEntries;

    // One index of the rows serves every step that looks rows up; rows are only read until the
    // old closed ones go, and the index is made again only when some did.
    RowIndex rows = indexRows(state.pendingThreads);
    bringTracksInLine(state, rows, now);
    FirstRunGuide::noteFirstRealRow(state, now);
    keepLast(state.rowFeedback, maximumRowFeedback);
    state.preferences.setPriorities(PriorityList::removingExpired(state.preferences.priorities(), now, timeZone));
    const bool prioritiesChanged = state.preferences.priorityLines != prioritiesBefore;

    const Date oldestKept =
        HistoryRetention::cutoff(historyRetentionDays.value_or(state.preferences.historyRetentionDays), now);
    if (removeOldClosedRows(state, oldestKept)) rows = indexRows(state.pendingThreads);
    std::erase_if(state.heldWorkCandidates, [&](const HeldWorkCandidate& candidate) { return candidate.hasExpired(now); });
    keepLast(state.heldWorkCandidates, maximumHeldWorkCandidates);
    const bool tracksChanged = state.tracks != tracksBefore;
    removeOldCompletedTracks(state, oldestKept);
    keepPresentMembers(state, rows);
    removeOldAppliedChanges(state, oldestKept);
    TodoList::reconcile(state, rows, now);

    return tracksChanged || prioritiesChanged || !(shapeOf(state) == before) ||
           state.preferences.firstRealRowSeenAt != firstRealRowBefore || state.todoEntries != todoBefore ||
           state.closedTodoEntries != closedTodoBefore;
}

}  // namespace tarvik
