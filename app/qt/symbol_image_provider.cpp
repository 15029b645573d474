#include "symbol_image_provider.hpp"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QUrlQuery>

#include "symbolic_icons.hpp"

namespace tarvik {

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {
    // The symbols no theme draws (a plug) come from the application's own icons.
    QStringList fallbacks = QIcon::fallbackSearchPaths();
    if (!fallbacks.contains(QStringLiteral(":/icons"))) QIcon::setFallbackSearchPaths(fallbacks << QStringLiteral(":/icons"));
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype query = id.indexOf(QLatin1Char('?'));
    const QString symbol = query < 0 ? id : id.left(query);
    const QUrlQuery options(query < 0 ? QString() : id.mid(query + 1));
    const QColor color(QLatin1Char('#') + options.queryItemValue(QStringLiteral("color")));
    const QSize side = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(16, 16);

    QImage image(side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size != nullptr) *size = side;
    const auto row = SymbolicIcons::row(symbol.toStdString());
    if (!row) return image;
    const QIcon icon = QIcon::fromTheme(QString::fromUtf8(row->icon.data(), static_cast<qsizetype>(row->icon.size())));
    if (icon.isNull()) return image;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (row->rotation != 0) {
        painter.translate(side.width() / 2.0, side.height() / 2.0);
        painter.rotate(row->rotation);
        painter.translate(-side.width() / 2.0, -side.height() / 2.0);
    }
    icon.paint(&painter, QRect(QPoint(0, 0), side));
    painter.resetTransform();
    // Symbolic icons are drawn in one colour: keep their shape, take the style's colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color.isValid() ? color : QColor(Qt::black));
    return image;
}

}  // namespace tarvik
