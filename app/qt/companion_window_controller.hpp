#pragma once

// The application's tray controller: it owns the tray item and its menu, the global shortcut
// Super+Shift+P, and every window's controller, which it makes on the first request, keeps while
// the window is open and forgets when it closes. Every request to open a window (the tray menu,
// the shortcut, a second launch, the end of setup, a relaunch) comes through here; before setup
// was ever completed the task-window requests go to the setup window instead. Main thread only.

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/clock.hpp"
#include "lifecycle/global_hot_key.hpp"
#include "platform/linux/x11_global_shortcut.hpp"
#include "presentation/shell/relaunch_windows.hpp"
#include "tray_controller.hpp"
#include "view_model_adapter.hpp"
#include "window_routes.hpp"

namespace tarvik {

class CompanionWindowController final : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        ViewModelAdapter* model = nullptr;
        WindowMakers windows;
        // The application's ordinary quit.
        std::function<void()> quit;
        // Where the shortcut is grabbed: this process's X server unless told.
        X11GlobalShortcut::Session shortcutSession = X11GlobalShortcut::currentSession();
        std::shared_ptr<WallClock> clock = std::make_shared<SystemWallClock>();
        // Whether a tray host is there now; without one the item waits for tray().showItem().
        bool trayHostPresent = true;
    };

    // Makes the tray item and its menu, then registers the shortcut and publishes why it does
    // not work, if it does not.
    explicit CompanionWindowController(Dependencies dependencies, QObject* parent = nullptr);
    ~CompanionWindowController() override;

    // The shortcut and "Tasks…": setup before it was ever completed, else the task window on its
    // home page.
    void openTasksFromShortcut(uint32_t activationTime = 0);
    // "Talk to Tarvik" and the end of setup: the task window keeping its page, chat column open.
    void openChat(uint32_t activationTime = 0);
    // A second launch: the task window keeping its page. False when there is no task window to show.
    bool showTasksKeepingPage(uint32_t activationTime = 0);
    // The settings window, on the Health tab when a health row needs attention.
    void openSettingsHealthAware();
    // The settings window on the view model's selected tab.
    void showSettings();
    // The remedy for a missing or failing assistant: the key window while the sample tasks show,
    // else the settings window's Assistant tab.
    void fixAssistant();
    void showAddKey();

    // The task and settings windows open now, in reopening order.
    std::vector<RelaunchWindow> windowsForRelaunch() const;
    void reopen(const std::vector<RelaunchWindow>& windows);

    // On activation and wake: reconciles open at login and retries the shortcut while it fails.
    void retryHotKeyRegistrationIfNeeded();

    bool hasTasksWindow() const { return tasksWindow_ != nullptr; }
    bool hasSettingsWindow() const { return settingsWindow_ != nullptr; }
    bool hasAddKeyWindow() const { return addKeyWindow_ != nullptr; }
    bool canShowTasks() const { return static_cast<bool>(windows_.tasks); }
    TrayController& tray() const { return *tray_; }

private:
    // True when the request went to setup.
    bool handOffToOnboarding();
    TasksWindowRoute* tasksWindowController(const TasksSelection& initialPage);
    void showTasks(std::optional<TasksSelection> page, uint32_t activationTime);
    void configureHotKey();
    // A closed window's controller goes once its close has returned.
    void forget(std::unique_ptr<WindowRoute> route);

    QPointer<ViewModelAdapter> model_;
    WindowMakers windows_;
    std::unique_ptr<TrayController> tray_;
    std::unique_ptr<TasksWindowRoute> tasksWindow_;
    std::unique_ptr<WindowRoute> settingsWindow_;
    std::unique_ptr<WindowRoute> addKeyWindow_;
    std::shared_ptr<X11GlobalShortcut> shortcut_;
    std::unique_ptr<GlobalHotKeyManager> hotKeyManager_;
    std::unique_ptr<HotKeyRecoveryCoordinator> hotKeyRecovery_;
    std::unique_ptr<QSocketNotifier> shortcutNotifier_;
};

// Shows, raises and activates a window for a request the person just made; under X11 the window
// manager is asked with the request's time (0: now).
void bringForward(QWindow* window, uint32_t activationTime = 0);

}  // namespace tarvik
