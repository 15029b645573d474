#include "views_engine.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

#include "support/gui_application.hpp"

namespace tarvik {
namespace {

// Every class name the walk for an accessible interface asks about. Installed after the views'
// factory, so asked before it: the names the walk passes unanswered are the ones the toolkit keeps
// for the rest of the process.
QStringList& askedClasses() {
    static QStringList asked;
    return asked;
}

QAccessibleInterface* recordAskedClass(const QString& className, QObject*) {
    askedClasses() << className;
    return nullptr;
}

// Each engine gives the views' own types new class names ("TaskRow_QMLTYPE_57"): the walk ends at
// that name with the interface Qt Quick gives, so no name of a closed window's views is kept; an
// object Qt Quick gives no interface gets none.
TEST(ViewsEngineTest, AViewTypesAccessibleInterfaceIsFoundAtItsOwnClassName) {
    if (QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)) GTEST_SKIP() << "the views answer for their types only under Qt 6.4";
    testing::guiApplication();
    QQmlEngine engine;
    prepareViewsEngine(engine);
    // The views look their interfaces up as they are made.
    askedClasses().clear();
    QAccessible::installFactory(recordAskedClass);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Window {
            property int own: 1
            Rectangle { objectName: "labelled"; property int own: 1; Accessible.name: "Labelled"; Accessible.role: Accessible.Button }
            Rectangle { objectName: "silent"; property int own: 1 }
        }
    )",
                      QUrl(QStringLiteral("qrc:/views_engine_test/Walk.qml")));
    const std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);

    struct Case {
        const char* name;
        QObject* object;
        QAccessible::Role role;
        QString text;
    };
    const Case cases[] = {
        {"window", window, QAccessible::Window, {}},
        {"labelled item", window->findChild<QQuickItem*>(QStringLiteral("labelled")), QAccessible::Button,
         QStringLiteral("Labelled")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.object);
        const QMetaObject* type = c.object->metaObject();
        ASSERT_TRUE(QLatin1String(type->className()).contains(QLatin1String("_QML"))) << type->className();
        QAccessibleInterface* found = QAccessible::queryAccessibleInterface(c.object);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->object(), c.object);
        EXPECT_EQ(found->role(), c.role);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(found->text(QAccessible::Name), c.text);
        }
        EXPECT_FALSE(askedClasses().contains(QLatin1String(type->superClass()->className())))
            << "the walk went on past " << type->className() << ": " << askedClasses().join(QLatin1String(", ")).toStdString();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window->findChild<QQuickItem*>(QStringLiteral("silent"))), nullptr)
        << "an item without an accessible part";
    QAccessible::removeFactory(recordAskedClass);
}

// A view loaded ahead for a window that did not come (setup opened instead) lets the engine go with
// it, several megabytes; one a window was made from leaves the engine to that window.
TEST(ViewsEngineTest, APreloadedViewNoWindowTookLetsTheEngineGo) {
    testing::guiApplication();
    const QUrl view(QStringLiteral("qrc:/qt/qml/Tarvik/style/Style.qml"));
    const auto settle = [] {
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    for (const bool windowShown : {false, true}) {
        SCOPED_TRACE(windowShown ? "a window of the engine shows" : "no window");
        const QPointer<QQmlEngine> engine(&applicationViewsEngine());
        preloadApplicationView(view);
        std::unique_ptr<QQuickWindow> window;
        if (windowShown) {
            QQmlComponent component(engine.data());
            component.setData("import QtQuick\nWindow { width: 40; height: 40 }", QUrl());
            window.reset(qobject_cast<QQuickWindow*>(component.create()));
            ASSERT_NE(window, nullptr) << component.errorString().toStdString();
        }
        releaseApplicationViewPreloads();
        settle();
        EXPECT_EQ(engine.isNull(), !windowShown);
        window.reset();
        if (engine) {
            releaseApplicationViewsMemory();
            settle();
        }
    }
}

}  // namespace
}  // namespace tarvik
