#pragma once

// Edits of a whole state that other parts share: the work-log cursor of each account tier, the
// comparison that ignores bookkeeping, and undoing an applied change. Each changes the caller's
// own copy in place.

#include <optional>

#include "foundation/date.hpp"
#include "model/account.hpp"
#include "model/applied_change.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik::StateEditing {

// The tier's cursor: `accountedWindowEnd`, `fourHourAccountedThrough`, `dayAccountedThrough`
// or `weekAccountedThrough`. The task-pass cursor belongs to no tier.
std::optional<Date> accountCursor(const TarvikState& state, AccountTier tier);

// Moves the cursor forward to `to` (or sets an absent one); never moves it back.
void advanceAccountCursor(TarvikState& state, AccountTier tier, Date to);
// Moves a present cursor back to `to` when it is later; never moves it forward or sets one.
void rewindAccountCursor(TarvikState& state, AccountTier tier, Date to);

// Whether the states differ in anything beyond the five work-log cursors, the evidence state
// revision, the login-item reminder, the agent connections, the contact request and the agent
// activity log (which change without changing what the state says about the person's work).
bool differsBeyondCursors(const TarvikState& state, const TarvikState& other);
// The same without copying either state, for large ones: `state` is changed for the moment and
// left as it was.
bool differsBeyondCursors(TarvikState& state, const TarvikState& other);

// Puts back what the payload describes. A To-do change (or the row action it carries) that can
// no longer be undone leaves the state as it was; so do the payloads whose undo lives outside
// the state (open at login, a background watch). Callers that need to know whether anything
// changed compare the state before and after.
void restore(TarvikState& state, const UndoPayload& payload, Date now);

}  // namespace tarvik::StateEditing
