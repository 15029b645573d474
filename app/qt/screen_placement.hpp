#pragma once

// Placing a window wholly on the screen it opens on.

#include <QRect>

#include "presentation/tasks/todo_drag.hpp"

class QScreen;
class QWindow;

namespace tarvik {

// A frame between Qt's whole pixels and the presentation's rectangles (rounded to the nearest).
ViewRect viewRect(const QRect& rect);
QRect qRect(const ViewRect& rect);

// Gives the window `frame`, moved (and shrunk where it is larger) so it lies wholly within the
// visible area of the screen it opens on, the window manager's frame around it included. Without
// screens the frame is used as it is. A window not shown yet is fitted again at its first
// exposure, when its frame is known.
void placeOnScreen(QWindow& window, const QRect& frame);
// Moves (and shrinks where it is larger) the window, its frame included, onto the visible area of
// its screen; a window already there is left alone.
void keepFrameOnScreen(QWindow& window);
// Puts the window, at its size, in the middle of `screen`'s visible area (the primary screen's
// when none), wholly on it.
void centreOnScreen(QWindow& window, const QScreen* screen = nullptr);

}  // namespace tarvik
