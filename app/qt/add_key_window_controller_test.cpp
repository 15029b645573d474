// The add-key window as its owner uses it: one window of the right size and title, closed by
// its close button or "Cancel", telling the owner once so the next opening starts afresh.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include "add_key_window_controller.hpp"
#include "support/view_model_rig.hpp"
#include "views_engine.hpp"

Q_IMPORT_QML_PLUGIN(TarvikPlugin)

namespace tarvik {
namespace {

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "adapters_tests";
    static char* argv[] = {name, nullptr};
    static auto* instance = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                : new QGuiApplication(argc, argv);
    return *instance;
}

TEST(AddKeyWindowControllerTest, TheWindowAndItsClosing) {
    application();
    testing::ViewModelRig rig;
    AppViewModel& model = rig.make();
    ViewModelAdapter adapter(std::shared_ptr<AppViewModel>(&model, [](AppViewModel*) {}));
    QQmlEngine engine;
    prepareViewsEngine(engine);

    for (const char* closing : {"window", "cancel"}) {
        int closes = 0;
        auto controller = std::make_unique<AddKeyWindowController>(&adapter, [&] { ++closes; }, engine);
        QQuickWindow* window = controller->window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->title(), "Tarvik");
        EXPECT_EQ(window->size(), QSize(640, 520));
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
        window->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(closes, 0);

        if (std::string(closing) == "window") {
            window->close();
        } else {
            auto* cancel = window->findChild<QQuickItem*>("cancelButton");
            ASSERT_NE(cancel, nullptr);
            QMetaObject::invokeMethod(cancel, "clicked");
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(closes, 1) << closing;
        // The owner forgets the controller from inside the call, as the routing does.
        controller.reset();
        QCoreApplication::processEvents();
        EXPECT_EQ(closes, 1) << closing;
    }
}

}  // namespace
}  // namespace tarvik
