#include "model/track_lifecycle_manager.hpp"

#include <algorithm>
#include <cstring>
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

RowIndex::Key RowIndex::keyOf(const Uuid& id) {
    Key key;
    std::memcpy(&key.first, id.bytes.data(), sizeof key.first);
    std::memcpy(&key.second, id.bytes.data() + sizeof key.first, sizeof key.second);
    return key;
}

size_t RowIndex::hashOf(const Key& key) {
    // Ids need not be random (some spell a count in a few bytes): every bit is mixed into the
    // low bits the set's slots are chosen by.
    uint64_t hash = key.first ^ (key.second * 0x9E3779B97F4A7C15ULL);
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ULL;
    hash ^= hash >> 32;
    return static_cast<size_t>(hash);
}

RowIndex::RowIndex(const RowList& rows) {
    rows_.reserve(rows.size());
    keys_.reserve(rows.size());
    slots_.reserve(rows.size());
    // Each row is a block of its own, seldom in the cache when a save comes: the ids of rows a
    // little ahead are fetched while this one is placed, or every row waits for memory in turn.
    constexpr std::ptrdiff_t ahead = 8;
    const auto end = rows.end();
    for (auto each = rows.begin(); each != end; ++each) {
        if (end - each > ahead) __builtin_prefetch(&(each + ahead)->id);
        const PendingThread& row = *each;
        const Key key = keyOf(row.id);
        // The first of an id stays.
        if (!slots_.insert(hashOf(key), rows_.size(), [&](size_t kept) { return keys_[kept] == key; }).second) continue;
        rows_.push_back(&row);
        keys_.push_back(key);
    }
}

std::optional<size_t> RowIndex::slotOf(const Uuid& id) const {
    const Key key = keyOf(id);
    return slots_.find(hashOf(key), [&](size_t kept) { return keys_[kept] == key; });
}

const PendingThread* RowIndex::find(const Uuid& id) const {
    const std::optional<size_t> slot = slotOf(id);
    return slot ? rows_[*slot] : nullptr;
}

RowIndex indexRows(const RowList& rows) { return RowIndex(rows); }

const RowIndex& KeptRowIndex::of(const RowList& rows) {
    if (made_ && rows_.sharesAllWith(rows)) return index_;
    // The pointers of the old index go with the rows they point into, and the new one's are
    // held by the copy kept before it is made. Not made until it is: an index that failed to be
    // made must not answer for the rows already taken.
    made_ = false;
    rows_ = rows;
    index_ = RowIndex(rows_);
    made_ = true;
    return index_;
}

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
