// The window manager's stacking order, as the relaunch record reads it: real windows under a real
// window manager (xfwm4), brought to the front as a person brings them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/x11_windows.hpp"
#include "support/accessible_reader.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

using testing::TestDesktop;

// The window of that title on the desktop of DISPLAY; 0 when there is none.
uint32_t windowNamed(const std::string& title) {
    std::string text;
    if (FILE* pipe = ::popen(("xdotool search --name '^" + title + "$' 2>/dev/null | head -1").c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        ::pclose(pipe);
    }
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// Where the window stands from the back; -1 when the window manager does not list it.
long placeFromTheBack(uint32_t window) {
    const std::vector<uint32_t> order = X11Windows::stackingOrder();
    const auto found = std::find(order.begin(), order.end(), window);
    return found == order.end() ? -1 : found - order.begin();
}

TEST(X11WindowsDesktopTest, TheStackingOrderFollowsTheWindowBroughtToTheFront) {
#ifndef TARVIK_GTK_TEST_WINDOW
    GTEST_SKIP() << "the GTK test window was not built (no GTK 3 development files)";
#else
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{});
    EXPECT_TRUE(X11Windows::stackingOrder().empty()) << "no window manager yet, no order";
    const TestDesktop::Program windowManager = desktop->launch({"xfwm4"});
    ASSERT_FALSE(desktop->waitForExit(windowManager, 3).has_value()) << "the window manager (xfwm4) did not start";
    const TestDesktop::Program first = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", "Tarvik window A"});
    const TestDesktop::Program second = desktop->launch({TARVIK_GTK_TEST_WINDOW, "--title", "Tarvik window B"});
    for (const TestDesktop::Program& program : {first, second}) ASSERT_TRUE(TestDesktop::waitForLine(program, "ready"));
    const uint32_t a = windowNamed("Tarvik window A");
    const uint32_t b = windowNamed("Tarvik window B");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    for (const auto& [front, back] : {std::pair{a, b}, std::pair{b, a}, std::pair{a, b}}) {
        ASSERT_EQ(desktop->run({"xdotool", "windowactivate", "--sync", std::to_string(front)}), 0);
        ASSERT_TRUE(testing::eventually([&] { return placeFromTheBack(front) > placeFromTheBack(back) && placeFromTheBack(back) >= 0; }, 10))
            << front << " in front of " << back;
    }
#endif
}

}  // namespace
}  // namespace tarvik
