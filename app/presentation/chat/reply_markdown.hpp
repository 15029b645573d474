#pragma once

// A companion reply's Markdown as the blocks the chat column draws: headings, paragraphs, list
// items, code blocks, tables, quotes and rules, each paragraph a list of styled runs. Parsed as
// CommonMark with the GitHub tables, strikethrough and autolinks. Nothing in a reply is
// interpreted beyond that: raw HTML is kept as text, images are dropped, and a link is its text
// only, since a reply's links open nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

struct MarkdownRun {
    std::string text{};
    bool emphasis = false;
    bool strong = false;
    bool strikethrough = false;
    bool code = false;
    bool link = false;
    bool operator==(const MarkdownRun&) const = default;
};
using MarkdownRuns = std::vector<MarkdownRun>;

enum class MarkdownBlockKind { paragraph, heading, codeBlock, table, rule };
enum class MarkdownAlignment { none, leading, centre, trailing };

struct MarkdownBlock {
    MarkdownBlockKind kind = MarkdownBlockKind::paragraph;
    // Paragraphs and headings (level 1 to 6).
    MarkdownRuns runs{};
    int headingLevel = 0;
    // Code blocks: the text without its last line break, and the fence's language word.
    std::string code{};
    std::string language{};
    // Tables: every row has as many cells as the header; a missing cell is empty.
    std::vector<MarkdownRuns> header{};
    std::vector<std::vector<MarkdownRuns>> rows{};
    std::vector<MarkdownAlignment> alignments{};
    // Where the block stands: inside how many list items and quotes, and the item's marker
    // ("•", or the number and a full stop) on an item's first block only.
    int listDepth = 0;
    int quoteDepth = 0;
    std::string marker{};
    bool operator==(const MarkdownBlock&) const = default;
};

namespace ReplyMarkdown {

// The reply's blocks in reading order; linear in the length of the text.
std::vector<MarkdownBlock> blocks(std::string_view text);

// The runs as the rich-text markup a text item draws: every character of the reply escaped,
// bold, italic and struck-out runs tagged, inline code in a monospaced face at 0.9 of
// `fontSize` on `codeBackground` (a CSS colour). No image and no link is ever written.
std::string richText(const MarkdownRuns& runs, double fontSize, std::string_view codeBackground);

// The runs' text when it draws the same as plain text as it does as rich text: no styled run,
// and no white space the rich text would fold (line breaks, tabs, doubled or edge spaces).
// Plain text is far cheaper to lay out. None otherwise.
std::optional<std::string> plainText(const MarkdownRuns& runs);

}  // namespace ReplyMarkdown
}  // namespace tarvik
