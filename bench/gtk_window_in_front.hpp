#pragma once

// The GTK test window open and in front on a bench's private desktop: the person's window the
// capture reads at each poll. Benches that use it name TARVIK_GTK_TEST_WINDOW.

#include <optional>
#include <string>
#include <vector>

#include "support/test_desktop.hpp"

namespace tarvik {

// Opens the window (with the window's `arguments`, such as its size) and, with no window manager
// running, gives it the keyboard focus, which makes it the active one; none when it did not open
// or join the accessibility bus.
inline std::optional<testing::TestDesktop::Program> gtkWindowInFront(testing::TestDesktop& desktop,
                                                                     const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> command{TARVIK_GTK_TEST_WINDOW};
    command.insert(command.end(), arguments.begin(), arguments.end());
    testing::TestDesktop::Program window = desktop.launch(command);
    if (!testing::TestDesktop::waitForLine(window, "ready") || !desktop.waitForAccessibleApplication(window.processIdentifier) ||
        desktop.run({"xdotool", "search", "--sync", "--name", "Tarvik GTK test window", "windowfocus", "--sync"}) != 0) {
        return std::nullopt;
    }
    return window;
}

}  // namespace tarvik
