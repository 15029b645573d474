#pragma once

// Rows and states for the row-review tests: rows not seen for weeks, behind the 70 recent rows
// that the task pass shows the brain, so that only the old ones are up for review.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "model/pending_thread.hpp"
#include "model/tarvik_state.hpp"

namespace tarvik::rowreviewtest {

// Monday 15 March 2027, 12:00 UTC.
inline constexpr Date reviewNow{1804766400};

inline Uuid rowID(int number) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", number);
    return *Uuid::parse(text);
}

inline PendingThread oldRow(int number, std::optional<std::string> area,
                            Date lastSeen = reviewNow.addingSeconds(-10 * 86400), std::string title = "") {
    PendingThread row;
    row.id = rowID(number);
    row.kind = "work";
    row.title = title.empty() ? "Row " + std::to_string(number) : std::move(title);
    row.context = "Context of " + row.title;
    row.detectedAt = lastSeen.addingSeconds(-86400);
    row.checkBackAt = lastSeen;
    row.lastObservedAt = lastSeen;
    row.areaID = std::move(area);
    return row;
}

// The rows after 70 open rows seen an hour ago, which the task pass shows the brain.
inline TarvikState withRecentRows(const std::vector<PendingThread>& rows) {
    TarvikState state;
    for (int i = 0; i < 70; ++i) {
        state.pendingThreads.push_back(oldRow(9000 + i, "recent", reviewNow.addingSeconds(-3600), "Recent " + std::to_string(i)));
    }
    state.pendingThreads.insert(state.pendingThreads.end(), rows.begin(), rows.end());
    return state;
}

inline std::vector<Uuid> ids(const std::vector<PendingThread>& rows) {
    std::vector<Uuid> result;
    for (const PendingThread& row : rows) result.push_back(row.id);
    return result;
}

}  // namespace tarvik::rowreviewtest
