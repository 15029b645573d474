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
