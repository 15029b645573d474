#include "application_icon.hpp"

#include <QPixmap>

#include "presentation/pet/pet_sprites.hpp"

namespace tarvik {

QImage applicationIconImage(int side) {
    const PetSpriteFrame& frame = PetSpriteLibrary::sprite(PetMood::content);
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const auto color = PetSpriteLibrary::color(frame.rows[y * 16 / side][x * 16 / side]);
            if (color) image.setPixelColor(x, y, QColor::fromRgbF(color->red, color->green, color->blue));
        }
    }
    return image;
}

QIcon applicationIcon(const QString& themeName) {
    QIcon drawn;
    for (const int side : applicationIconSides) drawn.addPixmap(QPixmap::fromImage(applicationIconImage(side)));
    return QIcon::fromTheme(themeName, drawn);
}

}  // namespace tarvik
