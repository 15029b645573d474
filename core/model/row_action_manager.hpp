#pragma once

// The person's direct actions on rows (typed tasks, put back, mark done, stop tracking) and
// their undo: each action takes a state and returns a new one, never changing the one given;
// a refusal returns nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "foundation/date.hpp"
#include "model/tarvik_state.hpp"
#include "model/todo_entry.hpp"

namespace tarvik {

struct RowActionManager {
    // Counted in user-perceived characters after trimming white space and line breaks.
    static constexpr size_t maximumTitleCharacters = 100;
    static constexpr size_t maximumDescriptionCharacters = 500;
    // The newest row feedback entries kept after a closing action.
    static constexpr size_t maximumRowFeedback = 200;

    struct AddedTypedTask {
        TarvikState state;
        Uuid id;
    };

    // Appends a new open typed task with the trimmed title and lists it at the top of the To-do
    // list. Nothing when the trimmed title is empty or longer than 100 characters.
    std::optional<AddedTypedTask> addTypedTask(const std::string& title, const TarvikState& state, Date now) const;

    // The first open typed task with the id gets the trimmed title (a state is returned also
    // when it did not change). Nothing for a bad title or no such task.
    std::optional<TarvikState> renameTypedTask(const Uuid& id, const std::string& title, const TarvikState& state) const;
    // The same on the caller's own state, changed in place: answers the row as it was before,
    // nothing (and the state untouched) for a bad title or no such task. For a caller that
    // keeps a large state, a copy of which would cost more than the edit.
    std::optional<PendingThread> renameTypedTaskInPlace(const Uuid& id, const std::string& title, TarvikState& state) const;

    // The first open typed task with the id gets the trimmed description, or none when it is
    // empty. Nothing when it is longer than 500 characters or there is no such task.
    std::optional<TarvikState> editTypedDescription(const Uuid& id, const std::string& description,
                                                    const TarvikState& state) const;
    // The same in place, answering the row as it was before (see renameTypedTaskInPlace).
    std::optional<PendingThread> editTypedDescriptionInPlace(const Uuid& id, const std::string& description,
                                                             TarvikState& state) const;

    // Reopens a closed row that has a closed To-do entry: pending, no closer or postponement,
    // checked back and evidence floor now, listed afresh at the top of the To-do list; tracks
    // follow. Nothing when the row was not listed when it closed or no closed row has the id.
    std::optional<TarvikState> putBack(const Uuid& id, const TarvikState& state, Date now) const;

    // Closes each named row (resolved by the person / expired by the person's stop), marks it
    // seen now and writes a feedback entry; ids naming no row are passed over, and an id given
    // twice is handled twice. Keeps the newest 200 feedback entries; tracks follow.
    TarvikState markDone(const std::vector<Uuid>& threadIDs, const TarvikState& state, Date now) const;
    TarvikState stopTracking(const std::vector<Uuid>& threadIDs, const TarvikState& state, Date now) const;

    // What an action did to one row, from the states before and after it; nothing when the row
    // is missing in either or did not change.
    std::optional<RowActionReversal> reversal(const Uuid& id, const TarvikState& before, const TarvikState& after) const;

    // Undoes a recorded action: the row back as it was, the feedback it wrote removed, the tracks
    // it removed back, and both To-do lists back when the action changed them; tracks follow.
    // Nothing when the row is missing or changed since, or when the action changed the To-do
    // lists and they have changed since.
    std::optional<TarvikState> reversing(const RowActionReversal& reversal, const TarvikState& state, Date now) const;
};

}  // namespace tarvik
