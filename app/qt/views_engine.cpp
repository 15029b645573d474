#include "views_engine.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStandardPaths>

#include "pet_images.hpp"
#include "source_icons.hpp"
#include "symbol_image_provider.hpp"

namespace tarvik {

void prepareViewsEngine(QQmlEngine& engine) {
    // Platforms without a desktop theme (the offscreen one of tests and pictures) search no
    // folders; the XDG data folders hold the themes.
    QStringList searchPaths = QIcon::themeSearchPaths();
    const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                          QStandardPaths::LocateDirectory);
    for (const QString& folder : folders)
        if (!searchPaths.contains(folder)) searchPaths << folder;
    QIcon::setThemeSearchPaths(searchPaths);
    // Adwaita carries every symbolic icon the symbol table names.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    // Controls take Fusion's shapes; the views colour them from the shared style.
    if (QQuickStyle::name().isEmpty()) QQuickStyle::setStyle(QStringLiteral("Fusion"));
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    engine.addImageProvider(QStringLiteral("sourceicon"), new SourceIconProvider);
    engine.addImageProvider(QStringLiteral("tarvikhead"), new HeadImageProvider);
}

QQmlEngine& applicationViewsEngine() {
    static QPointer<QQmlApplicationEngine> engine;
    if (!engine) {
        engine = new QQmlApplicationEngine(QCoreApplication::instance());
        prepareViewsEngine(*engine);
    }
    return *engine;
}

}  // namespace tarvik
