#pragma once

// The two built-in example states: the five-row list the task window shows before an assistant
// on a key has ever worked, and the larger welcome sample behind the setup window's example
// rows. Both are built from literals on every call and never saved.

#include <optional>
#include <string_view>
#include <vector>

#include "model/tarvik_state.hpp"

namespace tarvik {

class AppViewModel;

namespace SampleTasks {

// 5A3B1E00-0000-4000-8000-<n as 12 digits>: rows 1 to 5, tracks 11 to 13; the same on every build.
Uuid sampleID(int n);

// Five rows in three tracks, times relative to `now`, the To-do list in `todoOrder` (rows 1 and
// 2 when absent; given identifiers are used unchanged).
TarvikState state(Date now, const std::optional<std::vector<Uuid>>& todoOrder = std::nullopt);

// The To-do order after dropping `id` at `position` of the example list, under the real list's
// rules; `from` unchanged (absent included) when the drop changes nothing.
std::optional<std::vector<Uuid>> todoOrder(const Uuid& id, int64_t position,
                                           const std::optional<std::vector<Uuid>>& from, Date now);

}  // namespace SampleTasks

// The state the task window shows: the example list while it is shown instead of the person's
// (SampleTasks::isShown for the view model's hold and preferences), else the view model's state.
// `sample` holds the example state when it is the one returned. Main thread only.
const TarvikState& tasksState(const AppViewModel& model, Date now, const std::optional<std::vector<Uuid>>& sampleTodoOrder,
                              TarvikState& sample);

namespace TasksSample {

// Eighteen rows of a person's work in four open tracks and one completed track, a To-do list of
// four and three recently closed To-do rows. Row times keep their distance from `now` in
// `timeZone` (the system's when empty); tracks and destinations keep their dates in 2026. Fresh
// identifiers on every call.
TarvikState state(Date now, std::string_view timeZone = {});

}  // namespace TasksSample
}  // namespace tarvik
