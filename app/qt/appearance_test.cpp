#include "appearance.hpp"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "support/bus_service.hpp"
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

const char* portalXml = R"xml(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="out" type="v"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)xml";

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
    static std::atomic<uint32_t> scheme{1};
    testing::BusService portal(desktop->sessionBusAddress(), "org.freedesktop.portal.Desktop", portalXml,
                               [](GDBusConnection* connection, GDBusNodeInfo* info) {
                                   static const GDBusInterfaceVTable settings = {
                                       [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                          GDBusMethodInvocation* invocation, gpointer) {
                                           // Read answers the value wrapped twice, as older portals do.
                                           g_dbus_method_invocation_return_value(
                                               invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
                                       },
                                       nullptr, nullptr, {}};
                                   g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                                                     info->interfaces[0], &settings, nullptr, nullptr, nullptr);
                               });
    testing::guiApplication();

    Appearance appearance(nullptr);
    ASSERT_TRUE(waitFor([&] { return appearance.dark(); }));

    QSignalSpy changed(&appearance, &Appearance::darkChanged);
    g_dbus_connection_emit_signal(portal.connection(), nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(2)),
                                  nullptr);
    g_dbus_connection_flush_sync(portal.connection(), nullptr, nullptr);
    EXPECT_TRUE(waitFor([&] { return !appearance.dark(); }));
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace tarvik
