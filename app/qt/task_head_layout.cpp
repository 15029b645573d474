#include "task_head_layout.hpp"

#include "task_head_geometry.hpp"

#include <QtQuick/private/qquickitem_p.h>

namespace tarvik {

TaskHeadLayout::TaskHeadLayout(QQuickItem* parent) : QQuickItem(parent) {}

// Placed at once rather than at the next polish: a list sizes its new rows by their implicit
// height right away, and a head still without one makes it take every row for one that fits.
void TaskHeadLayout::componentComplete() {
    QQuickItem::componentComplete();
    updatePolish();
}

void TaskHeadLayout::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemChildAddedChange) watch(value.item);
    QQuickItem::itemChange(change, value);
}

void TaskHeadLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) polish();
}

void TaskHeadLayout::watch(QQuickItem* child) {
    connect(child, &QQuickItem::implicitWidthChanged, this, [this] { if (!placing_) polish(); });
    connect(child, &QQuickItem::implicitHeightChanged, this, [this] { if (!placing_) polish(); });
    connect(child, &QQuickItem::visibleChanged, this, [this] { polish(); });
    polish();
}

void TaskHeadLayout::updatePolish() {
    const QList<QQuickItem*> items = childItems();
    if (items.size() < 4) return;
    QQuickItem* chevron = items[0];
    QQuickItem* dot = items[1];
    QQuickItem* title = items[2];
    QQuickItem* trail = items[3];
    placing_ = true;
    TaskHeadChildren children;
    children.chevronWidth = chevron->implicitWidth();
    children.chevronHeight = chevron->implicitHeight();
    children.dotWidth = dot->implicitWidth();
    children.dotHeight = dot->implicitHeight();
    // The trail's own setting, not whether it is seen: a hidden head (a row a list puts aside, or
    // makes before it shows it) measures as it will show, so showing it lays out nothing again.
    const bool trailShown = QQuickItemPrivate::get(trail)->explicitVisible;
    children.trailWidth = trailShown ? trail->implicitWidth() : 0;
    children.trailHeight = trailShown ? trail->implicitHeight() : 0;
    const auto titleHeight = [title](double width) {
        title->setWidth(width);
        return title->implicitHeight();
    };
    // The natural width needs no title height: measured, the title was laid out at the natural
    // 100 points and then again at its own width on every pass.
    if (!widthValid()) children.titleHeight = titleHeight;
    const TaskHeadGeometry natural = taskHeadGeometry(std::nullopt, children);
    children.titleHeight = titleHeight;
    const TaskHeadGeometry geometry = widthValid() ? taskHeadGeometry(width(), children) : natural;
    chevron->setPosition({0, 0});
    chevron->setSize({children.chevronWidth, children.chevronHeight});
    dot->setPosition({geometry.markerX, 0});
    dot->setSize({children.dotWidth, children.dotHeight});
    title->setPosition({geometry.titleX, 0});
    title->setWidth(geometry.titleWidth);
    title->setHeight(title->implicitHeight());
    trail->setPosition({geometry.trailX, geometry.trailY});
    trail->setSize({children.trailWidth, children.trailHeight});
    setImplicitWidth(natural.width);
    setImplicitHeight(geometry.height);
    placing_ = false;
    if (geometry.trailWraps != trailWraps_) {
        trailWraps_ = geometry.trailWraps;
        Q_EMIT trailWrapsChanged();
    }
}

}  // namespace tarvik
