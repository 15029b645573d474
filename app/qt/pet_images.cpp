#include "pet_images.hpp"

#include <QPainter>

#include "presentation/pet/head_image.hpp"
#include "presentation/pet/pet_sprites.hpp"

namespace tarvik {

namespace {

QColor qtColor(const PetColor& color) { return QColor::fromRgbF(color.red, color.green, color.blue); }

QColor inkColor(HeadInk ink) {
    switch (ink) {
        case HeadInk::outline:
        case HeadInk::badge: return qtColor(*PetSpriteLibrary::color('o'));
        case HeadInk::face:
        case HeadInk::badgeGround: return qtColor(*PetSpriteLibrary::color('f'));
        // Near white: lost on a light panel, where the outline reads, and bright on a dark one.
        case HeadInk::rim: return QColor::fromRgbF(0.95, 0.95, 0.95);
        case HeadInk::dot: return qtColor(*PetSpriteLibrary::color('p'));
    }
    return Qt::transparent;
}

}  // namespace

QImage headImageOfSide(bool showsUpdateDot, bool showsPauseBadge, int side) {
    const TarvikHeadImage::Grid grid = TarvikHeadImage::pixels(showsUpdateDot, showsPauseBadge);
    const TarvikHeadImage::Placement placed = TarvikHeadImage::placement(side);
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int row = 0; row < placed.rows; ++row) {
        for (int column = 0; column < placed.columns; ++column) {
            if (const std::optional<HeadInk> ink = grid[placed.firstRow + row][placed.firstColumn + column])
                painter.fillRect(placed.x + column * placed.cell, placed.y + row * placed.cell, placed.cell, placed.cell,
                                 inkColor(*ink));
        }
    }
    return image;
}

QIcon headIcon(bool showsUpdateDot, bool showsPauseBadge, std::string_view currentDesktop) {
    QIcon icon;
    for (const int side : TarvikHeadImage::traySides(currentDesktop))
        icon.addPixmap(QPixmap::fromImage(headImageOfSide(showsUpdateDot, showsPauseBadge, side)));
    return icon;
}

QImage HeadImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const int side = std::max(requestedSize.width(), requestedSize.height());
    const bool both = id == QLatin1String("both");
    QImage image = headImageOfSide(both || id == QLatin1String("dot"), both || id == QLatin1String("badge"),
                                   side > 0 ? side : TarvikHeadImage::size);
    if (size) *size = image.size();
    return image;
}

PetCanvas::PetCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Cells are whole units wide at whole sizes; no smoothing blurs their edges.
    setAntialiasing(false);
    setSmooth(false);
}

void PetCanvas::setMood(const QString& mood) {
    if (mood == mood_) return;
    mood_ = mood;
    Q_EMIT moodChanged();
    update();
}

PetMood PetCanvas::petMood() const {
    return enumFromRaw<PetMood>(mood_.toStdString()).value_or(PetMood::content);
}

QString PetCanvas::label() const { return QString::fromStdString(TarvikPetView::accessibilityLabel(petMood())); }

void PetCanvas::paint(QPainter* painter) {
    for (const PetCell& cell : PetSpriteLibrary::cells(PetSpriteLibrary::sprite(petMood()), width(), height()))
        painter->fillRect(QRectF(cell.x, cell.y, cell.width, cell.height), qtColor(cell.color));
}

}  // namespace tarvik
