#pragma once

// Asking the window manager to bring a window to the front for a request the person just made
// (the tray menu, the shortcut, opening the application again). The request says it comes from
// a direct action of the person (the source a pager uses), with the time of that action when one
// is known, so a window manager that guards against focus stealing lets it through.

#include <cstdint>
#include <string>

namespace tarvik::X11Activation {

// Sends _NET_ACTIVE_WINDOW for `window` on the X server `display` (this process's DISPLAY when
// empty); `timestamp` 0 means now. False when there is no X server.
bool requestActivation(uint32_t window, uint32_t timestamp, const std::string& display = {});

}  // namespace tarvik::X11Activation
