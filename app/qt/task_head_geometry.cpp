#include "task_head_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

TaskHeadGeometry taskHeadGeometry(std::optional<double> proposedWidth, const TaskHeadChildren& children) {
    constexpr double gap = 8, minimumTitle = 100, wrapGap = 6;
    TaskHeadGeometry geometry;
    const double trail = children.trailWidth;
    geometry.markerX = children.chevronWidth + gap;
    geometry.titleX = geometry.markerX + children.dotWidth + gap;
    const double natural = geometry.titleX + minimumTitle + (trail > 0 ? trail + gap : 0);
    geometry.width = proposedWidth && std::isfinite(*proposedWidth) ? *proposedWidth : natural;

    const bool inlineTrail = trail == 0 || natural <= geometry.width;
    geometry.trailWraps = !inlineTrail;
    double titleWidth = geometry.width - geometry.titleX;
    if (inlineTrail && trail > 0) titleWidth -= trail + gap;
    geometry.titleWidth = std::max(titleWidth, 0.0);

    const double titleHeight = children.titleHeight ? children.titleHeight(geometry.titleWidth) : 0;
    const double line = std::max({children.chevronHeight, children.dotHeight, titleHeight});
    if (inlineTrail) {
        geometry.height = std::max(line, children.trailHeight);
        geometry.trailX = geometry.width - trail;
        geometry.trailY = 0;
    } else {
        geometry.height = line + wrapGap + children.trailHeight;
        geometry.trailX = std::max(geometry.width - trail, 0.0);
        geometry.trailY = line + wrapGap;
    }
    return geometry;
}

}  // namespace tarvik
