#include "presentation/pet/head_image.hpp"

#include <algorithm>
#include <vector>

namespace tarvik::TarvikHeadImage {

namespace {

constexpr std::array<Square, 36> headSquares{{
    {5, 13}, {6, 13}, {11, 13}, {12, 13}, {4, 12}, {7, 12}, {10, 12}, {13, 12}, {4, 11},
    {7, 11}, {8, 11}, {9, 11}, {10, 11}, {13, 11}, {3, 10}, {14, 10}, {3, 9},   {6, 9},
    {11, 9}, {14, 9}, {3, 8},  {6, 8},  {11, 8}, {14, 8}, {3, 7},   {14, 7},  {4, 6},
    {13, 6}, {5, 5},  {6, 5},  {7, 5},  {8, 5},  {9, 5},  {10, 5},  {11, 5},  {12, 5},
}};

// Fills a rectangle given from the bottom left (y upwards), as the head's squares are.
void fill(Grid& grid, int x, int y, int width, int height, std::optional<HeadInk> ink) {
    for (int column = x; column < x + width && column < size; ++column) {
        for (int row = y; row < y + height && row < size; ++row) grid[size - 1 - row][column] = ink;
    }
}

// The face: every clear pixel the outside cannot reach without crossing the outline.
void fillFace(Grid& grid) {
    std::array<std::array<bool, size>, size> outside{};
    std::vector<std::pair<int, int>> pending;
    for (int index = 0; index < size; ++index) {
        for (const auto& [row, column] : {std::pair{0, index}, {size - 1, index}, {index, 0}, {index, size - 1}})
            pending.emplace_back(row, column);
    }
    while (!pending.empty()) {
        const auto [row, column] = pending.back();
        pending.pop_back();
        if (row < 0 || column < 0 || row >= size || column >= size || outside[row][column] || grid[row][column]) continue;
        outside[row][column] = true;
        pending.insert(pending.end(), {{row + 1, column}, {row - 1, column}, {row, column + 1}, {row, column - 1}});
    }
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            if (!grid[row][column] && !outside[row][column]) grid[row][column] = HeadInk::face;
        }
    }
}

}  // namespace

const std::array<Square, 36>& squares() { return headSquares; }

Placement placement(int side) {
    // Every square ever drawn (head, badge, dot) lies in columns 3 to 17 and rows 0 to 12.
    constexpr int usedColumns = 15;
    constexpr int usedRows = 13;
    Placement placed;
    placed.cell = std::max(1, side / usedColumns);
    if (size * placed.cell > side) {
        placed.firstColumn = size - usedColumns;
        placed.columns = usedColumns;
        placed.rows = usedRows;
    }
    placed.x = std::max(0, (side - placed.columns * placed.cell) / 2);
    placed.y = std::max(0, (side - placed.rows * placed.cell) / 2);
    return placed;
}

Grid pixels(bool showsUpdateDot, bool showsPauseBadge) {
    Grid grid{};
    for (const Square& square : headSquares) fill(grid, square.x, square.y, 1, 1, HeadInk::outline);
    fillFace(grid);
    if (showsPauseBadge) {
        // The corner is cleared first, which takes the ear square (13, 12) with it, then given a
        // light ground so the bars read on a dark panel. Both bars sit inside that square, with
        // its margin on every side.
        fill(grid, 13, 12, 5, 6, std::nullopt);
        fill(grid, 13, 12, 5, 6, HeadInk::badgeGround);
        fill(grid, 14, 13, 1, 4, HeadInk::badge);
        fill(grid, 16, 13, 1, 4, HeadInk::badge);
    } else if (showsUpdateDot) {
        fill(grid, 15, 14, 3, 3, HeadInk::dot);
    }
    return grid;
}

}  // namespace tarvik::TarvikHeadImage
