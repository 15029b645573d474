// The tray item as the view model's pause moves it: the icon and tooltip follow the stored end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTimer>

#include "support/view_model_rig.hpp"
#include "tray_controller.hpp"

namespace tarvik {
namespace {

using testing::ViewModelRig;

// Whether `timer` fires within `milliseconds`, serving the event loop meanwhile.
bool fires(QTimer& timer, int milliseconds) {
    QEventLoop loop;
    bool fired = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

class TrayControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    int argc = 1;
    char name[10] = "app_tests";
    char* argv[2] = {name, nullptr};
    QApplication application{argc, argv};
};

TEST_F(TrayControllerTest, AStoredPauseShowsFromTheStartAndItsEndRedrawsThePlainItem) {
    ViewModelRig rig;
    auto model = std::make_shared<AppViewModel>(rig.collaborators());
    ViewModelAdapter adapter(model);
    auto clock = std::make_shared<ManualClock>(rig.clock->now());
    // A pause an earlier run stored.
    ASSERT_TRUE(model->pauseObservation(clock->now().addingSeconds(0.2), clock->now()));

    TrayController tray(&adapter, {}, clock);
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    auto* expiry = tray.findChild<QTimer*>(QStringLiteral("pauseExpiry"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(icon && expiry);
    EXPECT_TRUE(icon->toolTip().startsWith(QStringLiteral("Tarvik — Screen Reading paused until ")))
        << icon->toolTip().toStdString();

    clock->advance(1);
    ASSERT_TRUE(fires(*expiry, 5000));
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Tarvik"));
}

}  // namespace
}  // namespace tarvik
