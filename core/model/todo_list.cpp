#include "model/todo_list.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/list_limits.hpp"
#include "model/row_action_manager.hpp"
#include "model/row_index.hpp"
#include "model/row_lookup.hpp"

namespace tarvik::TodoList {
namespace {

const PendingThread* find(const TarvikState& state, const Uuid& id) { return findRow(state.pendingThreads, id); }

bool isListed(const TarvikState& state, const Uuid& id) {
    return std::any_of(state.todoEntries.begin(), state.todoEntries.end(),
                       [&](const TodoEntry& entry) { return entry.threadID == id; });
}

void removeEntries(std::vector<TodoEntry>& entries, const Uuid& id) {
    std::erase_if(entries, [&](const TodoEntry& entry) { return entry.threadID == id; });
}

TodoListReversal plainChange(TodoListSnapshot before, const TarvikState& state) {
    return TodoListReversal{std::move(before), snapshot(state), std::nullopt};
}

// Taking the person's own task off the list means they stop tracking it.
TodoListReversal stopTrackingTypedTask(const Uuid& id, TarvikState& state, Date now) {
    TodoListSnapshot before = snapshot(state);
    const TarvikState prior = state;
    const RowActionManager rowActions;
    state = rowActions.stopTracking({id}, state, now);
    reconcile(state, now);
    std::optional<RowActionReversal> rowAction = rowActions.reversal(id, prior, state);
    return TodoListReversal{std::move(before), snapshot(state), std::move(rowAction)};
}

}  // namespace

TodoListSnapshot snapshot(const TarvikState& state) { return TodoListSnapshot{state.todoEntries, state.closedTodoEntries}; }

void restore(const TodoListSnapshot& snapshot, TarvikState& state) {
    state.todoEntries = snapshot.entries;
    state.closedTodoEntries = snapshot.closed;
}

std::optional<WorkPlacement> effectivePlacement(const PendingThread& row, const TarvikState& state) {
    if (!row.workPresentation) return std::nullopt;
    if (!row.isOpen()) return row.workPresentation->placement;
    if (isListed(state, row.id)) return WorkPlacement::current;
    return row.workPresentation->placement;
}

// With `row` the state's row of `id`, or null.
std::optional<TodoListReversal> setMembership(const PendingThread* row, const Uuid& id, bool listed, TarvikState& state,
                                              Date now) {
    if (!row || !row->isOpen()) return std::nullopt;
    const bool isOnList = isListed(state, id);
    if (isOnList == listed) return std::nullopt;
    if (!isOnList) {
        TodoListSnapshot before = snapshot(state);
        state.todoEntries.insert(state.todoEntries.begin(), TodoEntry{id, now});
        return plainChange(std::move(before), state);
    }
    if (row->isTypedTask()) return stopTrackingTypedTask(id, state, now);
    TodoListSnapshot before = snapshot(state);
    removeEntries(state.todoEntries, id);
    return plainChange(std::move(before), state);
}

std::optional<TodoListReversal> setMembership(const Uuid& id, bool listed, TarvikState& state, Date now) {
    return setMembership(find(state, id), id, listed, state, now);
}

std::optional<TodoListReversal> setMembership(const Uuid& id, bool listed, TarvikState& state, const RowIndex& rows,
                                              Date now) {
    return setMembership(rows.find(id), id, listed, state, now);
}

std::optional<TodoListReversal> insert(const Uuid& id, int64_t position, TarvikState& state, Date now) {
    if (position < 0 || position > static_cast<int64_t>(state.todoEntries.size())) return std::nullopt;
    const PendingThread* row = find(state, id);
    if (!row || !row->isOpen()) return std::nullopt;

    TodoListSnapshot before = snapshot(state);
    const auto listed = std::find_if(state.todoEntries.begin(), state.todoEntries.end(),
                                     [&](const TodoEntry& entry) { return entry.threadID == id; });
    const bool wasListed = listed != state.todoEntries.end();
    const TodoEntry entry = wasListed ? *listed : TodoEntry{id, now};
    const int64_t oldIndex = wasListed ? listed - state.todoEntries.begin() : 0;

    removeEntries(state.todoEntries, id);
    if (wasListed && oldIndex < position) --position;
    // A list read from a file may hold the row more than once; with every repeat gone the
    // lowered position can lie past the end, and the row then goes to the bottom.
    position = std::min(position, static_cast<int64_t>(state.todoEntries.size()));
    state.todoEntries.insert(state.todoEntries.begin() + position, entry);

    if (state.todoEntries == before.entries) return std::nullopt;
    return plainChange(std::move(before), state);
}

void reconcile(TarvikState& state, Date now) { reconcile(state, indexRows(state.pendingThreads), now); }

bool reconcile(TarvikState& state, const RowIndex& rows, Date now) {
    // Each row once on each list: flags by the row's place in the index, not a set of ids. Null
    // for a row that is gone or already met.
    const auto firstMeeting = [&](std::vector<bool>& met, const Uuid& id) -> const PendingThread* {
        const std::optional<size_t> slot = rows.slotOf(id);
        if (!slot || met[*slot]) return nullptr;
        met[*slot] = true;
        return &rows.at(*slot);
    };

    std::vector<bool> seen(rows.size());
    std::vector<TodoEntry> kept;
    std::vector<ClosedTodoEntry> candidates;
    for (const TodoEntry& entry : state.todoEntries) {
        const PendingThread* row = firstMeeting(seen, entry.threadID);
        if (!row) continue;
        if (row->isOpen()) {
            kept.push_back(entry);
        } else {
            candidates.push_back(ClosedTodoEntry{entry.threadID, now, std::nullopt});
        }
    }
    // The entries kept are the list's own in its order, so only their number can differ.
    const bool listChanged = kept.size() != state.todoEntries.size();
    state.todoEntries = std::move(kept);

    candidates.insert(candidates.end(), state.closedTodoEntries.begin(), state.closedTodoEntries.end());
    std::vector<bool> seenClosed(rows.size());
    std::vector<ClosedTodoEntry> closed;
    for (ClosedTodoEntry& candidate : candidates) {
        const PendingThread* row = rows.find(candidate.threadID);
        if (!row || row->isOpen() || !firstMeeting(seenClosed, candidate.threadID)) continue;
        closed.push_back(std::move(candidate));
    }
    std::stable_sort(closed.begin(), closed.end(),
                     [](const ClosedTodoEntry& a, const ClosedTodoEntry& b) { return a.closedAt > b.closedAt; });
    keepFirst(closed, closedLimit);
    const bool closedChanged = closed != state.closedTodoEntries;
    state.closedTodoEntries = std::move(closed);
    return listChanged || closedChanged;
}

bool canReverse(const TodoListReversal& reversal, const TarvikState& state) {
    if (reversal.rowAction) {
        // Whether the row action can be undone does not depend on the time it is undone at.
        return RowActionManager().reversing(*reversal.rowAction, state, Date{}).has_value();
    }
    if (state.todoEntries != reversal.after.entries || state.closedTodoEntries != reversal.after.closed) return false;
    return std::all_of(reversal.before.entries.begin(), reversal.before.entries.end(), [&](const TodoEntry& entry) {
        return std::any_of(state.pendingThreads.begin(), state.pendingThreads.end(),
                           [&](const PendingThread& row) { return row.id == entry.threadID && row.isOpen(); });
    });
}

bool reverse(const TodoListReversal& reversal, TarvikState& state, Date now) {
    if (reversal.rowAction) {
        std::optional<TarvikState> reversed = RowActionManager().reversing(*reversal.rowAction, state, now);
        if (!reversed) return false;
        state = std::move(*reversed);
        return true;
    }
    if (!canReverse(reversal, state)) return false;
    restore(reversal.before, state);
    return true;
}

void nameCloser(const std::string& name, const Uuid& id, TarvikState& state) {
    const auto found = std::find_if(state.closedTodoEntries.begin(), state.closedTodoEntries.end(),
                                    [&](const ClosedTodoEntry& entry) { return entry.threadID == id; });
    if (found != state.closedTodoEntries.end()) found->closedByApp = name;
}

}  // namespace tarvik::TodoList
