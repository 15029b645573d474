#pragma once

// The values of one open row for the row view, from the row, the track it is listed under and
// what the task window knows of it. No Qt.

#include <optional>
#include <string>
#include <string_view>

#include "model/pending_thread.hpp"
#include "presentation/tasks/task_shelf.hpp"
#include "presentation/tasks/tasks_view.hpp"
#include "task_row_values.hpp"

namespace tarvik {

// What the task window adds to a row beyond the row and its track. (Named apart from the list's
// own row inputs so both can live in one program.)
struct TaskRowExtras {
    bool showsTrack = false;
    // The tooltip of the row's open capability; absent when its work cannot be reopened.
    std::optional<std::string> openTooltip{};
    bool isOpening = false;
    std::optional<std::string> openError{};
    bool initiallyExpanded = false;
    bool isOnTodoList = false;
    bool isSample = false;
    bool isCopied = false;
    int renameRequest = 0;
    // The system's time zone the row's dates are shown in, when the caller found it already for
    // many rows; found here when empty.
    std::string_view systemTimeZone{};
};

TaskRowValues taskRowValues(const PendingThread& row, const TaskTrack& track, const TaskRowExtras& inputs, Date now);
// The same from what the task list gives one row.
TaskRowValues taskRowValues(const TaskRowInputs& inputs, std::string_view systemTimeZone = {});

}  // namespace tarvik
