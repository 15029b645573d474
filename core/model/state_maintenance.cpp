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

bool hasExpiringPriorities(const TarvikPreferences& preferences) {
    return preferences.priorityLines && std::any_of(preferences.priorityLines->begin(), preferences.priorityLines->end(),
                                                    [](const PriorityLine& line) { return line.until.has_value(); });
}

// Whether a line went, or an empty list was cleared.
bool removeExpiredPriorities(TarvikPreferences& preferences, Date now, std::string_view timeZone) {
    if (!preferences.priorityLines) return false;
    const size_t before = preferences.priorityLines->size();
    if (hasExpiringPriorities(preferences)) {
        preferences.setPriorities(PriorityList::removingExpired(*preferences.priorityLines, now, timeZone));
    } else if (before == 0) {
        preferences.setPriorities({});
    }
    return !preferences.priorityLines || preferences.priorityLines->size() != before;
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
    KeptRowIndex rows;
    return apply(state, now, historyRetentionDays, rows);
}

bool StateMaintenance::apply(TarvikState& state, Date now, std::optional<int64_t> historyRetentionDays,
                             std::string_view timeZone) const {
    KeptRowIndex rows;
    return apply(state, now, historyRetentionDays, timeZone, rows);
}

bool StateMaintenance::apply(TarvikState& state, Date now, std::optional<int64_t> historyRetentionDays,
                             KeptRowIndex& rows) const {
    // Finding the device's time zone asks the system each time: only a line's end day needs it.
    return apply(state, now, historyRetentionDays,
                 hasExpiringPriorities(state.preferences) ? calendar::currentTimeZone() : std::string(), rows);
}

bool StateMaintenance::apply(TarvikState& state, Date now, std::optional<int64_t> historyRetentionDays,
                             std::string_view timeZone, KeptRowIndex& kept) const {
    // Rows, feedback, held candidates, tracks and applied-change records are only ever removed
    // here, so their counts tell whether they changed; the steps that rewrite say themselves
    // whether they did, so nothing is copied to be compared.
    const Shape before = shapeOf(state);
    const std::optional<Date> firstRealRowBefore = state.preferences.firstRealRowSeenAt;

    // One index of the rows serves every step that looks rows up; rows are only read until the
    // old closed ones go, and the index is made again only when some did.
    const RowIndex* rows = &kept.of(state.pendingThreads);
    const bool tracksChanged = bringTracksInLine(state, *rows, now);
    FirstRunGuide::noteFirstRealRow(state, now);
    keepLast(state.rowFeedback, maximumRowFeedback);
    const bool prioritiesChanged = removeExpiredPriorities(state.preferences, now, timeZone);

    const Date oldestKept =
        HistoryRetention::cutoff(historyRetentionDays.value_or(state.preferences.historyRetentionDays), now);
    if (removeOldClosedRows(state, oldestKept)) rows = &kept.of(state.pendingThreads);
    std::erase_if(state.heldWorkCandidates, [&](const HeldWorkCandidate& candidate) { return candidate.hasExpired(now); });
    keepLast(state.heldWorkCandidates, maximumHeldWorkCandidates);
    removeOldCompletedTracks(state, oldestKept);
    keepPresentMembers(state, *rows);
    removeOldAppliedChanges(state, oldestKept);
    const bool todoChanged = TodoList::reconcile(state, *rows, now);

    return tracksChanged || prioritiesChanged || todoChanged || !(shapeOf(state) == before) ||
           state.preferences.firstRealRowSeenAt != firstRealRowBefore;
}

}  // namespace tarvik
