#include "model/row_action_manager.hpp"

#include <algorithm>
#include <unordered_set>

#include "foundation/list_limits.hpp"
#include "foundation/text.hpp"
#include "model/row_lookup.hpp"
#include "model/todo_list.hpp"
#include "model/track_lifecycle_manager.hpp"

namespace tarvik {
namespace {

PendingThread* openTypedTask(RowList& rows, const Uuid& id) {
    // Looked for through the const list, so only the row found is made this state's own.
    const auto found = std::find_if(rows.cbegin(), rows.cend(), [&](const PendingThread& row) {
        return row.id == id && row.isTypedTask() && row.isOpen();
    });
    return found == rows.cend() ? nullptr : &rows[static_cast<size_t>(found - rows.cbegin())];
}

std::optional<std::string> validTitle(const std::string& title) {
    std::string trimmed = text::trimmingWhiteSpaceAndNewlines(title);
    if (trimmed.empty() || text::graphemeCount(trimmed) > RowActionManager::maximumTitleCharacters) return std::nullopt;
    return trimmed;
}

TarvikState tracksFollow(const TarvikState& state, Date now) { return TrackLifecycleManager().applying(state, now); }

void boundFeedback(std::vector<RowFeedback>& feedback) {
    keepLast(feedback, RowActionManager::maximumRowFeedback);
}

struct Closing {
    ThreadStatus status;
    RowCloseSource closer;
    RowActionOutcome outcome;
    std::optional<std::string> note;
};

TarvikState closing(const std::vector<Uuid>& threadIDs, TarvikState state, Date now, const Closing& how) {
    for (const Uuid& id : threadIDs) {
        PendingThread* row = findRow(state.pendingThreads, id);
        if (!row) continue;
        row->close(how.status, how.closer);
        row->lastObservedAt = now;
        state.rowFeedback.push_back(RowFeedback{Uuid::random(), id, how.outcome, how.note, now});
    }
    boundFeedback(state.rowFeedback);
    return tracksFollow(state, now);
}

}  // namespace

std::optional<RowActionManager::AddedTypedTask> RowActionManager::addTypedTask(const std::string& title,
                                                                               const TarvikState& state, Date now) const {
    const std::optional<std::string> trimmed = validTitle(title);
    if (!trimmed) return std::nullopt;
    PendingThread row({
        .id = Uuid::random(),
        .kind = "task",
        .title = *trimmed,
        .status = ThreadStatus::pending,
        .detectedAt = now,
        .checkBackAt = now,
        .lastObservedAt = now,
        .importance = ThreadImportance::normal,
        .timingBasis = TimingEstimateBasis::conservativeFallback,
        .evidenceBasis = WorkEvidenceBasis::workObserved,
        .personEntry = PersonTaskEntry({.addedAt = now, .evidenceFloor = now}),
    });

    AddedTypedTask added{state, row.id};
    added.state.pendingThreads.push_back(std::move(row));
    added.state.todoEntries.insert(added.state.todoEntries.begin(), TodoEntry{added.id, now});
    return added;
}

std::optional<TarvikState> RowActionManager::renameTypedTask(const Uuid& id, const std::string& title,
                                                             const TarvikState& state) const {
    TarvikState changed = state;
    if (!renameTypedTaskInPlace(id, title, changed)) return std::nullopt;
    return changed;
}

std::optional<PendingThread> RowActionManager::renameTypedTaskInPlace(const Uuid& id, const std::string& title,
                                                                      TarvikState& state) const {
    const std::optional<std::string> trimmed = validTitle(title);
    if (!trimmed) return std::nullopt;
    PendingThread* row = openTypedTask(state.pendingThreads, id);
    if (!row) return std::nullopt;
    std::optional<PendingThread> before = *row;
    row->title = *trimmed;
    return before;
}

std::optional<TarvikState> RowActionManager::editTypedDescription(const Uuid& id, const std::string& description,
                                                                  const TarvikState& state) const {
    TarvikState changed = state;
    if (!editTypedDescriptionInPlace(id, description, changed)) return std::nullopt;
    return changed;
}

std::optional<PendingThread> RowActionManager::editTypedDescriptionInPlace(const Uuid& id, const std::string& description,
                                                                           TarvikState& state) const {
    std::string trimmed = text::trimmingWhiteSpaceAndNewlines(description);
    if (text::graphemeCount(trimmed) > maximumDescriptionCharacters) return std::nullopt;
    PendingThread* row = openTypedTask(state.pendingThreads, id);
    if (!row) return std::nullopt;
    std::optional<PendingThread> before = *row;
    row->personEntry->description = trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(trimmed));
    return before;
}

std::optional<TarvikState> RowActionManager::putBack(const Uuid& id, const TarvikState& state, Date now) const {
    const auto names = [&](const auto& entry) { return entry.threadID == id; };
    if (std::none_of(state.closedTodoEntries.begin(), state.closedTodoEntries.end(), names)) return std::nullopt;
    TarvikState changed = state;
    const auto found = std::find_if(changed.pendingThreads.begin(), changed.pendingThreads.end(),
                                    [&](const PendingThread& row) { return row.id == id && !row.isOpen(); });
    if (found == changed.pendingThreads.end()) return std::nullopt;
    PendingThread& row = *found;
    row.status = ThreadStatus::pending;
    row.closedBy.reset();
    row.postponedUntil.reset();
    row.checkBackAt = now;
    // Accounts of windows that began before this moment no longer count as evidence for the row.
    if (row.personEntry) {
        row.personEntry->evidenceFloor = now;
    } else {
        row.personEntry = PersonTaskEntry({.evidenceFloor = now});
    }
    std::erase_if(changed.closedTodoEntries, names);
    std::erase_if(changed.todoEntries, names);
    changed.todoEntries.insert(changed.todoEntries.begin(), TodoEntry{id, now});
    return tracksFollow(changed, now);
}

TarvikState RowActionManager::markDone(const std::vector<Uuid>& threadIDs, const TarvikState& state, Date now) const {
    return closing(threadIDs, state, now,
                   Closing{ThreadStatus::resolved, RowCloseSource::userMarkDone, RowActionOutcome::done, std::nullopt});
}

TarvikState RowActionManager::stopTracking(const std::vector<Uuid>& threadIDs, const TarvikState& state, Date now) const {
    return closing(threadIDs, state, now,
                   Closing{ThreadStatus::expired, RowCloseSource::userStopTracking, RowActionOutcome::expired,
                           "Stopped tracking"});
}

std::optional<RowActionReversal> RowActionManager::reversal(const Uuid& id, const TarvikState& before,
                                                            const TarvikState& after) const {
    const PendingThread* prior = findRow(before.pendingThreads, id);
    const PendingThread* settled = findRow(after.pendingThreads, id);
    if (!prior || !settled || *prior == *settled) return std::nullopt;

    RowActionReversal record{*prior, *settled, {}, {}, TodoList::snapshot(before), TodoList::snapshot(after)};
    std::unordered_set<Uuid> earlierFeedback;
    for (const RowFeedback& entry : before.rowFeedback) earlierFeedback.insert(entry.id);
    for (const RowFeedback& entry : after.rowFeedback) {
        if (entry.threadID == id && !earlierFeedback.contains(entry.id)) record.feedbackIDs.push_back(entry.id);
    }
    std::unordered_set<Uuid> remainingTracks;
    for (const Track& track : after.tracks) remainingTracks.insert(track.id);
    for (const Track& track : before.tracks) {
        if (!remainingTracks.contains(track.id)) record.removedTracks.push_back(track);
    }
    return record;
}

std::optional<TarvikState> RowActionManager::reversing(const RowActionReversal& reversal, const TarvikState& state,
                                                       Date now) const {
    const PendingThread* current = findRow(state.pendingThreads, reversal.prior.id);
    if (!current || *current != reversal.settled) return std::nullopt;

    TarvikState changed = state;
    if (reversal.todoBefore != reversal.todoAfter) {
        if (TodoList::snapshot(state) != reversal.todoAfter) return std::nullopt;
        TodoList::restore(reversal.todoBefore, changed);
    }
    *findRow(changed.pendingThreads, reversal.prior.id) = reversal.prior;
    const std::unordered_set<Uuid> written(reversal.feedbackIDs.begin(), reversal.feedbackIDs.end());
    std::erase_if(changed.rowFeedback, [&](const RowFeedback& entry) { return written.contains(entry.id); });
    std::unordered_set<Uuid> present;
    for (const Track& track : state.tracks) present.insert(track.id);
    for (const Track& track : reversal.removedTracks) {
        if (!present.contains(track.id)) changed.tracks.push_back(track);
    }
    return tracksFollow(changed, now);
}

}  // namespace tarvik
