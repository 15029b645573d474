#pragma once

// The task list's fixed wording: a row's short age, the text copied for a row, the window
// subtitle of each page, and which row the copy key acts on.

#include <optional>
#include <string>
#include <vector>

#include "model/pending_thread.hpp"
#include "presentation/tasks/task_shelf.hpp"
#include "presentation/tasks/tasks_selection.hpp"

namespace tarvik::TasksCopy {

// The label of the window's update-cadence pill.
inline constexpr const char* updatesTitle = "Updates every 10 min";

// "now" under a minute (and for a future date), then "5m", "3h", "6d" up to 13 days, then weeks
// ("2w"); every unit truncated.
std::string relative(Date date, Date now);

// The present texts, trimmed of white space and line breaks, blank ones dropped, joined by a
// blank line.
std::string parts(const std::vector<std::optional<std::string>>& texts);

// What copying a row puts on the clipboard. Open rows: title, a typed task's description, the
// summary line, the background and the destination address. Closed rows: title, then "Done" or
// "Stopped".
std::string cardText(const PendingThread& row, Date now);

// What the copy key does: copy the selected text, copy the hovered row, or nothing of ours.
enum class Route { row, selection, none };
// Selected text wins over the hovered row.
Route route(const std::optional<Uuid>& hoveredID, bool hasTextSelection);

// The window subtitle of the page: "" on home, "3 waiting on someone else", "2 kept for later",
// "Closed work", a track's "<title> · 4 open" (or "" when the shelf has no such track).
std::string subtitle(const TasksSelection& selection, const TaskShelf& shelf);

}  // namespace tarvik::TasksCopy
