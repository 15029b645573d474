#include "platform/linux/x11_global_shortcut.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarvik {

namespace {

constexpr xcb_keysym_t keysymP = 0x70;
constexpr xcb_keysym_t keysymSuperLeft = 0xffeb;
constexpr xcb_keysym_t keysymSuperRight = 0xffec;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;
// The server's answer when another client holds the combination.
constexpr int badAccess = 10;
// Handler failures that are not the server's: no key for P, no root window.
constexpr int noKeyForP = 1001;
constexpr int noRootWindow = 1002;

}  // namespace

struct X11GlobalShortcut::Connection {
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    xcb_keycode_t keycode = 0;
    uint16_t superMask = XCB_MOD_MASK_4;
    uint16_t numLockMask = XCB_MOD_MASK_2;

    ~Connection() {
        if (x) xcb_disconnect(x);
    }

    // Every key code whose symbols include `keysym`.
    std::vector<xcb_keycode_t> keycodesOf(xcb_keysym_t keysym) const {
        std::vector<xcb_keycode_t> found;
        const xcb_setup_t* setup = xcb_get_setup(x);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            x, xcb_get_keyboard_mapping(x, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
        if (!reply) return found;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        for (int code = 0; code < count; ++code) {
            for (int column = 0; column < perCode; ++column) {
                if (symbols[code * perCode + column] == keysym) {
                    found.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + code));
                    break;
                }
            }
        }
        std::free(reply);
        return found;
    }

    // The modifier bit whose keys include one of `keycodes`; `fallback` when none does.
    uint16_t modifierOf(const std::vector<xcb_keycode_t>& keycodes, uint16_t fallback) const {
        xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(x, xcb_get_modifier_mapping(x), nullptr);
        if (!reply) return fallback;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        uint16_t mask = 0;
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int index = 0; index < perModifier; ++index) {
                const xcb_keycode_t code = codes[modifier * perModifier + index];
                for (xcb_keycode_t wanted : keycodes) {
                    if (code != 0 && code == wanted) mask = static_cast<uint16_t>(1U << modifier);
                }
            }
        }
        std::free(reply);
        return mask ? mask : fallback;
    }

    std::vector<uint16_t> lockVariants() const {
        return {0, XCB_MOD_MASK_LOCK, numLockMask, static_cast<uint16_t>(XCB_MOD_MASK_LOCK | numLockMask)};
    }
    uint16_t combination() const { return static_cast<uint16_t>(superMask | XCB_MOD_MASK_SHIFT); }
};

X11GlobalShortcut::Session X11GlobalShortcut::currentSession() {
    Session session;
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    session.wayland = (type && std::strcmp(type, "wayland") == 0) ||
                      (wayland && *wayland && !(type && std::strcmp(type, "x11") == 0));
    if (const char* display = std::getenv("DISPLAY")) session.display = display;
    return session;
}

X11GlobalShortcut::X11GlobalShortcut(Session session, std::function<void(uint32_t)> onPress)
    : session_(std::move(session)), onPress_(std::move(onPress)) {}

X11GlobalShortcut::~X11GlobalShortcut() = default;

HotKeyPlatform::Status X11GlobalShortcut::installHandler() {
    // An X server under Wayland sees keys only while one of its own windows has the focus.
    if (session_.wayland) return {.unsupportedSession = true};
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->x = xcb_connect(session_.display.empty() ? nullptr : session_.display.c_str(), &screenNumber);
    if (const int error = xcb_connection_has_error(connection->x)) return {.code = error};
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->x));
    for (int index = 0; index < screenNumber && screens.rem; ++index) xcb_screen_next(&screens);
    if (!screens.rem) return {.code = noRootWindow};
    connection->root = screens.data->root;
    const std::vector<xcb_keycode_t> keys = connection->keycodesOf(keysymP);
    if (keys.empty()) return {.code = noKeyForP};
    connection->keycode = keys.front();
    std::vector<xcb_keycode_t> supers = connection->keycodesOf(keysymSuperLeft);
    for (xcb_keycode_t code : connection->keycodesOf(keysymSuperRight)) supers.push_back(code);
    connection->superMask = connection->modifierOf(supers, XCB_MOD_MASK_4);
    connection->numLockMask = connection->modifierOf(connection->keycodesOf(keysymNumLock), XCB_MOD_MASK_2);
    connection_ = std::move(connection);
    return {};
}

HotKeyPlatform::Status X11GlobalShortcut::registerHotKey() {
    if (!connection_) return {.code = noRootWindow};
    xcb_connection_t* x = connection_->x;
    std::vector<xcb_void_cookie_t> grabs;
    for (uint16_t locks : connection_->lockVariants()) {
        grabs.push_back(xcb_grab_key_checked(x, 1, connection_->root, static_cast<uint16_t>(connection_->combination() | locks),
                                             connection_->keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    int refused = 0;
    for (const xcb_void_cookie_t& grab : grabs) {
        if (xcb_generic_error_t* error = xcb_request_check(x, grab)) {
            if (!refused) refused = error->error_code ? error->error_code : badAccess;
            std::free(error);
        }
    }
    if (refused) {
        // Half a shortcut (working only with some lock keys) would be worse than none.
        for (uint16_t locks : connection_->lockVariants())
            xcb_ungrab_key(x, connection_->keycode, connection_->root, static_cast<uint16_t>(connection_->combination() | locks));
        xcb_flush(x);
        return {.code = refused};
    }
    xcb_flush(x);
    return {};
}

int X11GlobalShortcut::fileDescriptor() const { return connection_ ? xcb_get_file_descriptor(connection_->x) : -1; }

void X11GlobalShortcut::dispatchPending() {
    if (!connection_) return;
    const uint16_t locks = static_cast<uint16_t>(XCB_MOD_MASK_LOCK | connection_->numLockMask);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->x)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const bool ours = press->detail == connection_->keycode &&
                              (press->state & ~locks & 0xff) == connection_->combination();
            const uint32_t time = press->time;
            std::free(event);
            if (ours && onPress_) onPress_(time);
            continue;
        }
        std::free(event);
    }
}

}  // namespace tarvik
