#include "model/track_lifecycle_manager.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "model/row_index.hpp"

namespace tarvik {
namespace {

const PendingThread* member(const RowIndex& rows, const Uuid& id) {
    const auto found = rows.find(id);
    return found == rows.end() ? nullptr : found->second;
}

Date latestActivity(const Track& track, const RowIndex& rows, Date now) {
    std::optional<Date> latest;
    for (const Uuid& id : track.memberThreadIDs) {
        const PendingThread* row = member(rows, id);
        if (row && (!latest || row->lastObservedAt > *latest)) latest = row->lastObservedAt;
    }
    return latest.value_or(now);
}

bool hasMemberWith(const Track& track, const RowIndex& rows, bool (*test)(const PendingThread&)) {
    return std::any_of(track.memberThreadIDs.begin(), track.memberThreadIDs.end(), [&](const Uuid& id) {
        const PendingThread* row = member(rows, id);
        return row && test(*row);
    });
}

bool isOpen(const PendingThread& row) { return row.isOpen(); }
bool isResolved(const PendingThread& row) { return row.status == ThreadStatus::resolved; }

}  // namespace

RowIndex indexRows(const RowList& rows) {
    RowIndex index;
    index.reserve(rows.size());
    for (const PendingThread& row : rows) index.emplace(row.id, &row);  // the first of an id stays
    return index;
}

TarvikState TrackLifecycleManager::applying(TarvikState state, Date now) const {
    bringTracksInLine(state, indexRows(state.pendingThreads), now);
    return state;
}

void bringTracksInLine(TarvikState& state, const RowIndex& rows, Date now) {
    std::vector<Track> kept;
    kept.reserve(state.tracks.size());
    for (Track& track : state.tracks) {
        if (hasMemberWith(track, rows, isOpen)) {
            if (track.status == TrackStatus::completed) {
                track.status = TrackStatus::open;
                track.completedAt.reset();
                track.updatedAt = now;
            }
        } else if (track.status == TrackStatus::completed) {
            if (!track.completedAt) {
                track.completedAt = latestActivity(track, rows, now);
                track.updatedAt = *track.completedAt;
            }
        } else if (hasMemberWith(track, rows, isResolved)) {
            track.status = TrackStatus::completed;
            track.completedAt = latestActivity(track, rows, now);
            track.updatedAt = *track.completedAt;
            track.situationRetryCount = 0;
            track.situationRetryAt.reset();
        } else {
            continue;  // nothing left worth keeping: every member expired or gone, or none at all
        }
        kept.push_back(std::move(track));
    }
    state.tracks = std::move(kept);
}

}  // namespace tarvik
