#pragma once

// When the home page shows the first-run guide and its example rows in place of the empty task
// list, and the stamp that ends the guide once the first real row has been saved.

#include "foundation/date.hpp"
#include "model/tarvik_preferences.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik::FirstRunGuide {

// True while the guide runs (started, no real row noted yet) and the state has no rows;
// `hasRows` is whether the state's row list is not empty.
bool showsGuide(const TarvikPreferences& preferences, bool hasRows);

// The guide shows and the person has not hidden the example rows.
bool showsExampleRows(const TarvikPreferences& preferences, bool hasRows);

// Sets `firstRealRowSeenAt` to `now` when the guide has started, no real row has been noted and
// the state holds a row; otherwise changes nothing.
void noteFirstRealRow(TarvikState& state, Date now);

}  // namespace tarvik::FirstRunGuide
