#pragma once

// Keeps tracks in line with their rows after rows close or reopen: every code path that changes
// rows runs it after its row changes.

#include "foundation/date.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

struct TrackLifecycleManager {
    // The state with its tracks brought in line with their member rows (looked up by id; where
    // two rows share an id the first counts):
    // - a track with an open member row is open (a completed one reopens, `updatedAt` now);
    // - an open track without open members completes when one of its members is resolved
    //   (completed at its latest activity, situation retry cleared), and is removed otherwise;
    // - a completed track without a completion time gets its latest activity.
    // Latest activity is the latest `lastObservedAt` of its member rows, or `now` when it names
    // none. Rows and everything but the tracks' lifecycle fields stay as they were; applying it
    // to its own result changes nothing.
    TarvikState applying(TarvikState state, Date now) const;
};

}  // namespace tarvik
