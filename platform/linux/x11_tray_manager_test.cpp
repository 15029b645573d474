// The old system tray's presence on a private X server: a panel's tray manager owns the
// screen's tray selection, and the tray is gone once it lets go.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/linux/x11_atom.hpp"
#include "platform/linux/x11_tray_manager.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

using testing::TestDesktop;

TEST(X11TrayManagerTest, ATrayIsThereWhileAManagerOwnsTheScreensTraySelection) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{.accessibility = false});
    EXPECT_FALSE(X11TrayManager::isPresent(desktop->display()));

    // The panel's part: a window of its own takes the selection, as a tray manager does.
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> panel(xcb_connect(desktop->display().c_str(), &screenNumber),
                                                                         xcb_disconnect);
    ASSERT_FALSE(xcb_connection_has_error(panel.get()));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(panel.get())).data;
    const xcb_window_t window = xcb_generate_id(panel.get());
    xcb_create_window(panel.get(), XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    xcb_set_selection_owner(panel.get(), window, internX11Atom(panel.get(), selection.c_str()), XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(panel.get(), xcb_get_input_focus(panel.get()), nullptr));
    EXPECT_TRUE(X11TrayManager::isPresent(desktop->display()));

    // The panel quits: its window, and with it the selection, go once the server has read the end
    // of its connection.
    panel.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (X11TrayManager::isPresent(desktop->display()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(X11TrayManager::isPresent(desktop->display()));
}

}  // namespace
}  // namespace tarvik
