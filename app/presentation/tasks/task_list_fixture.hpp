#pragma once

// Small states for the task list's tests: rows and tracks named by their titles, ids that are
// the same on every run, and one-line descriptions of shelves and pairs.

#include <string>
#include <vector>

#include "model/tarvik_state.hpp"
#include "presentation/tasks/task_shelf.hpp"

namespace tarvik::testing {

inline constexpr double base = 1'790'000'000;

inline Uuid fixedID(uint8_t kind, uint8_t n) {
    Uuid id;
    // Hexadecimal letters in every id, so an id's text has a letter case.
    id.bytes = {kind, 0xAB, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, n};
    return id;
}

// An open found row with a presentation, last seen `minutesAgo` before `base`.
inline PendingThread foundRow(uint8_t n, std::string title, double minutesAgo = 0,
                              WorkState state = WorkState::active, WorkPlacement placement = WorkPlacement::current) {
    PendingThread row;
    row.id = fixedID(1, n);
    row.kind = "work";
    row.title = std::move(title);
    row.context = "Context of " + row.title + ".";
    row.lastObservedAt = Date{base - minutesAgo * 60};
    row.detectedAt = row.lastObservedAt.addingSeconds(-3600);
    row.checkBackAt = row.lastObservedAt;
    WorkPresentation presentation;
    presentation.summary = "Summary of " + row.title + ".";
    presentation.state = state;
    presentation.placement = placement;
    row.workPresentation = presentation;
    return row;
}

inline PendingThread closedRow(uint8_t n, std::string title, ThreadStatus status, double minutesAgo = 0) {
    PendingThread row = foundRow(n, std::move(title), minutesAgo);
    row.status = status;
    return row;
}

inline PendingThread typedRow(uint8_t n, std::string title, double minutesAgo = 0) {
    PendingThread row = foundRow(n, std::move(title), minutesAgo);
    row.kind = "task";
    row.context.clear();
    row.workPresentation.reset();
    row.personEntry = PersonTaskEntry({.addedAt = row.lastObservedAt, .evidenceFloor = row.lastObservedAt});
    return row;
}

inline Track storedTrack(uint8_t n, std::string title, std::vector<const PendingThread*> members,
                         TrackColor color = TrackColor::blue) {
    Track track;
    track.id = fixedID(2, n);
    track.title = std::move(title);
    track.situation = "Where " + track.title + " stands.";
    for (const PendingThread* row : members) track.memberThreadIDs.push_back(row->id);
    track.color = color;
    track.createdAt = Date{base - 86400 * 30};
    track.updatedAt = track.createdAt;
    return track;
}

// "Title[open a,b|settled c]" with the short name after a tilde when set.
inline std::string described(const TaskTrack& track) {
    std::string out = track.title;
    if (track.shortName) out += "~" + *track.shortName;
    out += "[";
    for (size_t i = 0; i < track.openItems.size(); ++i) out += (i ? "," : "") + track.openItems[i]->title;
    if (!track.settledItems.empty()) {
        out += "|";
        for (size_t i = 0; i < track.settledItems.size(); ++i) out += (i ? "," : "") + track.settledItems[i]->title;
    }
    return out + "]";
}

// "{Area: tracks...} tracks... loose" in shelf order.
inline std::string described(const TaskShelf& shelf) {
    std::string out;
    const auto add = [&out](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
    for (const TaskArea& area : shelf.areas) {
        std::string inner;
        for (const TaskTrack& track : area.tracks) inner += (inner.empty() ? "" : " ") + described(track);
        if (area.other) inner += (inner.empty() ? "" : " ") + described(*area.other);
        add("{" + area.name + ": " + inner + "}");
    }
    for (const TaskTrack& track : shelf.tracks) add(described(track));
    if (shelf.loose) add(described(*shelf.loose));
    return out;
}

// "row@track" for each pair.
inline std::vector<std::string> described(const std::vector<TaskPair>& pairs) {
    std::vector<std::string> out;
    for (const TaskPair& pair : pairs) out.push_back(pair.thread->title + "@" + pair.track.title);
    return out;
}

}  // namespace tarvik::testing
