#include "click_helpers.hpp"

#include <QMouseEvent>
#include <QQuickWindow>

namespace tarvik {

WindowPressWatcher::WindowPressWatcher(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
}

WindowPressWatcher::~WindowPressWatcher() { watch(nullptr); }

void WindowPressWatcher::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemSceneChange) watch(value.window);
    QQuickItem::itemChange(change, value);
}

void WindowPressWatcher::watch(QQuickWindow* window) {
    if (watched_) {
        watched_->removeEventFilter(this);
        disconnect(watched_, &QWindow::activeChanged, this, nullptr);
    }
    watched_ = window;
    if (!window) return;
    window->installEventFilter(this);
    connect(window, &QWindow::activeChanged, this, [this] {
        if (watched_ && !watched_->isActive()) windowDeactivated();
    });
}

bool WindowPressWatcher::eventFilter(QObject* watched, QEvent* event) {
    // A window closing stops being the key window too, before its views are taken down.
    if (watched == watched_ && event->type() == QEvent::Close) windowDeactivated();
    if (watched == watched_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) pressed(event, mouse->scenePosition());
    }
    // The press goes on to the controls unchanged.
    return false;
}

void ClickAwayBoundary::pressed(QEvent* event, QPointF windowPosition) {
    if (event->type() != QEvent::MouseButtonPress || !isVisible()) return;
    if (!contains(mapFromScene(windowPosition))) Q_EMIT outside();
}

void ClickAwayBoundary::windowDeactivated() {
    if (isVisible()) Q_EMIT outside();
}

void DoubleClickMonitor::pressed(QEvent* event, QPointF windowPosition) {
    if (event->type() != QEvent::MouseButtonDblClick || !isVisible() || !window()) return;
    // Only the visible part: a parent that clips (a scrolled list) hides the rest.
    QRectF visible = mapRectToScene(boundingRect());
    for (QQuickItem* parent = parentItem(); parent; parent = parent->parentItem()) {
        if (parent->clip()) visible &= parent->mapRectToScene(parent->boundingRect());
    }
    if (visible.contains(windowPosition)) Q_EMIT doubleClicked();
}

}  // namespace tarvik
