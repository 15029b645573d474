#include "row_drag_area.hpp"

#include <QCoreApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QTimer>

namespace tarvik {

RowDragArea::RowDragArea(QQuickItem* parent) : QQuickItem(parent) { setAcceptedMouseButtons(Qt::NoButton); }

RowDragArea::~RowDragArea() { watch(nullptr); }

void RowDragArea::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemSceneChange) watch(value.window);
    if (change == ItemVisibleHasChanged && !value.boolValue) finish();
    QQuickItem::itemChange(change, value);
}

void RowDragArea::watch(QQuickWindow* window) {
    if (watched_) watched_->removeEventFilter(this);
    watched_ = window;
    if (window) window->installEventFilter(this);
}

void RowDragArea::finish() {
    tracking_ = false;
    if (!dragging_) return;
    dragging_ = false;
    Q_EMIT activeChanged();
}

void RowDragArea::hoverAfterDrop(QPointF scene, QPointF global, Qt::KeyboardModifiers modifiers) {
    // The drag kept the pointer's moves from the window, which still hovers what lay under the
    // press: once the drop has moved the rows, it is told where the pointer rests, and the row
    // under it is the hovered one (the one Ctrl+C copies).
    QPointer<QQuickWindow> window = watched_;
    if (!window) return;
    QTimer::singleShot(0, window, [window, scene, global, modifiers] {
        if (!window) return;
        QMouseEvent rest(QEvent::MouseMove, scene, scene, global, Qt::NoButton, Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(window, &rest);
    });
}

bool RowDragArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watched_) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !isEnabled() || !isVisible()) return false;
        tracking_ = contains(mapFromScene(mouse->scenePosition()));
        pressed_ = mouse->scenePosition();
        return false;
    }
    case QEvent::MouseMove: {
        if (!tracking_) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            finish();
            return false;
        }
        const QPointF location = mouse->scenePosition();
        if (!dragging_) {
            if (QLineF(pressed_, location).length() < threshold_) return false;
            dragging_ = true;
            // The row's controls give up the press, so the drag ends in no click.
            if (QQuickItem* grabber = watched_->mouseGrabberItem()) grabber->ungrabMouse();
            Q_EMIT activeChanged();
            Q_EMIT started(mapRectToScene(boundingRect()));
        }
        Q_EMIT moved(location, location - pressed_);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!tracking_) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const bool wasDragging = dragging_;
        finish();
        if (wasDragging) {
            Q_EMIT ended(mouse->scenePosition());
            hoverAfterDrop(mouse->scenePosition(), mouse->globalPosition(), mouse->modifiers());
        }
        return wasDragging;
    }
    default: return false;
    }
}

}  // namespace tarvik
