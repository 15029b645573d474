#pragma once

// Images for "image://symbol/<symbol>?color=<#aarrggbb>": the symbol's freedesktop symbolic icon
// from the desktop's theme (Adwaita when the theme lacks it), recoloured with the given colour.
// An unknown symbol or a missing icon is a transparent image.

#include <QQuickImageProvider>

namespace tarvik {

class SymbolImageProvider final : public QQuickImageProvider {
public:
    SymbolImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace tarvik
