// The Qt Quick Test runner of the views: each engine it makes sees the Tarvik module as the
// application does.

#include <QAccessible>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "tasks_rig.hpp"
#include "views_engine.hpp"

Q_IMPORT_QML_PLUGIN(TarvikPlugin)

// What a screen reader reads of an item, for the tests: `accessibility.value(item)` and
// `accessibility.childCount(item)`.
class AccessibilityProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QString value(QObject* item) const {
        QAccessibleInterface* found = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return found ? found->text(QAccessible::Value) : QString();
    }
    // How many elements a screen reader finds inside the item.
    Q_INVOKABLE int childCount(QObject* item) const {
        QAccessibleInterface* found = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return found ? found->childCount() : -1;
    }
};

class ViewTestSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The windows' settings (collapsed areas, frames) go to a test folder.
        QStandardPaths::setTestModeEnabled(true);
        tarvik::prepareViewsEngine(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("rigs"), new tarvik::TasksRigs(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("accessibility"), new AccessibilityProbe(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(views, ViewTestSetup)

#include "view_tests.moc"
