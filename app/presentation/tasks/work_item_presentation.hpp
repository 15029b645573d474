#pragma once

// The logbook (closed rows and completed tracks by day) and the short facts of a row's
// evidence popover.

#include <string>
#include <string_view>
#include <vector>

#include "model/tarvik_state.hpp"
#include "presentation/tasks/row_ref.hpp"

namespace tarvik {

// One day of the logbook; never empty.
struct WorkHistoryGroup {
    // Midnight that starts the day in the time zone the groups were made for; also the identity.
    Date day{};
    // Completed tracks of the day, newest first, each titled with its display title.
    std::vector<Track> tracks{};
    // Closed rows last seen that day, newest first.
    std::vector<RowRef> threads{};
    bool operator==(const WorkHistoryGroup&) const = default;
};

// One label and value line of a row's evidence popover.
struct EvidenceFact {
    // "Added", "Seen in", "Noticed" or "Checked"; unique within one row's facts.
    std::string label{};
    std::string value{};
    bool operator==(const EvidenceFact&) const = default;
};

namespace WorkItemPresentation {

// The resolved and expired rows, latest `lastObservedAt` first, equal times by id. The rows are
// borrowed from `state`, which must outlive the result.
std::vector<RowRef> historyThreads(const TarvikState& state);
// Copies of the completed tracks that have a completion time, titled by the workstream map's
// display title, latest completion first, equal times by id.
std::vector<Track> historyTracks(const TarvikState& state);
// Both of the above by local day of `timeZone` (the system's when empty), latest day first.
// Borrows rows from `state` like historyThreads.
std::vector<WorkHistoryGroup> historyGroups(const TarvikState& state, std::string_view timeZone = {});

// In this order as far as present: "Added" (a typed task never seen since), "Seen in" (a
// non-empty source application), "Noticed" (found rows), "Checked" (rows seen at least once).
// Dates are stamped for `locale` and `timeZone` (the system's when empty).
std::vector<EvidenceFact> evidenceFacts(const PendingThread& row, Date now, std::string_view timeZone = {},
                                        std::string_view locale = {});

// The relative phrase of `date` seen from `now` ("3 hours ago", "yesterday", "in 2 days"), " · ",
// then the abbreviated date and short time.
std::string stamped(Date date, Date now, std::string_view timeZone = {}, std::string_view locale = {});

// The relative phrase alone, in the named style with full unit names, for `locale`.
std::string relativePhrase(Date date, Date now, std::string_view locale = {});

}  // namespace WorkItemPresentation
}  // namespace tarvik
