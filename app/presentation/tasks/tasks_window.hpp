#pragma once

// The task window's own decisions, apart from the pages: the remembered chat column width, the
// frames the window animates to when the column opens or closes, its minimum sizes, title,
// toolbar items and chat toggle, the page a request to show a row opens, and the paused line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date.hpp"
#include "foundation/uuid.hpp"
#include "model/tarvik_state.hpp"
#include "presentation/tasks/tasks_selection.hpp"
#include "presentation/tasks/todo_drag.hpp"

namespace tarvik::TasksWindow {

// The names the window keeps its frame and column under in the settings.
inline constexpr const char* frameName = "TarvikTasks";
inline constexpr const char* columnOpenKey = "TarvikTasksChatColumnOpen";
inline constexpr const char* columnWidthKey = "TarvikTasksChatColumnWidth";

inline constexpr double initialWidth = 996;
inline constexpr double initialHeight = 660;
inline constexpr double minimumTasksWidth = 760;
inline constexpr double minimumHeight = 520;
inline constexpr double minimumColumnWidth = 300;
inline constexpr double maximumColumnWidth = 480;
inline constexpr double defaultColumnWidth = 340;
inline constexpr double sidebarMinimumWidth = 232;
inline constexpr double sidebarIdealWidth = 252;
inline constexpr double sidebarMaximumWidth = 320;
inline constexpr double pageMinimumWidth = 420;

using Rect = ViewRect;

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// A stored width clamped to 300–480; none, zero or negative gives 340.
double columnWidth(std::optional<double> stored);

// The window frame after the chat column opens: as wide as it was plus the column, but no wider
// than the visible screen, moved left when it would pass the screen's right edge.
Rect openedFrame(const Rect& frame, const std::optional<Rect>& visibleScreen, double columnWidth);
// The frame after the column closes: the column's width less, never narrower than 760.
Rect closedFrame(const Rect& frame, double columnWidth);
// 1060 × 520 with the column open, 760 × 520 without.
Size minimumSize(bool columnOpen);

// "Home" with no subtitle, "Tasks" otherwise.
std::string title(std::string_view subtitle);

// The toolbar's items, left to right, by their identifiers; "space" is a flexible space.
std::vector<std::string> toolbarItems(bool homeShown, bool columnOpen);
// "Hide chat" while the column is open, "Talk to Tarvik" while it is closed.
std::string chatToggleTooltip(bool columnOpen);

// The page a request to show the window opens: the track holding `expandedThreadID` in `state`
// when one does, else `selection`, else home. None when neither is given: the list stays as it
// is.
std::optional<TasksSelection> requestedPage(const TarvikState& state, Date now, const std::optional<TasksSelection>& selection,
                                            const std::optional<Uuid>& expandedThreadID);

// "Screen Reading paused until 3:45 PM." while the stored pause ends after `now`; none otherwise.
std::optional<std::string> pauseLine(const TarvikPreferences& preferences, Date now, std::string_view timeZone = {});

}  // namespace tarvik::TasksWindow
