#pragma once

// The desktop's notifications on Linux, on a thread of their own:
// - logind on the system bus: PrepareForSleep(false) is a wake; the session's Lock and Unlock
//   signals and its LockedHint lock and unlock the screen; its Active switching off and on is the
//   session resigning and becoming active;
// - the X server's root window: _NET_ACTIVE_WINDOW naming another process's window is an
//   application activated, _NET_CURRENT_DESKTOP a workspace change, and XRandR's screen change a
//   change of the displays;
// - the accessibility registry: an application leaving it has ended.
// Each peer is optional: one that is missing or refuses simply tells nothing.

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "activity/workspace_notifications.hpp"

namespace tarvik {

class LinuxWorkspaceNotifications final : public WorkspaceNotificationCenter {
public:
    struct Peers {
        // logind's bus; null: no session notifications.
        std::shared_ptr<GDBusConnection> systemBus;
        // The accessibility bus; null: no application ends.
        std::shared_ptr<GDBusConnection> accessibilityBus;
        // The X server (":0"); empty: no activation, workspace or display notifications.
        std::string display;
    };
    // The person's desktop: private connections to the system and accessibility buses and the
    // X server of DISPLAY.
    static Peers desktopPeers();

    // Listens from the moment it returns.
    explicit LinuxWorkspaceNotifications(Peers peers);
    ~LinuxWorkspaceNotifications() override;
    LinuxWorkspaceNotifications(const LinuxWorkspaceNotifications&) = delete;
    LinuxWorkspaceNotifications& operator=(const LinuxWorkspaceNotifications&) = delete;

    WorkspaceObservation observe(Observer observer) override;
    // The application of the active window as last told by the X server; without a window manager
    // that tells, the accessible application whose window is active.
    std::optional<FrontmostApplicationContext> frontmostApplication() override;

private:
    struct Listener;
    std::shared_ptr<Listener> listener_;
};

}  // namespace tarvik
