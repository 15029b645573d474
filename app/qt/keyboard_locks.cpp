#include "keyboard_locks.hpp"

#include <QGuiApplication>
#include <QJSEngine>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tarvik {

KeyboardLocks::KeyboardLocks(QObject* parent) : QObject(parent) {}

KeyboardLocks* KeyboardLocks::instance() {
    static KeyboardLocks* shared = new KeyboardLocks(QCoreApplication::instance());
    return shared;
}

KeyboardLocks* KeyboardLocks::create(QQmlEngine*, QJSEngine*) {
    KeyboardLocks* shared = instance();
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

bool KeyboardLocks::capsLockOn() const {
    if (fixed_) return *fixed_;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return false;
    // The pointer's query carries the modifier state, the Lock modifier among them.
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
    if (!reply) return false;
    const bool on = (reply->mask & XCB_MOD_MASK_LOCK) != 0;
    std::free(reply);
    return on;
}

}  // namespace tarvik
