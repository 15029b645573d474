// The global shortcut's key grab on a private X server, pressed by xdotool as a person would.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include "platform/linux/x11_global_shortcut.hpp"
#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

using testing::TestDesktop;

// Serves the shortcut's connection until `presses` reaches `wanted` or a few seconds pass.
bool waitForPresses(X11GlobalShortcut& shortcut, const std::vector<uint32_t>& presses, size_t wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (presses.size() < wanted && std::chrono::steady_clock::now() < deadline) {
        pollfd descriptor{.fd = shortcut.fileDescriptor(), .events = POLLIN, .revents = 0};
        ::poll(&descriptor, 1, 100);
        shortcut.dispatchPending();
    }
    return presses.size() >= wanted;
}

TEST(X11GlobalShortcutTest, TheCombinationReachesItsOwnerWithAnyLockKeyAndOtherKeysDoNot) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{.accessibility = false});
    std::vector<uint32_t> presses;
    X11GlobalShortcut shortcut({.display = desktop->display()}, [&](uint32_t time) { presses.push_back(time); });
    ASSERT_TRUE(shortcut.installHandler().succeeded());
    ASSERT_TRUE(shortcut.registerHotKey().succeeded());

    ASSERT_EQ(desktop->run({"xdotool", "key", "super+shift+p"}), 0);
    ASSERT_TRUE(waitForPresses(shortcut, presses, 1));
    EXPECT_NE(presses[0], 0U) << "a press carries the server's time";

    // With Caps Lock on the grab still answers.
    ASSERT_EQ(desktop->run({"xdotool", "key", "Caps_Lock"}), 0);
    ASSERT_EQ(desktop->run({"xdotool", "key", "super+shift+p"}), 0);
    ASSERT_TRUE(waitForPresses(shortcut, presses, 2));
    ASSERT_EQ(desktop->run({"xdotool", "key", "Caps_Lock"}), 0);

    // Neither P alone nor Shift+P nor Super+P is ours: after them the combination once more is
    // the third press, not a later one.
    for (const char* key : {"p", "shift+p", "super+p", "super+shift+p"}) ASSERT_EQ(desktop->run({"xdotool", "key", key}), 0);
    ASSERT_TRUE(waitForPresses(shortcut, presses, 3));
    shortcut.dispatchPending();
    EXPECT_EQ(presses.size(), 3u);
}

TEST(X11GlobalShortcutTest, AGrabHeldByAnotherProgramIsRefusedUntilItLetsGo) {
    TARVIK_START_TEST_DESKTOP(desktop, TestDesktop::Options{.accessibility = false});
    auto holder = std::make_unique<X11GlobalShortcut>(X11GlobalShortcut::Session{.display = desktop->display()},
                                                      [](uint32_t) {});
    ASSERT_TRUE(holder->installHandler().succeeded());
    ASSERT_TRUE(holder->registerHotKey().succeeded());

    std::vector<uint32_t> presses;
    X11GlobalShortcut shortcut({.display = desktop->display()}, [&](uint32_t time) { presses.push_back(time); });
    ASSERT_TRUE(shortcut.installHandler().succeeded());
    const HotKeyPlatform::Status refused = shortcut.registerHotKey();
    EXPECT_EQ(refused.code, 10) << "BadAccess";

    // The other program ends; its grab goes with its connection once the server has seen that
    // close, which can come after our next request: a retry takes the key.
    holder.reset();
    bool taken = false;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !taken && std::chrono::steady_clock::now() < deadline;) {
        taken = shortcut.registerHotKey().succeeded();
        if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(taken);
    ASSERT_EQ(desktop->run({"xdotool", "key", "super+shift+p"}), 0);
    EXPECT_TRUE(waitForPresses(shortcut, presses, 1));
}

TEST(X11GlobalShortcutTest, NoServerOrAWaylandSessionCannotInstallTheHandler) {
    X11GlobalShortcut wayland({.display = ":0", .wayland = true}, [](uint32_t) {});
    EXPECT_TRUE(wayland.installHandler().unsupportedSession);
    X11GlobalShortcut noServer({.display = ":9999"}, [](uint32_t) {});
    const HotKeyPlatform::Status status = noServer.installHandler();
    EXPECT_FALSE(status.succeeded());
    EXPECT_FALSE(status.unsupportedSession);
    EXPECT_EQ(noServer.fileDescriptor(), -1);
}

}  // namespace
}  // namespace tarvik
