#pragma once

// Open rows displaced by newer work: after enough quarter-hours with stored captures since a
// row was last seen (8 hours of activity, 24 for a waiting row), it moves to the later
// placement. Time away from the computer adds no quarter-hours.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "foundation/date.hpp"
#include "foundation/uuid.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik {

struct WorkStalenessPolicy {
    static constexpr int64_t bucketSeconds = 900;
    static constexpr double sweepInterval = 900;
    static constexpr int64_t activeBucketThreshold = 32;
    static constexpr int64_t waitingBucketThreshold = 96;

    // True without an earlier sweep, or once 900 seconds have passed since it.
    static bool shouldSweep(std::optional<Date> lastSweptAt, Date now);
    // The quarter-hour (of UTC time) holding the date.
    static int64_t bucketIndex(Date date);

    // The start of the quarter-hour of the oldest last sighting among the rows that could be
    // demoted now; absent when there are none (then the store need not be asked).
    std::optional<Date> observationWindowStart(const TarvikState& state, Date now) const;

    // Moves the displaced rows to the later placement; nothing else of a row changes. Returns
    // their ids in state order.
    std::vector<Uuid> demote(TarvikState& state, const std::set<int64_t>& activityBuckets, Date now) const;
};

}  // namespace tarvik
