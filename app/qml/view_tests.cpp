// The Qt Quick Test runner of the views: each engine it makes sees the Tarvik module as the
// application does.

#include <QQmlEngine>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "views_engine.hpp"

Q_IMPORT_QML_PLUGIN(TarvikPlugin)

class ViewTestSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) { tarvik::prepareViewsEngine(*engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(views, ViewTestSetup)

#include "view_tests.moc"
