#pragma once

// The system symbols the views name, drawn from the desktop's freedesktop icon theme: one table
// from each symbol to a symbolic icon name that Adwaita, the fallback theme, carries. No Qt.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik::SymbolicIcons {

// The freedesktop icon name of a symbol; nothing for a symbol the table lacks.
std::optional<std::string_view> iconName(std::string_view symbol);

// Every row of the table, symbol first.
const std::vector<std::pair<std::string_view, std::string_view>>& table();

}  // namespace tarvik::SymbolicIcons
