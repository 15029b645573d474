#pragma once

// An X atom by name on a connection the caller holds, and the value bytes of a property reply.

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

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

inline std::span<const uint8_t> x11PropertyValue(const xcb_get_property_reply_t* reply) {
    const int length = xcb_get_property_value_length(reply);
    return {static_cast<const uint8_t*>(xcb_get_property_value(reply)), static_cast<size_t>(std::max(0, length))};
}

}  // namespace tarvik
