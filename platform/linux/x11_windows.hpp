#pragma once

// The few facts the X server gives about applications: the active window's process
// (_NET_ACTIVE_WINDOW and _NET_WM_PID, set by the window manager), a process's window class
// (WM_CLASS) and which windows are the desktop's own (_NET_WM_WINDOW_TYPE, and the windows of the
// processes a panel runs its plugins in). One connection per display is kept for the process and
// shared under a lock, so it is safe from any thread; with no X server (DISPLAY unset, Wayland
// only) every answer is absent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::X11Windows {

// The window the window manager calls active.
struct ActiveWindow {
    // Its _NET_WM_PID; absent when it names none.
    std::optional<int32_t> processIdentifier;
    // Whether it is one of the desktop's own windows (see desktopParts).
    bool isDesktopPart = false;
};
// Absent without a window manager, or while no window is active.
std::optional<ActiveWindow> activeWindow();
// The same on the X server `display` (":1").
std::optional<ActiveWindow> activeWindow(const std::string& display);

// Where a window is on the screen, in pixels from the screen's top left corner.
struct Rectangle {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const Rectangle&) const = default;
};
// The process's top-level windows that are the desktop's own rather than work: panels and docks,
// the desktop background and notification bubbles (_NET_WM_WINDOW_TYPE_DOCK, _DESKTOP and
// _NOTIFICATION), every window of a process that runs a plugin of the program showing one of those
// (started by it, with a window plugged into it: Xfce's panel plugins, whose own menus are no
// one's work), and the menus and pop-ups opened from them (WM_TRANSIENT_FOR one of those), by
// where they are; empty when it has none or there is no X server.
std::vector<Rectangle> desktopParts(int32_t processIdentifier);
// The process's top-level windows that are shown (mapped, and their parents too), by window
// number; empty when it has none, none that tell their process, or there is no X server.
std::vector<uint32_t> shownWindows(int32_t processIdentifier);
// The application's window inside `topLevel`, the root's child on the X server `display` (":1")
// found under the pointer, looked for inside a window manager's frame.
struct PointedWindow {
    // Whether it is one of the desktop's own windows by the rule of desktopParts (a panel, a dock,
    // the desktop background, a notification bubble, a window of a process running a panel's
    // plugin, or a menu one of them opened); the bare root (0) is the desktop's too.
    bool isDesktopsOwn = false;
    // Its _NET_WM_PID; absent when it names none.
    std::optional<int32_t> processIdentifier;
    // Where it is; absent when it went.
    std::optional<Rectangle> place;
};
// Absent without an X server.
std::optional<PointedWindow> pointedWindow(const std::string& display, uint32_t topLevel);
// Whether the pointed window is the desktop's own; false without an X server.
bool topLevelIsDesktopsOwn(const std::string& display, uint32_t topLevel);
// Whether the root's child `topLevel` on the X server `display` is a menu (_NET_WM_WINDOW_TYPE
// _POPUP_MENU, _DROPDOWN_MENU or _MENU) opened from one of the desktop's own windows: while it
// shows, it holds the keyboard.
bool isDesktopsOwnMenu(const std::string& display, uint32_t topLevel);

struct WindowClass {
    std::string instance;
    std::string windowClass;
};
// The class hint of a top-level window of the process (the window manager's client list, else
// the root's children); absent when it has none.
std::optional<WindowClass> windowClass(int32_t processIdentifier);

struct WindowProcess {
    int32_t processIdentifier = 0;
    // The class hint of the process's first window; empty texts when it has none.
    WindowClass windowClass{};
};
// The processes with a top-level window, each once, in the order of their first window: the
// window manager's client list (windows on other workspaces and minimised ones included), else
// the root's shown children. Windows without _NET_WM_PID are left out.
std::vector<WindowProcess> windowProcesses();

// The window manager's client windows from the back of the screen to the front
// (_NET_CLIENT_LIST_STACKING); empty without a window manager that keeps it or an X server.
std::vector<uint32_t> stackingOrder();

}  // namespace tarvik::X11Windows
