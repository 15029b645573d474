// Where a snippet's lines break in its fixed-width box.

#include <gtest/gtest.h>

#include <string>

#include "presentation/settings/code_box_lines.hpp"

namespace tarvik {
namespace {

// The shown lines as their texts.
std::vector<std::u16string> shown(const std::u16string& text, int columns) {
    std::vector<std::u16string> texts;
    for (const CodeBoxLines::Line& line : CodeBoxLines::lines(text, columns))
        texts.push_back(text.substr(line.start, line.end - line.start));
    return texts;
}

TEST(CodeBoxLinesTest, LinesBreakAfterSpacesAndPathSeparatorsOnly) {
    const std::u16string command = u"claude mcp add --scope user tarvik -- /usr/lib/tarvik/tarvik-mcp";
    struct Case {
        std::u16string text;
        int columns;
        std::vector<std::u16string> lines;
    };
    const std::vector<Case> cases = {
        {command, 80, {command}},
        {command, 18, {u"claude mcp add ", u"--scope user ", u"tarvik -- /usr/", u"lib/tarvik/", u"tarvik-mcp"}},
        // "tarvik/tarvik-mcp" does not fit: it breaks after its separator, never at a hyphen.
        {command, 12, {u"claude mcp ", u"add --scope ", u"user tarvik ", u"-- /usr/lib/", u"tarvik/", u"tarvik-mcp"}},
        // A piece wider than the box with no place to break is cut at the box's edge: a
        // package's scope is no path to break in.
        {u"npx -y @modelcontextprotocol/server-everything", 10,
         {u"npx -y ", u"@modelcont", u"extprotoco", u"l/server-e", u"verything"}},
        // A path breaks after its separators, a package name never.
        {u"npm install -g --prefix ~/.local @openai/codex", 45, {u"npm install -g --prefix ~/.local ", u"@openai/codex"}},
        {u"npm install -g --prefix ~/.local @openai/codex", 28, {u"npm install -g --prefix ~/", u".local @openai/codex"}},
        // The snippet's own line ends stay; its indentation stays on its line.
        {u"{\n  \"command\": \"/usr/lib/tarvik/tarvik-mcp\"\n}", 24,
         {u"{", u"  \"command\": \"/usr/lib/", u"tarvik/tarvik-mcp\"", u"}"}},
        {u"a\n\nb\n", 5, {u"a", u"", u"b", u""}},
        {u"", 5, {u""}},
        {u"tarvik-mcp", 0, {u"t", u"a", u"r", u"v", u"i", u"k", u"-", u"m", u"c", u"p"}},
        // A character outside the Basic Multilingual Plane is never cut in two.
        {u"ab\U0001F600cd", 3, {u"ab", u"\U0001F600c", u"d"}},
        {u"\U0001F600\U0001F600", 1, {u"\U0001F600", u"\U0001F600"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " in " + std::to_string(c.columns));
        EXPECT_EQ(shown(c.text, c.columns), c.lines);
    }
}

TEST(CodeBoxLinesTest, AtEveryWidthTheLinesHoldTheWholeTextAndOnlyLineEndsLieBetweenThem) {
    const std::u16string text = u"claude mcp add --scope user tarvik -- /usr/lib/tarvik/tarvik-mcp\n{\"a\": 1}\n";
    for (int columns = 1; columns <= 70; ++columns) {
        SCOPED_TRACE(columns);
        int next = 0;
        for (const CodeBoxLines::Line& line : CodeBoxLines::lines(text, columns)) {
            EXPECT_LE(line.end - line.start, columns);
            if (line.start != next) {
                EXPECT_EQ(line.start, next + 1);
                EXPECT_EQ(text[next], u'\n');
            }
            next = line.end;
        }
        EXPECT_EQ(next, static_cast<int>(text.size()));
    }
}

}  // namespace
}  // namespace tarvik
