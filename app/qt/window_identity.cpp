#include "window_identity.hpp"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include "application_icon.hpp"
#include "platform/linux/x11_atom.hpp"

namespace tarvik {

WindowIdentity::WindowIdentity(const QString& desktopEntryID, QObject* parent)
    : QObject(parent), desktopEntryID_(desktopEntryID.toUtf8()) {}

void WindowIdentity::install(const QString& desktopEntryID) {
    QGuiApplication::setDesktopFileName(desktopEntryID);
    QGuiApplication::setWindowIcon(applicationIcon(desktopEntryID));
    qApp->installEventFilter(new WindowIdentity(desktopEntryID, qApp));
}

bool WindowIdentity::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::PlatformSurface ||
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() != QPlatformSurfaceEvent::SurfaceCreated)
        return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || window->parent() || (window->flags() & Qt::Popup) == Qt::Popup) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    // The names KDE's and GNOME's shells read to find a window's desktop entry; Qt sets neither on X11.
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t utf8 = internX11Atom(connection, "UTF8_STRING");
    for (const char* name : {"_KDE_NET_WM_DESKTOP_FILE", "_GTK_APPLICATION_ID"}) {
        const xcb_atom_t property = internX11Atom(connection, name);
        if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) continue;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), property, utf8, 8,
                            static_cast<uint32_t>(desktopEntryID_.size()), desktopEntryID_.constData());
    }
    xcb_flush(connection);
    return false;
}

}  // namespace tarvik
