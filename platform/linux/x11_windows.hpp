#pragma once

// The few facts the X server gives about applications: the active window's process
// (_NET_ACTIVE_WINDOW and _NET_WM_PID, set by the window manager) and a process's window class
// (WM_CLASS). One connection per display is kept for the process and shared under a lock, so it is
// safe from any thread; with no X server (DISPLAY unset, Wayland only) every answer is absent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::X11Windows {

// The process of the window the window manager calls active; absent without a window manager.
std::optional<int32_t> activeWindowProcess();
// The same on the X server `display` (":1").
std::optional<int32_t> activeWindowProcess(const std::string& display);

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

}  // namespace tarvik::X11Windows
