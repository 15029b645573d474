#pragma once

// The large state the state-file and view-model benchmarks share: 3.7 MB on disk.

#include <algorithm>
#include <ctime>
#include <string>

#include "model/tarvik_state.hpp"

namespace tarvik {

inline Uuid largeStateID(uint32_t kind, uint32_t n) {
    Uuid id;
    id.bytes = {static_cast<uint8_t>(kind), 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0,
                static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                static_cast<uint8_t>(n)};
    return id;
}

// 2,000 rows (every other one closed), 40 tracks, 100 To-do entries, 50 agent activity entries;
// `rows` rows instead (at least 2,000) for a larger state: each adds about 1.85 kB on disk.
inline TarvikState largeState(uint32_t rows = 2000) {
    const Date start{1'700'000'000};
    TarvikState state;
    for (uint32_t i = 0; i < std::max<uint32_t>(rows, 2000); ++i) {
        PendingThread row;
        row.id = largeStateID(1, i);
        row.kind = i % 3 == 0 ? "email" : "code";
        row.title = "Follow up on the quarterly planning thread number " + std::to_string(i);
        row.context = "Mentioned in the planning document and in two messages from the team lead.";
        row.sourceApp = "Firefox";
        row.sourceBundleIdentifier = "org.mozilla.firefox";
        row.status = i % 2 == 0 ? ThreadStatus::pending : ThreadStatus::resolved;
        if (row.status == ThreadStatus::resolved) row.closedBy = RowCloseSource::tarvik;
        row.detectedAt = start.addingSeconds(i * 60.0);
        row.checkBackAt = start.addingSeconds(i * 60.0 + 86400);
        row.lastObservedAt = start.addingSeconds(i * 60.0 + 3600);
        row.workPresentation = WorkPresentation({.summary = "Send the revised figures to the finance team",
                                                .detail = "They asked for the numbers by Friday.",
                                                .state = WorkState::waiting,
                                                .whoseMove = WhoseMove::someoneElse,
                                                .blocker = WorkBlocker{.kind = WorkBlockerKind::person,
                                                                       .subject = "Finance team"}});
        for (int k = 0; k < 6; ++k) row.sourceObservationIDs.push_back("obs-" + std::to_string(i * 6 + k));
        row.anchors = {{.value = "PLAN-" + std::to_string(i), .note = "the ticket", .sourceObservationID = "obs-1"}};
        row.interpretation = WorkInterpretation{.subject = "Quarterly planning",
                                                .involvement = "The person owns the figures.",
                                                .unresolvedState = "The figures are not sent yet.",
                                                .unknowns = {"Whether the deadline moved"},
                                                .supportingObservationIDs = {"obs-1", "obs-2"}};
        row.areaID = "a" + std::to_string(i % 5 + 1);
        state.pendingThreads.push_back(std::move(row));
    }
    for (uint32_t t = 0; t < 40; ++t) {
        Track track({.id = largeStateID(2, t),
                    .title = "Track " + std::to_string(t),
                    .situation = "Most of the work waits on review.",
                    .createdAt = start,
                    .updatedAt = start});
        for (uint32_t m = 0; m < 25; ++m) track.memberThreadIDs.push_back(largeStateID(1, t * 50 + m * 2));
        state.tracks.push_back(std::move(track));
    }
    for (uint32_t e = 0; e < 100; ++e) state.todoEntries.push_back({.threadID = largeStateID(1, e * 2), .addedAt = start});
    for (uint32_t a = 0; a < 50; ++a) {
        state.agentActivity.push_back({.id = largeStateID(3, a),
                                       .at = start,
                                       .identity = "com.anthropic.claude-code",
                                       .appName = "Claude Code",
                                       .tool = AgentTool::markDone,
                                       .taskTitle = "Follow up on the quarterly planning thread",
                                       .undo = AgentActivityUndo{AgentActivityUndo::PutBack{largeStateID(1, a * 2)}}});
    }
    return state;
}

// How far the large state's times move so that its newest row was seen two days ago (the upkeep
// then keeps every row).
inline double largeStateShift() { return static_cast<double>(std::time(nullptr)) - 2 * 86400 - 1'700'000'000; }

// The large state as a set-up application holds it today: its times moved by `shift`, setup done.
inline TarvikState setUpLargeState(double shift) {
    TarvikState state = largeState();
    for (PendingThread& row : state.pendingThreads) {
        row.detectedAt = row.detectedAt.addingSeconds(shift);
        row.checkBackAt = row.checkBackAt.addingSeconds(shift);
        row.lastObservedAt = row.lastObservedAt.addingSeconds(shift);
    }
    for (Track& track : state.tracks) {
        track.createdAt = track.createdAt.addingSeconds(shift);
        track.updatedAt = track.updatedAt.addingSeconds(shift);
    }
    for (auto& entry : state.todoEntries) entry.addedAt = entry.addedAt.addingSeconds(shift);
    for (auto& activity : state.agentActivity) activity.at = activity.at.addingSeconds(shift);
    state.preferences.screenAwarenessConsented = true;
    state.preferences.assistantHasWorked = true;
    state.preferences.onboardingCompletedVersion = 4;
    return state;
}

// The set-up large state with the first `todoRows` open rows (at most 1,000) on the To-do list
// instead of 100.
inline TarvikState recentLargeState(uint32_t todoRows) {
    const double shift = largeStateShift();
    TarvikState state = setUpLargeState(shift);
    state.todoEntries.clear();
    const Date added = Date{1'700'000'000}.addingSeconds(shift);
    for (uint32_t e = 0; e < std::min<uint32_t>(todoRows, 1000); ++e) {
        state.todoEntries.push_back({.threadID = largeStateID(1, e * 2), .addedAt = added});
    }
    return state;
}

}  // namespace tarvik
