#include "presentation/tasks/tasks_window.hpp"

#include <algorithm>

#include "lifecycle/screen_reading_pause.hpp"
#include "presentation/tasks/task_shelf.hpp"

namespace tarvik::TasksWindow {

double columnWidth(std::optional<double> stored) {
    if (!stored || !(*stored > 0)) return defaultColumnWidth;
    return std::clamp(*stored, minimumColumnWidth, maximumColumnWidth);
}

Rect openedFrame(const Rect& frame, const std::optional<Rect>& visibleScreen, double columnWidth) {
    const Rect bounds = visibleScreen.value_or(frame);
    Rect target = frame;
    target.width = std::min(bounds.width, frame.width + columnWidth);
    const double right = bounds.x + bounds.width;
    if (target.x + target.width > right) target.x = right - target.width;
    return target;
}

Rect closedFrame(const Rect& frame, double columnWidth) {
    Rect target = frame;
    target.width = std::max(minimumTasksWidth, frame.width - columnWidth);
    return target;
}

Size minimumSize(bool columnOpen) {
    return {columnOpen ? minimumTasksWidth + minimumColumnWidth : minimumTasksWidth, minimumHeight};
}

std::string title(std::string_view subtitle) { return subtitle.empty() ? "Home" : "Tasks"; }

std::vector<std::string> toolbarItems(bool homeShown, bool columnOpen) {
    std::vector<std::string> items{"sidebar", "space"};
    if (homeShown) items.emplace_back("TarvikTasksUpdatesCadence");
    if (columnOpen) {
        items.emplace_back("space");
        items.emplace_back("TarvikTasksChatPetMark");
        items.emplace_back("TarvikTasksSearchConversation");
    }
    items.emplace_back("TarvikTasksSettings");
    items.emplace_back("TarvikTasksChat");
    return items;
}

std::string chatToggleTooltip(bool columnOpen) { return columnOpen ? "Hide chat" : "Talk to Tarvik"; }

std::optional<TasksSelection> requestedPage(const TarvikState& state, Date now, const std::optional<TasksSelection>& selection,
                                            const std::optional<Uuid>& expandedThreadID) {
    if (!selection && !expandedThreadID) return std::nullopt;
    if (expandedThreadID) {
        const TaskShelf shelf = TasksPresentation::shelf(state, now);
        if (const TaskTrack* track = shelf.track(*expandedThreadID)) return TasksSelection::track(track->id());
    }
    return selection.value_or(TasksSelection::home());
}

std::optional<std::string> pauseLine(const TarvikPreferences& preferences, Date now, std::string_view timeZone) {
    const std::optional<Date> end = ScreenReadingPause::activeEnd(preferences.observationPausedUntil, now);
    if (!end) return std::nullopt;
    return "Screen Reading paused " + ScreenReadingPause::endTime(*end, now, timeZone) + ".";
}

}  // namespace tarvik::TasksWindow
