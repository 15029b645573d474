#pragma once

// The system symbols the views name, drawn from the desktop's freedesktop icon theme: one table
// from each symbol to a symbolic icon name that Adwaita, the fallback theme, carries. No Qt.

#include <optional>
#include <string_view>
#include <vector>

namespace tarvik::SymbolicIcons {

// One row: the symbol, the icon that means the same, and the turn (degrees clockwise) that
// makes it so where the theme has the shape only in another direction.
struct Row {
    std::string_view symbol;
    std::string_view icon;
    int rotation = 0;
};

// The freedesktop icon name of a symbol; nothing for a symbol the table lacks.
std::optional<std::string_view> iconName(std::string_view symbol);
// The whole row of a symbol; nothing for a symbol the table lacks.
std::optional<Row> row(std::string_view symbol);

// Every row of the table.
const std::vector<Row>& table();

}  // namespace tarvik::SymbolicIcons
