#pragma once

// Small rows, tracks and states for tests of the state's editing rules: only the fields the
// rules read are set, the rest keep their defaults.

#include <string>
#include <utility>
#include <vector>

#include "model/tarvik_state.hpp"

namespace tarvik::testing {

inline PendingThread sampleRow(std::string title, ThreadStatus status = ThreadStatus::pending,
                               Date lastObservedAt = Date{1'700'000'000}) {
    PendingThread row;
    row.id = Uuid::random();
    row.kind = "work";
    row.title = std::move(title);
    row.status = status;
    row.detectedAt = lastObservedAt;
    row.checkBackAt = lastObservedAt;
    row.lastObservedAt = lastObservedAt;
    return row;
}

// A row the person typed themselves: a person entry with an added time.
inline PendingThread sampleTypedTask(std::string title, Date addedAt = Date{1'700'000'000}) {
    PendingThread row = sampleRow(std::move(title), ThreadStatus::pending, addedAt);
    row.kind = "task";
    row.personEntry = PersonTaskEntry({.addedAt = addedAt, .evidenceFloor = addedAt});
    return row;
}

inline Track sampleTrack(std::string title, std::vector<Uuid> members, TrackStatus status = TrackStatus::open) {
    Track track;
    track.id = Uuid::random();
    track.title = std::move(title);
    track.situation = "Where " + track.title + " stands.";
    track.memberThreadIDs = std::move(members);
    track.status = status;
    track.createdAt = Date{1'690'000'000};
    track.updatedAt = Date{1'690'000'000};
    return track;
}

// A fresh state holding the given rows and tracks.
inline TarvikState sampleState(std::vector<PendingThread> rows, std::vector<Track> tracks = {}) {
    TarvikState state;
    state.pendingThreads = std::move(rows);
    state.tracks = std::move(tracks);
    return state;
}

}  // namespace tarvik::testing
