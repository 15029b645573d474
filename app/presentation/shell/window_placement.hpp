#pragma once

// Where a window opens: always wholly on one screen. A frame remembered from another screen
// arrangement, or one larger than the screen it opens on, is brought within that screen's
// visible area (the area the desktop's panels leave free). Frames are in logical pixels.

#include <vector>

#include "presentation/tasks/todo_drag.hpp"

namespace tarvik::WindowPlacement {

// The screen a frame opens on, as an index into `screens` (the visible areas, the primary
// screen first): the one holding its centre, else the one it overlaps most, else the first.
// Undefined for an empty list.
size_t screenFor(const ViewRect& frame, const std::vector<ViewRect>& screens);

// The frame shrunk to the visible area where it is larger, then moved the least that puts it
// wholly inside. A frame already inside comes back unchanged.
ViewRect fitted(const ViewRect& frame, const ViewRect& visible);

// What the window manager's frame (title bar and borders) adds on each side of a window's
// content; all zero before the window is framed.
struct FrameMargins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const FrameMargins&) const = default;
};

// The content frame `content` placed so that the whole window, its frame's margins included,
// lies on the screen that whole opens on (see screenFor), fitted as fitted() does. Answers the
// content frame; `content` unchanged for an empty list of screens.
ViewRect placed(const ViewRect& content, const FrameMargins& margins, const std::vector<ViewRect>& screens);

}  // namespace tarvik::WindowPlacement
