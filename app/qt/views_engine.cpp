#include "views_engine.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmapCache>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qaccessiblequickview_p.h>
#include <QtQuick/private/qquickitem_p.h>

#include <malloc.h>

#include <algorithm>
#include <utility>
#include <mutex>

#include "caret_blink_limit.hpp"
#include "pet_images.hpp"
#include "source_icons.hpp"
#include "symbol_image_provider.hpp"

namespace tarvik {

namespace {

// The toolkit walks an object's classes by name up to the factory that answers and keeps every
// name it passed for good; Qt Quick answers only at QQuickItem and QQuickWindow, and each engine
// names the views' types afresh ("TaskRow_QMLTYPE_57"), so every opening of a window kept dozens
// more names. The walk ends here, at the type's own name, with Qt Quick's answer as Qt 6.4 gives
// it; a later Qt may give some types interfaces of their own, so only Qt 6.4 is answered for.
QAccessibleInterface* viewTypeAccessible(const QString& className, QObject* object) {
    if (!object || !className.contains(QLatin1String("_QML"))) return nullptr;
    if (auto* window = qobject_cast<QQuickWindow*>(object)) return new QAccessibleQuickWindow(window);
    auto* item = qobject_cast<QQuickItem*>(object);
    // A page has an interface of its own, from the controls' factory.
    if (!item || item->inherits("QQuickPage")) return nullptr;
    if (!QQuickItemPrivate::get(item)->isAccessible) return nullptr;
    return new QAccessibleQuickItem(item);
}

}  // namespace

void prepareViewsEngine(QQmlEngine& engine) {
    // Installed after Qt Quick's, so asked first.
    static std::once_flag accessibleViews;
    std::call_once(accessibleViews, [] {
        if (QT_VERSION < QT_VERSION_CHECK(6, 5, 0)) QAccessible::installFactory(viewTypeAccessible);
    });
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

namespace {

QPointer<QQmlApplicationEngine>& sharedViewsEngine() {
    static QPointer<QQmlApplicationEngine> engine;
    return engine;
}

// Children of the engine: they go with it.
QList<QPointer<QQmlComponent>>& preloadedViews() {
    static QList<QPointer<QQmlComponent>> views;
    return views;
}

bool engineShowsWindow(const QQmlEngine* engine) {
    const QList<QWindow*> windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(), [engine](QWindow* window) { return qmlEngine(window) == engine; });
}

}  // namespace

QQmlEngine& applicationViewsEngine() {
    QPointer<QQmlApplicationEngine>& engine = sharedViewsEngine();
    if (!engine) {
        engine = new QQmlApplicationEngine(QCoreApplication::instance());
        prepareViewsEngine(*engine);
        // Only while the application shows windows, and goes with the engine.
        new CaretBlinkLimit(std::chrono::seconds(10), engine);
    }
    return *engine;
}

void releaseApplicationViewsMemory() {
    // Two turns of the event loop: the engine's collection deletes the objects it lets go from
    // the loop, and what they held is freed only then.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (QQmlEngine* engine = sharedViewsEngine().data()) engine->collectGarbage();
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            QPointer<QQmlApplicationEngine>& engine = sharedViewsEngine();
            if (engine && !engineShowsWindow(engine)) {
                // Nothing shows the engine's views: it goes, after the objects its collection let
                // go, and the next window makes a new one.
                engine->deleteLater();
                engine.clear();
                // The icons the views drew stay in the pixmap cache (up to 10 MB) for windows
                // that no longer show; the next window draws its own.
                QPixmapCache::clear();
            } else if (engine) {
                engine->collectGarbage();
                engine->trimComponentCache();
            }
            // The font engines the views' texts loaded go too, with their glyphs and mapped font
            // files; a font still in use loads its engine again when it next draws.
            QFont::cleanup();
            // The C library keeps freed pages for later unless asked; asked once the engine is
            // gone.
            QTimer::singleShot(0, QCoreApplication::instance(), [] { ::malloc_trim(0); });
        });
    });
}

void preloadApplicationView(const QUrl& view) {
    QQmlEngine& engine = applicationViewsEngine();
    preloadedViews().append(new QQmlComponent(&engine, view, QQmlComponent::Asynchronous, &engine));
}

void releaseApplicationViewPreloads() {
    QList<QPointer<QQmlComponent>>& views = preloadedViews();
    if (views.isEmpty()) return;
    for (const QPointer<QQmlComponent>& view : std::exchange(views, {})) delete view.data();
    // A window made from them holds what it uses; without one, the engine has nothing to keep.
    if (QQmlEngine* engine = sharedViewsEngine().data(); engine && !engineShowsWindow(engine)) releaseApplicationViewsMemory();
}

}  // namespace tarvik
