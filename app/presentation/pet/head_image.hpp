#pragma once

// The pet's head as the tray shows it: 36 squares on an 18 × 18 grid (a face with two pointed
// ears, two-square eyes and a flat chin), with a pause badge in the top-right corner while a pause
// runs, else an update dot while an update waits. Trays on Linux show the picture's own colours
// (many panels do not recolour a mask), so the head is two-toned to read on light and dark panels
// alike: a dark outline around a light face, a light rim around the outline so the silhouette
// still reads where the panel is as dark as the outline, and the badge on a light ground.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvik {

enum class HeadInk { outline, face, rim, badgeGround, badge, dot };

namespace TarvikHeadImage {

inline constexpr int size = 18;
// Row 0 at the top, column 0 on the left; none where the picture is clear.
using Grid = std::array<std::array<std::optional<HeadInk>, size>, size>;

// The pause badge wins when both are asked for.
Grid pixels(bool showsUpdateDot, bool showsPauseBadge);

struct Square {
    int x;
    int y;
};
// The 36 squares in drawing order, counted from the bottom left (y upwards).
const std::array<Square, 36>& squares();

// Where the grid goes in a square picture `side` pixels wide: a whole number of pixels per cell,
// so every edge stays sharp, centred. A picture too small for the whole grid at that cell size
// leaves out the grid's clear margin (its first two columns and its bottom four rows), never
// a square of the head, its rim or its badge.
struct Placement {
    int cell = 1;
    int firstColumn = 0;
    int firstRow = 0;
    int columns = size;
    int rows = size;
    int x = 0;
    int y = 0;
    bool operator==(const Placement&) const = default;
};
Placement placement(int side);

// The picture sizes offered to the tray on the desktop `currentDesktop` names (the value of
// XDG_CURRENT_DESKTOP, a list split by ':'), so the panel shows one as it is instead of scaling
// another. Most panels pick the size they show from the list. The Xfce panel always takes the
// largest and scales it down to its icon size, which blurs every edge; it gets one picture of 16,
// which it never scales at the sizes it offers (16 and up) but centres, and which holds the head
// at the one pixel per cell every side from 16 to 31 draws anyway.
std::vector<int> traySides(std::string_view currentDesktop);

}  // namespace TarvikHeadImage

}  // namespace tarvik
