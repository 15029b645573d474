#pragma once

// Where a command or configuration snippet breaks into lines in its fixed-width box: at its own
// line ends, and otherwise only after a space or a separator of a path (a word starting with
// "/", "~" or "."), so "tarvik-mcp", "--scope" and "@openai/codex" never come apart; a piece
// with no such place that is wider than the box is cut at the box's edge. The breaks are the layout's: every line is a range of the text itself, so
// what is selected or copied across lines is the text as given.

#include <string_view>
#include <vector>

namespace tarvik::CodeBoxLines {

// One shown line: [start, end) in UTF-16 code units of the text (the units the views index
// text by). A line end ("\n") belongs to no line; it lies between two lines.
struct Line {
    int start = 0;
    int end = 0;
    bool operator==(const Line&) const = default;
};

// The lines of `text` in a box `columns` characters wide (at least one). An empty text, or an
// empty line of it, gives an empty line. A character outside the Basic Multilingual Plane is
// never cut in two.
std::vector<Line> lines(std::u16string_view text, int columns);

}  // namespace tarvik::CodeBoxLines
