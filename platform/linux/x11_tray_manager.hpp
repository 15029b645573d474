#pragma once

// Whether an X11 panel offers the old system tray (XEmbed): a tray manager owns the selection
// _NET_SYSTEM_TRAY_S<screen> of the screen.

#include <string>

namespace tarvik::X11TrayManager {

// True when the default screen of the X server `display` (this process's DISPLAY when empty) has
// a tray manager; false when it has none or there is no X server.
bool isPresent(const std::string& display = {});

}  // namespace tarvik::X11TrayManager
