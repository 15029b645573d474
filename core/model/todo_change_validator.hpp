#pragma once

// Applies the To-do changes a chat answer carries, one by one, through the To-do list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/date.hpp"
#include "model/applied_change.hpp"
#include "model/brain_purpose.hpp"
#include "model/tarvik_state.hpp"
#include "model/todo_change.hpp"

namespace tarvik {

// The outcome of one answer's To-do changes; memory only.
struct TodoChangeApplication {
    // How many changes the answer carried, counted before any check.
    int64_t requestedCount = 0;
    // One per applied change, in answer order.
    std::vector<AppliedChange> appliedChanges{};
    // An applied removal took a typed task off the list and so stopped tracking it.
    bool stoppedTypedTask = false;
    // The reply sentence of the last change refused with one.
    std::optional<std::string> rejectionReply{};

    int64_t acceptedCount() const { return static_cast<int64_t>(appliedChanges.size()); }
    // Changes passed over silently count as rejected.
    int64_t rejectedCount() const { return requestedCount - acceptedCount(); }

    bool operator==(const TodoChangeApplication&) const = default;
};

namespace TodoChangeValidator {

// Applies "add" and "remove" changes of a chat answer to `state`, each by itself: an applied
// change stays when a later one is refused. Only the first change naming a row counts. A
// closed row, adding a listed row and removing an unlisted one are refused with a reply
// sentence naming the row; a malformed id, an unknown row or action, and a repeat are passed
// over silently. Any purpose other than chat applies nothing.
TodoChangeApplication apply(const std::vector<TodoChange>& changes, BrainPurpose purpose, TarvikState& state, Date now);

}  // namespace TodoChangeValidator

}  // namespace tarvik
