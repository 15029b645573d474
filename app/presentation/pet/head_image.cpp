#include "presentation/pet/head_image.hpp"

#include <algorithm>
#include <cctype>
#include <ranges>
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

// The rim: every clear pixel touching the outline, corners included.
void fillRim(Grid& grid) {
    const Grid drawn = grid;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            if (drawn[row][column]) continue;
            bool touches = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int r = row + dy;
                    const int c = column + dx;
                    touches = touches || (r >= 0 && c >= 0 && r < size && c < size && drawn[r][c] == HeadInk::outline);
                }
            }
            if (touches) grid[row][column] = HeadInk::rim;
        }
    }
}

bool namesXfce(std::string_view currentDesktop) {
    for (const auto part : currentDesktop | std::views::split(':')) {
        const std::string_view name(part.begin(), part.end());
        if (std::ranges::equal(name, std::string_view("xfce"),
                               [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return true;
    }
    return false;
}

}  // namespace

const std::array<Square, 36>& squares() { return headSquares; }

Placement placement(int side) {
    // Every square ever drawn (head, rim, badge, dot) lies in columns 2 to 17 and rows 0 to 13.
    constexpr int usedColumns = 16;
    constexpr int usedRows = 14;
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
    fillRim(grid);
    if (showsPauseBadge) {
        // The corner is cleared first, which takes the ear square (13, 12) with it, then given a
        // light ground so the bars read on a dark panel. The bars stand at x 14 and 17, the
        // second on the grid's right edge.
        fill(grid, 13, 12, 5, 6, std::nullopt);
        fill(grid, 13, 12, 5, 6, HeadInk::badgeGround);
        fill(grid, 14, 13, 1, 4, HeadInk::badge);
        fill(grid, 17, 13, 1, 4, HeadInk::badge);
    } else if (showsUpdateDot) {
        fill(grid, 15, 14, 3, 3, HeadInk::dot);
    }
    return grid;
}

std::vector<int> traySides(std::string_view currentDesktop) {
    if (namesXfce(currentDesktop)) return {16};
    return {16, 18, 20, 22, 24, 32, 36, 48};
}

}  // namespace tarvik::TarvikHeadImage
