#pragma once

// Carries the drag of a task row without taking its clicks: it watches the window's own presses
// and moves, and only once the pointer has gone 10 points from where it went down does it take
// the pointer from the row's controls (so no click fires) and report the drag, in window
// coordinates, until the button comes up. Main thread only.

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace tarvik {

class RowDragArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(qreal threshold READ threshold WRITE setThreshold)
public:
    explicit RowDragArea(QQuickItem* parent = nullptr);
    ~RowDragArea() override;
    bool active() const { return dragging_; }
    qreal threshold() const { return threshold_; }
    void setThreshold(qreal threshold) { threshold_ = threshold; }

Q_SIGNALS:
    // `source` is this item's frame when the drag began.
    void started(QRectF source);
    void moved(QPointF location, QPointF translation);
    void ended(QPointF location);
    void activeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);
    void finish();
    void hoverAfterDrop(QPointF scene, QPointF global, Qt::KeyboardModifiers modifiers);
    QPointer<QQuickWindow> watched_;
    qreal threshold_ = 10;
    bool tracking_ = false;
    bool dragging_ = false;
    QPointF pressed_;
};

}  // namespace tarvik
