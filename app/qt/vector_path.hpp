#pragma once

// A path stroked, or filled with a gradient, in the item's own units: SVG path data (absolute M, L, A and Z) or an
// arc around the item's centre. With the software renderer it is drawn as that renderer draws Qt
// Quick's shapes, straight onto the window with QPainter, from values the node copies while the
// main thread waits: a render loop on a thread of its own never reads the item, which the main
// thread may delete meanwhile. Other renderers show it painted into a texture.

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarvik {

class VectorPath : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // SVG path data; ignored while arcSweep is not zero.
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pictureChanged)
    // An arc of this radius around the centre, from 3 o'clock, clockwise by arcSweep degrees.
    Q_PROPERTY(qreal arcRadius READ arcRadius WRITE setArcRadius NOTIFY pictureChanged)
    Q_PROPERTY(qreal arcSweep READ arcSweep WRITE setArcSweep NOTIFY pictureChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY pictureChanged)
    // Negative: no stroke.
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY pictureChanged)
    Q_PROPERTY(Qt::PenCapStyle capStyle READ capStyle WRITE setCapStyle NOTIFY pictureChanged)
    Q_PROPERTY(Qt::PenJoinStyle joinStyle READ joinStyle WRITE setJoinStyle NOTIFY pictureChanged)
    // Dash and gap lengths in units of the stroke width; empty: a solid line.
    Q_PROPERTY(QList<qreal> dashPattern READ dashPattern WRITE setDashPattern NOTIFY pictureChanged)
    // [{position, color}, ...] from the top-leading to the bottom-trailing corner; empty: no fill.
    Q_PROPERTY(QVariantList fillStops READ fillStops WRITE setFillStops NOTIFY pictureChanged)
public:
    explicit VectorPath(QQuickItem* parent = nullptr);

    QString path() const { return path_; }
    void setPath(const QString& path);
    qreal arcRadius() const { return arcRadius_; }
    void setArcRadius(qreal radius);
    qreal arcSweep() const { return arcSweep_; }
    void setArcSweep(qreal sweep);
    QColor strokeColor() const { return pen_.color(); }
    void setStrokeColor(const QColor& color);
    qreal strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(qreal width);
    Qt::PenCapStyle capStyle() const { return pen_.capStyle(); }
    void setCapStyle(Qt::PenCapStyle style);
    Qt::PenJoinStyle joinStyle() const { return pen_.joinStyle(); }
    void setJoinStyle(Qt::PenJoinStyle style);
    QList<qreal> dashPattern() const { return dashPattern_; }
    void setDashPattern(const QList<qreal>& pattern);
    QVariantList fillStops() const { return fillStops_; }
    void setFillStops(const QVariantList& stops);

    void paint(QPainter* painter) override;

    // The path `data` describes, as Qt Quick's SVG path reader makes it; what follows a command
    // other than M, L, A or Z is left out.
    static QPainterPath parseSvgPath(const QString& data);

Q_SIGNALS:
    void pictureChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    struct Picture {
        QPainterPath path;
        QPen pen;
        QBrush brush;
    };
    Picture picture() const;
    void changed();

    QString path_;
    qreal arcRadius_ = 0;
    qreal arcSweep_ = 0;
    QPen pen_;
    qreal strokeWidth_ = 1;
    QList<qreal> dashPattern_;
    QVariantList fillStops_;
    bool pictureDirty_ = true;
};

}  // namespace tarvik
