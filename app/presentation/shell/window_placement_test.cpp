#include "presentation/shell/window_placement.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Frame = ViewRect;

TEST(WindowPlacementTest, AFrameIsBroughtWhollyOntoTheVisibleArea) {
    // A 1600 × 1000 screen with a 32-pixel panel along its top.
    const Frame visible{0, 32, 1600, 968};
    const struct {
        const char* what;
        Frame frame;
        Frame expected;
    } cases[] = {
        {"inside stays", {302, 170, 996, 660}, {302, 170, 996, 660}},
        {"past the right edge moves left", {1000, 170, 996, 660}, {604, 170, 996, 660}},
        {"past the bottom and left", {-200, 700, 996, 660}, {0, 340, 996, 660}},
        {"under the panel moves down", {100, 0, 996, 660}, {100, 32, 996, 660}},
        {"wider than the screen shrinks", {400, 100, 2000, 660}, {0, 100, 1600, 660}},
        {"taller than the area shrinks", {100, -50, 996, 1200}, {100, 32, 996, 968}},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowPlacement::fitted(c.frame, visible), c.expected) << c.what;
}

TEST(WindowPlacementTest, TheWindowManagersFrameStaysOnTheScreenToo) {
    // A frame of 5 pixels on each side and a 24-pixel title bar.
    const WindowPlacement::FrameMargins margins{5, 24, 5, 5};
    const struct {
        const char* what;
        std::vector<Frame> screens;
        Frame content;
        Frame expected;
    } cases[] = {
        // The task window with its chat column after setup, moved left by the column but not by its frame.
        {"past the right edge by its frame", {{0, 0, 1600, 1000}}, {264, 170, 1336, 660}, {259, 170, 1336, 660}},
        {"wider with its frame than the screen", {{0, 0, 1280, 800}}, {0, 70, 1280, 660}, {5, 70, 1270, 660}},
        {"title bar above the top", {{0, 32, 1600, 968}}, {100, 40, 996, 660}, {100, 56, 996, 660}},
        {"taller with its frame than the area", {{0, 0, 1280, 800}}, {100, 0, 996, 800}, {100, 24, 996, 771}},
        {"inside stays", {{0, 0, 1600, 1000}}, {302, 170, 996, 660}, {302, 170, 996, 660}},
        // A frame kept from a larger screen to the right of this one.
        {"on the second screen", {{0, 0, 1600, 1000}, {1600, 0, 1280, 800}}, {2000, 300, 996, 660}, {1879, 135, 996, 660}},
        {"no screens", {}, {-50, -50, 996, 660}, {-50, -50, 996, 660}},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowPlacement::placed(c.content, margins, c.screens), c.expected) << c.what;
    EXPECT_EQ(WindowPlacement::placed({264, 170, 1336, 660}, {}, {{0, 0, 1600, 1000}}), (Frame{264, 170, 1336, 660}))
        << "not framed yet: the content alone";
}

TEST(WindowPlacementTest, AFrameOpensOnTheScreenHoldingItsCentre) {
    // The primary screen first, a second one to its right.
    const std::vector<Frame> screens{{0, 0, 1600, 1000}, {1600, 0, 1920, 1080}};
    EXPECT_EQ(WindowPlacement::screenFor({1200, 100, 996, 660}, screens), 1u) << "centre at 1698";
    EXPECT_EQ(WindowPlacement::screenFor({1000, 100, 996, 660}, screens), 0u);
    EXPECT_EQ(WindowPlacement::screenFor({1500, 1050, 996, 660}, screens), 1u) << "centre off every screen: most overlap";
    EXPECT_EQ(WindowPlacement::screenFor({5000, 5000, 996, 660}, screens), 0u) << "nowhere near: the primary";
}

}  // namespace
}  // namespace tarvik
