#include "presentation/tasks/todo_drag.hpp"

#include <gtest/gtest.h>

#include "presentation/tasks/task_list_fixture.hpp"

namespace tarvik {
namespace {

using namespace testing;

// Three rows 40 high with tops 100, 140, 180 (middles 120, 160, 200) and the end strip at 220,
// inside a section from y 60 to 240.
struct Geometry {
    std::vector<Uuid> ids{fixedID(1, 1), fixedID(1, 2), fixedID(1, 3)};
    TodoDragFrames frames;
    Geometry() {
        frames.list = {10, 60, 400, 180};
        for (size_t i = 0; i < ids.size(); ++i) frames.rows[ids[i]] = {16, 100 + 40.0 * static_cast<double>(i), 380, 40};
        frames.end = {16, 220, 380, 8};
    }
};

TEST(TodoDragTest, DropIndexIsTheFirstRowWhoseMiddleIsBelowThePointer) {
    const Geometry g;
    const struct {
        double y;
        std::optional<int64_t> index;
    } cases[] = {{70, 0}, {119, 0}, {120, 1}, {150, 1}, {165, 2}, {200, 3}, {239, 3}, {240, std::nullopt}, {59, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(g.frames.insertion({50, c.y}, g.ids), c.index) << c.y;
    EXPECT_EQ(g.frames.insertion({9, 120}, g.ids), std::nullopt);
    EXPECT_EQ(g.frames.insertion({410, 120}, g.ids), std::nullopt);
    EXPECT_EQ(TodoDragFrames{}.insertion({0, 0}, g.ids), std::nullopt);
    // An empty list takes any drop inside the section at 0.
    EXPECT_EQ(g.frames.insertion({50, 150}, {}), 0);

    // A row without a frame is skipped and never becomes the slot.
    Geometry gap;
    gap.frames.rows.erase(gap.ids[1]);
    EXPECT_EQ(gap.frames.insertion({50, 150}, gap.ids), 2);
}

TEST(TodoDragTest, LandingClosesUpBehindARowMovedDown) {
    const Geometry g;
    const struct {
        Uuid id;
        int64_t index;
        std::optional<ViewPoint> landing;
    } cases[] = {
        {g.ids[0], 2, ViewPoint{16, 140}},
        {g.ids[1], 3, ViewPoint{16, 180}},
        {g.ids[2], 0, ViewPoint{16, 100}},
        // Onto its own place.
        {g.ids[1], 1, ViewPoint{16, 140}},
        // A Recents row, not on the list: no correction.
        {fixedID(1, 9), 2, ViewPoint{16, 180}},
    };
    for (const auto& c : cases) EXPECT_EQ(g.frames.landing(c.id, c.index, g.ids), c.landing) << c.index;

    Geometry missing = g;
    missing.frames.rows.erase(g.ids[1]);
    EXPECT_EQ(missing.frames.landing(g.ids[0], 1, g.ids), std::nullopt);
    // The row after the dragged one has no frame: no pitch correction.
    EXPECT_EQ(missing.frames.landing(g.ids[0], 2, g.ids), (ViewPoint{16, 180}));
    Geometry noEnd = g;
    noEnd.frames.end = {};
    EXPECT_EQ(noEnd.frames.landing(g.ids[2], 0, g.ids), std::nullopt);
    // An empty list lands on the empty-list line.
    EXPECT_EQ(g.frames.landing(fixedID(1, 9), 0, {}), (ViewPoint{16, 220}));
}

}  // namespace
}  // namespace tarvik
