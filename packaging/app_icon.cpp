// Writes the application's icon, the content pet, as PNG files of the hicolor theme's sizes:
// <folder>/<size>x<size>/apps/<id>.png. Each pixel takes the colour of the sprite cell it falls in
// (nearest neighbour), so every size stays crisp, the sizes that are not a multiple of 16 included.

#include <QDir>
#include <QImage>
#include <cstdio>

#include "presentation/pet/pet_sprites.hpp"

namespace {

QImage iconAt(int size) {
    const tarvik::PetSpriteFrame& frame = tarvik::PetSpriteLibrary::sprite(tarvik::PetMood::content);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const auto color = tarvik::PetSpriteLibrary::color(frame.rows[y * 16 / size][x * 16 / size]);
            if (color) image.setPixelColor(x, y, QColor::fromRgbF(color->red, color->green, color->blue));
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> <application id>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString apps = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = folder.filePath(apps + QLatin1Char('/') + QString::fromLocal8Bit(argv[2]) + QStringLiteral(".png"));
        if (!folder.mkpath(apps) || !iconAt(size).save(file, "PNG")) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
