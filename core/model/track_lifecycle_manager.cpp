#include "model/track_lifecycle_manager.hpp"

#include <algorithm>
#include <vector>

#include "model/row_index.hpp"

namespace tarvik {
namespace {

const PendingThread* member(const RowIndex& rows, const Uuid& id) { return rows.find(id); }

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

RowIndex::RowIndex(const RowList& rows) {
    rows_.reserve(rows.size());
    for (const PendingThread& row : rows) rows_.emplace_back(row.id, &row);
    // Stable, so the first of an id in list order leads its run and is the one kept.
    std::stable_sort(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    rows_.erase(std::unique(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                rows_.end());
}

std::optional<size_t> RowIndex::slotOf(const Uuid& id) const {
    const auto found = std::lower_bound(rows_.begin(), rows_.end(), id,
                                        [](const auto& entry, const Uuid& wanted) { return entry.first < wanted; });
    if (found == rows_.end() || found->first != id) return std::nullopt;
    return static_cast<size_t>(found - rows_.begin());
}

const PendingThread* RowIndex::find(const Uuid& id) const {
    const std::optional<size_t> slot = slotOf(id);
    return slot ? rows_[*slot].second : nullptr;
}

RowIndex indexRows(const RowList& rows) { return RowIndex(rows); }

TarvikState TrackLifecycleManager::applying(TarvikState state, Date now) const {
    bringTracksInLine(state, indexRows(state.pendingThreads), now);
    return state;
}

bool bringTracksInLine(TarvikState& state, const RowIndex& rows, Date now) {
    bool changed = false;
    std::vector<Track> kept;
    kept.reserve(state.tracks.size());
    for (Track& track : state.tracks) {
        if (hasMemberWith(track, rows, isOpen)) {
            if (track.status == TrackStatus::completed) {
                track.status = TrackStatus::open;
                track.completedAt.reset();
                track.updatedAt = now;
                changed = true;
            }
        } else if (track.status == TrackStatus::completed) {
            if (!track.completedAt) {
                track.completedAt = latestActivity(track, rows, now);
                track.updatedAt = *track.completedAt;
                changed = true;
            }
        } else if (hasMemberWith(track, rows, isResolved)) {
            track.status = TrackStatus::completed;
            track.completedAt = latestActivity(track, rows, now);
            track.updatedAt = *track.completedAt;
            track.situationRetryCount = 0;
            track.situationRetryAt.reset();
            changed = true;
        } else {
            continue;  // nothing left worth keeping: every member expired or gone, or none at all
        }
        kept.push_back(std::move(track));
    }
    state.tracks = std::move(kept);
    return changed;
}

}  // namespace tarvik
