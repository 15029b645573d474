// Writes the application's icon, the content pet, as PNG files of the hicolor theme's sizes:
// <folder>/<size>x<size>/apps/<id>.png.

#include <QDir>
#include <cstdio>

#include "application_icon.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> <application id>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const int size : tarvik::applicationIconSides) {
        const QString apps = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = folder.filePath(apps + QLatin1Char('/') + QString::fromLocal8Bit(argv[2]) + QStringLiteral(".png"));
        if (!folder.mkpath(apps) || !tarvik::applicationIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
