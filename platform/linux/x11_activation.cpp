#include "platform/linux/x11_activation.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "platform/linux/x11_atom.hpp"

namespace tarvik::X11Activation {

namespace {
// The source indication of a request made for the person by a pager or a panel.
constexpr uint32_t sourceDirectAction = 2;
}  // namespace

bool requestActivation(uint32_t window, uint32_t timestamp, const std::string& display) {
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> x(
        xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber), xcb_disconnect);
    if (xcb_connection_has_error(x.get())) return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x.get()));
    for (int index = 0; index < screenNumber && screens.rem; ++index) xcb_screen_next(&screens);
    if (!screens.rem) return false;
    const xcb_atom_t activeWindow = internX11Atom(x.get(), "_NET_ACTIVE_WINDOW");
    if (activeWindow == XCB_ATOM_NONE) return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = activeWindow;
    message.data.data32[0] = sourceDirectAction;
    message.data.data32[1] = timestamp;
    message.data.data32[2] = 0;
    xcb_send_event(x.get(), 0, screens.data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // The reply to a round trip means the server has the message.
    free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    return true;
}

}  // namespace tarvik::X11Activation
