#include "presentation/settings/code_box_lines.hpp"

#include <algorithm>

namespace tarvik::CodeBoxLines {
namespace {

// Whether a line may end after the unit at `at`: after a space, or after a separator of a path
// (a word that starts with "/", "~" or ".", quotes aside). A name such as "@openai/codex" or a
// web address stays whole.
bool breaksAfter(std::u16string_view paragraph, int at) {
    const char16_t unit = paragraph[static_cast<size_t>(at)];
    if (unit == u' ') return true;
    if (unit != u'/') return false;
    const size_t space = paragraph.rfind(u' ', static_cast<size_t>(at));
    size_t word = space == std::u16string_view::npos ? 0 : space + 1;
    while (word < static_cast<size_t>(at) && (paragraph[word] == u'"' || paragraph[word] == u'\'')) ++word;
    const char16_t first = paragraph[word];
    return first == u'/' || first == u'~' || first == u'.';
}
bool isTrailingSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The lines of one paragraph, which holds no line end, starting at `offset` in the text.
void addParagraph(std::u16string_view paragraph, int offset, int columns, std::vector<Line>& lines) {
    const int length = static_cast<int>(paragraph.size());
    int start = 0;
    do {
        int end = length;
        if (length - start > columns) {
            // The last place within the width where a line may end; the box's edge when there is none.
            end = start;
            for (int at = start + columns; at > start; --at) {
                if (breaksAfter(paragraph, at - 1)) {
                    end = at;
                    break;
                }
            }
            if (end == start) {
                end = start + columns;
                // A pair stays whole: on this line when others come before it, else alone on it.
                if (isTrailingSurrogate(paragraph[end])) end += end - 1 > start ? -1 : 1;
            }
        }
        lines.push_back({offset + start, offset + end});
        start = end;
    } while (start < length);
}

}  // namespace

std::vector<Line> lines(std::u16string_view text, int columns) {
    columns = std::max(columns, 1);
    std::vector<Line> found;
    size_t paragraphStart = 0;
    while (true) {
        const size_t lineEnd = text.find(u'\n', paragraphStart);
        const size_t paragraphEnd = lineEnd == std::u16string_view::npos ? text.size() : lineEnd;
        addParagraph(text.substr(paragraphStart, paragraphEnd - paragraphStart), static_cast<int>(paragraphStart), columns, found);
        if (lineEnd == std::u16string_view::npos) break;
        paragraphStart = lineEnd + 1;
    }
    return found;
}

}  // namespace tarvik::CodeBoxLines
