#pragma once

// Dragging a row of the home page into the To-do list: the geometry the page reports, the drop
// index under the pointer, where the lifted copy lands, and the drag in progress. All points and
// rectangles are in the window's coordinates; a zero rectangle means nothing was reported yet.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "foundation/uuid.hpp"

namespace tarvik {

struct ViewPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ViewPoint&) const = default;
};

struct ViewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midY() const { return y + height / 2; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    // Half-open on the far edges; an empty rectangle holds no point.
    bool contains(ViewPoint point) const {
        return !isEmpty() && x <= point.x && point.x < maxX() && y <= point.y && point.y < maxY();
    }
    bool operator==(const ViewRect&) const = default;
};

struct TodoDragFrames {
    // The To-do section: its title, add field, rows and end strip.
    ViewRect list{};
    // Each open To-do row on screen; closed rows have none.
    std::map<Uuid, ViewRect> rows{};
    // The strip below the last row, or the empty-list line.
    ViewRect end{};

    // The drop index for a pointer at `point`, over the To-do ids in order: the place of the
    // first framed row whose middle lies below the pointer, else the end. None outside the
    // section.
    std::optional<int64_t> insertion(ViewPoint point, const std::vector<Uuid>& ids) const;
    // Where the lifted copy's top-left corner lands when `id` is dropped at `index`: the slot's
    // top, less the dragged row's own pitch when it moves down. None without the end strip or
    // the slot's frame.
    std::optional<ViewPoint> landing(const Uuid& id, int64_t index, const std::vector<Uuid>& ids) const;

    bool operator==(const TodoDragFrames&) const = default;
};

struct TodoDragSession {
    Uuid id{};
    // The row's frame when the drag began.
    ViewRect source{};
    // The lifted copy's offset from the source's origin.
    ViewPoint translation{};
    // From the release until the copy has landed.
    bool isLanding = false;
    bool operator==(const TodoDragSession&) const = default;
};

}  // namespace tarvik
