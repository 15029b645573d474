#pragma once

// Taking back one edit whose write failed, from a state that may have changed since in other
// ways: only what the edit itself changed goes back, and nothing another change made is lost.

#include "model/tarvik_state.hpp"

namespace tarvik::EditTakeBack {

// Puts back in `state` each part the edit changed from `before` to `after`, as `before` had it:
// a row, an activity entry (its undo mark too), an agent connection's rights, the rest of the
// preferences, or any other field whole. What the edit left alone stays as `state` has it, and so
// do what the agents' visits note on their connections and a later step of the evidence
// delivery's revision. False, with `state` partly changed, when a change since the edit touched a
// part the edit changed too: neither could go back without losing the other.
bool takeBack(TarvikState& state, const TarvikState& before, const TarvikState& after);

}  // namespace tarvik::EditTakeBack
