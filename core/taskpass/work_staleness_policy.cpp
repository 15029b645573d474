#include "taskpass/work_staleness_policy.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

// Open, current rows that are due and not on the To-do list.
std::vector<size_t> demotableRows(const TarvikState& state, Date now) {
    std::set<Uuid> listed;
    for (const TodoEntry& entry : state.todoEntries) listed.insert(entry.threadID);
    std::vector<size_t> rows;
    for (size_t index = 0; index < state.pendingThreads.size(); ++index) {
        const PendingThread& row = state.pendingThreads[index];
        const bool due = row.checkBackAt <= now && (!row.postponedUntil || *row.postponedUntil <= now);
        if (row.isOpen() && !listed.contains(row.id) && row.workPresentation &&
            row.workPresentation->placement == WorkPlacement::current && due) {
            rows.push_back(index);
        }
    }
    return rows;
}

}  // namespace

bool WorkStalenessPolicy::shouldSweep(std::optional<Date> lastSweptAt, Date now) {
    return !lastSweptAt || now.secondsSince(*lastSweptAt) >= sweepInterval;
}

int64_t WorkStalenessPolicy::bucketIndex(Date date) {
    return static_cast<int64_t>(std::floor(date.secondsSince1970 / static_cast<double>(bucketSeconds)));
}

std::optional<Date> WorkStalenessPolicy::observationWindowStart(const TarvikState& state, Date now) const {
    std::optional<Date> oldest;
    for (const size_t index : demotableRows(state, now)) {
        const Date seen = state.pendingThreads[index].lastObservedAt;
        if (!oldest || seen < *oldest) oldest = seen;
    }
    if (!oldest) return std::nullopt;
    return Date{static_cast<double>(bucketIndex(*oldest) * bucketSeconds)};
}

std::vector<Uuid> WorkStalenessPolicy::demote(TarvikState& state, const std::set<int64_t>& activityBuckets,
                                              Date now) const {
    std::vector<Uuid> moved;
    for (const size_t index : demotableRows(state, now)) {
        PendingThread& row = state.pendingThreads[index];
        const int64_t own = bucketIndex(row.lastObservedAt);
        const auto later = static_cast<int64_t>(
            std::distance(activityBuckets.upper_bound(own), activityBuckets.end()));
        const int64_t threshold =
            row.workPresentation->state == WorkState::waiting ? waitingBucketThreshold : activeBucketThreshold;
        if (later < threshold) continue;
        row.workPresentation->placement = WorkPlacement::later;
        moved.push_back(row.id);
    }
    return moved;
}

}  // namespace tarvik
