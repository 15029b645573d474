#include "presentation/shell/window_placement.hpp"

#include <algorithm>

namespace tarvik::WindowPlacement {
namespace {

double overlap(const ViewRect& a, const ViewRect& b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x);
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}

// One axis: the length within the area's, then the start moved inside it.
void fit(double& start, double& length, double areaStart, double areaLength) {
    length = std::min(length, areaLength);
    start = std::clamp(start, areaStart, areaStart + areaLength - length);
}

}  // namespace

size_t screenFor(const ViewRect& frame, const std::vector<ViewRect>& screens) {
    const ViewPoint centre{frame.x + frame.width / 2, frame.midY()};
    for (size_t index = 0; index < screens.size(); ++index) {
        if (screens[index].contains(centre)) return index;
    }
    size_t best = 0;
    double bestOverlap = 0;
    for (size_t index = 0; index < screens.size(); ++index) {
        if (const double shared = overlap(frame, screens[index]); shared > bestOverlap) {
            best = index;
            bestOverlap = shared;
        }
    }
    return best;
}

ViewRect fitted(const ViewRect& frame, const ViewRect& visible) {
    ViewRect placed = frame;
    fit(placed.x, placed.width, visible.x, visible.width);
    fit(placed.y, placed.height, visible.y, visible.height);
    return placed;
}

ViewRect placed(const ViewRect& content, const FrameMargins& margins, const std::vector<ViewRect>& screens) {
    if (screens.empty()) return content;
    const ViewRect whole{content.x - margins.left, content.y - margins.top, content.width + margins.left + margins.right,
                         content.height + margins.top + margins.bottom};
    const ViewRect fittedWhole = fitted(whole, screens[screenFor(whole, screens)]);
    return {fittedWhole.x + margins.left, fittedWhole.y + margins.top,
            std::max(0.0, fittedWhole.width - margins.left - margins.right),
            std::max(0.0, fittedWhole.height - margins.top - margins.bottom)};
}

}  // namespace tarvik::WindowPlacement
