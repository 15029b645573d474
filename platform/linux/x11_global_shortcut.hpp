#pragma once

// Super+Shift+P on X11: a passive grab of the key on the root window, with the Caps Lock and Num
// Lock variants so the shortcut works whatever the lock keys are; the grab takes only that
// combination, every other key goes where it always went. A connection of its own to the X
// server carries the presses; its owner watches fileDescriptor() and calls dispatchPending() on
// the main thread. Under Wayland no program may grab a key: the handler step says so.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lifecycle/global_hot_key.hpp"

namespace tarvik {

class X11GlobalShortcut final : public HotKeyPlatform {
public:
    struct Session {
        // The X server (":0"); empty when there is none.
        std::string display;
        bool wayland = false;
    };
    // This process's session, from XDG_SESSION_TYPE, WAYLAND_DISPLAY and DISPLAY.
    static Session currentSession();

    // `onPress` gets the press's X server time, which a window brought forward hands on to the
    // window manager.
    X11GlobalShortcut(Session session, std::function<void(uint32_t timestamp)> onPress);
    ~X11GlobalShortcut() override;
    X11GlobalShortcut(const X11GlobalShortcut&) = delete;
    X11GlobalShortcut& operator=(const X11GlobalShortcut&) = delete;

    Status installHandler() override;
    Status registerHotKey() override;

    // The connection's descriptor once the handler is installed, else -1.
    int fileDescriptor() const;
    // Reads every event waiting and runs the press action for each press of the combination.
    void dispatchPending();

private:
    struct Connection;
    Session session_;
    std::function<void(uint32_t)> onPress_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace tarvik
