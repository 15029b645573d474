#include "task_head_geometry.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvik {
namespace {

// Chevron 14 x 17, dot 15 x 17, so the title starts at 45; a trail of 120 x 17; a title one
// line (17) high from 150 points on, two lines (34) below that.
TaskHeadChildren children(double trailWidth) {
    return {14, 17, 15, 17, trailWidth, 17, [](double width) { return width >= 150 ? 17.0 : 34.0; }};
}

TEST(TaskHeadGeometry, PlacesTheTrailInlineOrWrapped) {
    struct Case {
        const char* name;
        std::optional<double> width;
        double trail;
        TaskHeadGeometry expected;
    };
    const double infinite = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"wide: trail inline at the right edge", 500, 120, {500, 17, 22, 45, 327, 380, 0, false}},
        {"no trail: no gap reserved", 300, 0, {300, 17, 22, 45, 255, 300, 0, false}},
        {"no width: the natural width", std::nullopt, 120, {273, 34, 22, 45, 100, 153, 0, false}},
        {"infinite width: the natural width", infinite, 120, {273, 34, 22, 45, 100, 153, 0, false}},
        {"narrower than natural: trail wraps under the line", 250, 120, {250, 17 + 6 + 17, 22, 45, 205, 130, 23, true}},
        {"narrower than the trail: wrapped trail at 0", 100, 120, {100, 34 + 6 + 17, 22, 45, 55, 0, 40, true}},
        {"narrower than the title start: title gets 0", 30, 120, {30, 34 + 6 + 17, 22, 45, 0, 0, 40, true}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(taskHeadGeometry(item.width, children(item.trail)), item.expected);
    }
}

TEST(TaskHeadGeometry, TallTitleKeepsTheHeadTopAligned) {
    TaskHeadChildren tall = children(120);
    tall.titleHeight = [](double) { return 51.0; };
    const TaskHeadGeometry geometry = taskHeadGeometry(500, tall);
    EXPECT_EQ(geometry.height, 51);
    EXPECT_EQ(geometry.trailY, 0);
}

}  // namespace
}  // namespace tarvik
