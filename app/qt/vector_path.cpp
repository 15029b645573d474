#include "vector_path.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QVariantMap>
#include <QtQuick/private/qquicksvgparser_p.h>

#include <algorithm>
#include <utility>

namespace tarvik {
namespace {

// Holds its own copy of what it draws and the window, which outlives every frame drawn of it.
class SoftwarePathNode final : public QSGRenderNode {
public:
    explicit SoftwarePathNode(QQuickWindow* window) : window_(window) {}

    void show(QPainterPath path, QPen pen, QBrush brush) {
        path_ = std::move(path);
        pen_ = std::move(pen);
        brush_ = std::move(brush);
        // As Qt Quick's shapes bound what they draw: a stroke's width beyond the path, at least one.
        const qreal margin = std::max<qreal>(1, pen_.style() == Qt::NoPen ? 0 : pen_.widthF());
        bounds_ = path_.boundingRect().adjusted(-margin, -margin, margin, margin);
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState* state) override {
        auto* painter = static_cast<QPainter*>(
            window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
        if (!painter) return;
        const QRegion* clip = state->clipRegion();
        // Before the transform, as the region is in the window's pixels.
        if (clip && !clip->isEmpty()) painter->setClipRegion(*clip, Qt::ReplaceClip);
        painter->setTransform(matrix()->toTransform());
        painter->setOpacity(inheritedOpacity());
        painter->setPen(pen_);
        painter->setBrush(brush_);
        painter->drawPath(path_);
    }
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return bounds_; }

private:
    QQuickWindow* window_;
    QPainterPath path_;
    QPen pen_;
    QBrush brush_;
    QRectF bounds_;
};

int numbersOf(QChar command) {
    switch (command.unicode()) {
    case u'M':
    case u'L': return 2;
    case u'A': return 7;
    default: return 0;
    }
}

// The end of the number that starts at `at`: sign, digits, fraction, exponent.
qsizetype numberEnd(QStringView data, qsizetype at) {
    const auto digits = [&] {
        while (at < data.size() && data[at].isDigit()) ++at;
    };
    if (at < data.size() && (data[at] == u'-' || data[at] == u'+')) ++at;
    digits();
    if (at < data.size() && data[at] == u'.') {
        ++at;
        digits();
    }
    if (at < data.size() && (data[at] == u'e' || data[at] == u'E')) {
        ++at;
        if (at < data.size() && (data[at] == u'-' || data[at] == u'+')) ++at;
        digits();
    }
    return at;
}

}  // namespace

VectorPath::VectorPath(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

QPainterPath VectorPath::parseSvgPath(const QString& data) {
    QPainterPath path;
    QChar command;
    qreal numbers[7] = {};
    int count = 0;
    QPointF current;
    QPointF subpathStart;
    for (qsizetype at = 0; at < data.size();) {
        const QChar c = data[at];
        if (c.isSpace() || c == u',') {
            ++at;
        } else if (c.isLetter()) {
            command = c;
            count = 0;
            ++at;
            if (command == u'Z') {
                path.closeSubpath();
                current = subpathStart;
            } else if (numbersOf(command) == 0) {
                return path;
            }
        } else {
            const qsizetype end = numberEnd(data, at);
            bool ok = false;
            const qreal value = QStringView(data).sliced(at, end - at).toDouble(&ok);
            if (!ok || numbersOf(command) == 0) return path;
            at = end;
            numbers[count++] = value;
            if (count < numbersOf(command)) continue;
            count = 0;
            const QPointF point = command == u'A' ? QPointF(numbers[5], numbers[6]) : QPointF(numbers[0], numbers[1]);
            if (command == u'M') {
                path.moveTo(point);
                subpathStart = point;
                // Pairs after a move are lines.
                command = u'L';
            } else if (command == u'L') {
                path.lineTo(point);
            } else {
                QQuickSvgParser::pathArc(path, numbers[0], numbers[1], numbers[2], int(numbers[3]), int(numbers[4]),
                                         point.x(), point.y(), current.x(), current.y());
            }
            current = point;
        }
    }
    return path;
}

VectorPath::Picture VectorPath::picture() const {
    Picture picture;
    if (arcSweep_ != 0) {
        const QRectF bounds(width() / 2 - arcRadius_, height() / 2 - arcRadius_, arcRadius_ * 2, arcRadius_ * 2);
        // Qt's angles turn anticlockwise.
        picture.path.arcMoveTo(bounds, 0);
        picture.path.arcTo(bounds, 0, -arcSweep_);
    } else {
        picture.path = parseSvgPath(path_);
    }
    QPen pen = pen_;
    if (strokeWidth_ >= 0) pen.setWidthF(strokeWidth_);
    if (!dashPattern_.isEmpty()) pen.setDashPattern(dashPattern_);
    picture.pen = strokeWidth_ >= 0 && pen.color() != Qt::transparent ? pen : QPen(Qt::NoPen);
    if (!fillStops_.isEmpty()) {
        QGradientStops stops;
        for (const QVariant& stop : fillStops_) {
            const QVariantMap values = stop.toMap();
            stops.append({values.value(QStringLiteral("position")).toReal(), values.value(QStringLiteral("color")).value<QColor>()});
        }
        std::stable_sort(stops.begin(), stops.end(), [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setStops(stops);
        picture.brush = QBrush(gradient);
    }
    return picture;
}

QSGNode* VectorPath::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) {
    QQuickWindow* shown = window();
    if (shown->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        return QQuickPaintedItem::updatePaintNode(old, data);
    auto* node = static_cast<SoftwarePathNode*>(old);
    if (!node) {
        node = new SoftwarePathNode(shown);
        pictureDirty_ = true;
    }
    if (pictureDirty_) {
        Picture shownPicture = picture();
        node->show(std::move(shownPicture.path), std::move(shownPicture.pen), std::move(shownPicture.brush));
        pictureDirty_ = false;
    }
    return node;
}

void VectorPath::paint(QPainter* painter) {
    const Picture drawn = picture();
    painter->setRenderHint(QPainter::Antialiasing, antialiasing());
    painter->setPen(drawn.pen);
    painter->setBrush(drawn.brush);
    painter->drawPath(drawn.path);
}

void VectorPath::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The arc's centre and the gradient's corners follow the size.
    if (newGeometry.size() != oldGeometry.size()) {
        pictureDirty_ = true;
        update();
    }
}

void VectorPath::changed() {
    pictureDirty_ = true;
    update();
    Q_EMIT pictureChanged();
}

void VectorPath::setPath(const QString& path) {
    if (path_ == path) return;
    path_ = path;
    changed();
}

void VectorPath::setArcRadius(qreal radius) {
    if (arcRadius_ == radius) return;
    arcRadius_ = radius;
    changed();
}

void VectorPath::setArcSweep(qreal sweep) {
    if (arcSweep_ == sweep) return;
    arcSweep_ = sweep;
    changed();
}

void VectorPath::setStrokeColor(const QColor& color) {
    if (pen_.color() == color) return;
    pen_.setColor(color);
    changed();
}

void VectorPath::setStrokeWidth(qreal width) {
    if (strokeWidth_ == width) return;
    strokeWidth_ = width;
    changed();
}

void VectorPath::setCapStyle(Qt::PenCapStyle style) {
    if (pen_.capStyle() == style) return;
    pen_.setCapStyle(style);
    changed();
}

void VectorPath::setJoinStyle(Qt::PenJoinStyle style) {
    if (pen_.joinStyle() == style) return;
    pen_.setJoinStyle(style);
    changed();
}

void VectorPath::setDashPattern(const QList<qreal>& pattern) {
    if (dashPattern_ == pattern) return;
    dashPattern_ = pattern;
    changed();
}

void VectorPath::setFillStops(const QVariantList& stops) {
    if (fillStops_ == stops) return;
    fillStops_ = stops;
    changed();
}

}  // namespace tarvik
