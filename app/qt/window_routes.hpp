#pragma once

// What the window routing needs of each window's controller, so each window plugs into the
// routing through a small adapter made where the window is built. A window whose maker is not
// given is not there: the requests for it do nothing and its tray entries are left out.

#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/uuid.hpp"
#include "presentation/tasks/tasks_selection.hpp"

namespace tarvik {

class WindowRoute {
public:
    virtual ~WindowRoute() = default;
    // The controller's window; null when it has none.
    virtual QWindow* window() const = 0;
};

class TasksWindowRoute : public WindowRoute {
public:
    // Shows the window on `page` (keeping the page it shows when none) with `expandedThreadID`
    // open, brought forward with the X server time of the request (0: now).
    virtual void show(std::optional<TasksSelection> page, std::optional<Uuid> expandedThreadID, uint32_t activationTime) = 0;
    virtual void setChatColumnOpen(bool open) = 0;
    // The page shown now.
    virtual TasksSelection shownPage() const = 0;
};

// The task window's three requests back to the routing.
struct TasksWindowActions {
    std::function<void()> onClose;
    std::function<void()> onOpenSettings;
    std::function<void()> onFixAssistant;
};

struct WindowMakers {
    std::function<std::unique_ptr<TasksWindowRoute>(TasksSelection initialPage, TasksWindowActions actions)> tasks;
    // The settings window opens on the view model's selected tab and follows it.
    std::function<std::unique_ptr<WindowRoute>(std::function<void()> onClose)> settings;
    std::function<std::unique_ptr<WindowRoute>(std::function<void()> onClose)> addKey;
    // Asks the settings window for its sheet that picks a pause's end; absent while it has none.
    std::function<void()> presentCustomPauseSheet;
};

}  // namespace tarvik
