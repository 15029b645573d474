#include "appearance.hpp"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

#include "support/appearance_portal.hpp"
#include "support/test_desktop.hpp"
#include "support/gui_application.hpp"

namespace tarvik {
namespace {

TEST(Appearance, PortalSchemeOverridesThePalette) {
    struct Case {
        std::optional<uint32_t> scheme;
        bool paletteIsDark;
        bool dark;
    };
    const Case cases[] = {
        {1, false, true}, {2, true, false}, {0, true, true}, {0, false, false}, {std::nullopt, true, true}, {7, false, false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(Appearance::darkFor(item.scheme, item.paletteIsDark), item.dark)
            << (item.scheme ? *item.scheme : 99) << " " << item.paletteIsDark;
    }
}

bool waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The desktop's portal says dark at first, then switches to light: the appearance follows both.
TEST(Appearance, FollowsTheDesktopPortal) {
    std::string whyNot;
    auto desktop = testing::TestDesktop::start({.accessibility = false}, whyNot);
    if (!desktop) GTEST_SKIP() << whyNot;
    testing::AppearancePortal portal(desktop->sessionBusAddress(), 1);
    testing::guiApplication();

    Appearance appearance(nullptr);
    ASSERT_TRUE(waitFor([&] { return appearance.dark(); }));

    QSignalSpy changed(&appearance, &Appearance::darkChanged);
    portal.change(2);
    EXPECT_TRUE(waitFor([&] { return !appearance.dark(); }));
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace tarvik
