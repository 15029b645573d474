#include "platform/linux/x11_tray_manager.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "platform/linux/x11_atom.hpp"

namespace tarvik::X11TrayManager {

bool isPresent(const std::string& display) {
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> x(
        xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber), xcb_disconnect);
    if (xcb_connection_has_error(x.get())) return false;
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    const xcb_atom_t atom = internX11Atom(x.get(), selection.c_str());
    if (atom == XCB_ATOM_NONE) return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, void (*)(void*)> owner(
        xcb_get_selection_owner_reply(x.get(), xcb_get_selection_owner(x.get(), atom), nullptr), free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace tarvik::X11TrayManager
