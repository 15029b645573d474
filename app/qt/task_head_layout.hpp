#pragma once

// The head line of a task row as a QML item: it places its four children (chevron, track dot,
// title column, trail) by taskHeadGeometry, measuring them afresh on every pass.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tarvik {

class TaskHeadLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool trailWraps READ trailWraps NOTIFY trailWrapsChanged)
public:
    explicit TaskHeadLayout(QQuickItem* parent = nullptr);
    bool trailWraps() const { return trailWraps_; }

Q_SIGNALS:
    void trailWrapsChanged();

protected:
    void componentComplete() override;
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void watch(QQuickItem* child);
    bool trailWraps_ = false;
    bool placing_ = false;
};

}  // namespace tarvik
