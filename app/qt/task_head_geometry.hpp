#pragma once

// Where the four children of a task row's head go: the chevron, the track dot and the title
// column from the left, the trail against the right edge. The title always gets at least 100
// points beside the trail; a head too narrow for that moves the trail under the head line.
// No Qt.

#include <functional>
#include <optional>

namespace tarvik {

struct TaskHeadChildren {
    double chevronWidth = 0, chevronHeight = 0;
    double dotWidth = 0, dotHeight = 0;
    double trailWidth = 0, trailHeight = 0;
    // The title column's height when laid out at a width.
    std::function<double(double width)> titleHeight;
};

struct TaskHeadGeometry {
    double width = 0, height = 0;
    double markerX = 0;
    double titleX = 0, titleWidth = 0;
    double trailX = 0, trailY = 0;
    bool trailWraps = false;
    bool operator==(const TaskHeadGeometry&) const = default;
};

// The head for a proposed width; none, or an infinite one, gives the natural width, where the
// title column gets exactly 100 points.
TaskHeadGeometry taskHeadGeometry(std::optional<double> proposedWidth, const TaskHeadChildren& children);

}  // namespace tarvik
