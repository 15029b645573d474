#pragma once

// An X atom by name on a connection the caller holds.

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tarvik {

// XCB_ATOM_NONE when the server does not answer.
inline xcb_atom_t internX11Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t value = reply->atom;
    std::free(reply);
    return value;
}

}  // namespace tarvik
