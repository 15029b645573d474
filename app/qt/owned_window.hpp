#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace tarvik {

// Destroys the window a controller owns. The controller stops listening to it first: ~QWindow
// hides the window after ~QQuickWindow has run, and a handler reading a QPointer<QQuickWindow>
// to the bare QWindow left then is undefined.
inline void destroyOwnedWindow(QPointer<QQuickWindow>& window, QObject* controller) {
    QQuickWindow* doomed = window.data();
    if (!doomed) return;
    doomed->removeEventFilter(controller);
    QObject::disconnect(doomed, nullptr, controller, nullptr);
    window.clear();
    delete doomed;
}

}  // namespace tarvik
