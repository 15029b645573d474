#pragma once

#include <QObject>
#include <QQuickItem>
#include <QPointer>
#include <QQuickWindow>

namespace tarvik {

// Destroys the window a controller owns. The controller stops listening to it first: ~QWindow
// hides the window after ~QQuickWindow has run, and a handler reading a QPointer<QQuickWindow>
// to the bare QWindow left then is undefined. Every item is hidden before it goes: an item that
// loses its parent while the window is destroyed counts as shown again when its own flag says so
// (a closed list's items, a file chooser's), and the toolkit then tells what it holds through
// parents already half destroyed, which crashes.
inline void destroyOwnedWindow(QPointer<QQuickWindow>& window, QObject* controller) {
    QQuickWindow* doomed = window.data();
    if (!doomed) return;
    doomed->removeEventFilter(controller);
    QObject::disconnect(doomed, nullptr, controller, nullptr);
    window.clear();
    for (QQuickItem* item : doomed->findChildren<QQuickItem*>()) item->setVisible(false);
    delete doomed;
}

}  // namespace tarvik
