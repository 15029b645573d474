#include "presentation/chat/reply_markdown.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Kind = MarkdownBlockKind;

std::string plain(const MarkdownRuns& runs) {
    std::string out;
    for (const MarkdownRun& run : runs) out += run.text;
    return out;
}

TEST(ReplyMarkdown, EachConstructBecomesItsBlock) {
    const struct {
        const char* name;
        const char* markdown;
        Kind kind;
        std::string text;
        int headingLevel;
    } cases[] = {
        {"plain text is one paragraph", "Just a sentence.", Kind::paragraph, "Just a sentence.", 0},
        {"soft breaks join lines", "one\ntwo", Kind::paragraph, "one two", 0},
        {"a hard break stays", "one  \ntwo", Kind::paragraph, "one\ntwo", 0},
        {"heading 1", "# Plan", Kind::heading, "Plan", 1},
        {"heading 3", "### Steps", Kind::heading, "Steps", 3},
        {"heading 5", "##### Small", Kind::heading, "Small", 5},
        {"a rule", "---", Kind::rule, "", 0},
    };
    for (const auto& c : cases) {
        const std::vector<MarkdownBlock> blocks = ReplyMarkdown::blocks(c.markdown);
        ASSERT_EQ(blocks.size(), 1u) << c.name;
        EXPECT_EQ(blocks[0].kind, c.kind) << c.name;
        EXPECT_EQ(plain(blocks[0].runs), c.text) << c.name;
        EXPECT_EQ(blocks[0].headingLevel, c.headingLevel) << c.name;
    }
}

TEST(ReplyMarkdown, InlineRunsCarryTheirLooks) {
    const std::vector<MarkdownBlock> blocks =
        ReplyMarkdown::blocks("Plain **bold** *it* ~~gone~~ `code` [site](https://example.com) www.example.org");
    ASSERT_EQ(blocks.size(), 1u);
    const MarkdownRuns& runs = blocks[0].runs;
    const auto find = [&](const std::string& text) {
        for (const MarkdownRun& run : runs)
            if (run.text == text) return run;
        ADD_FAILURE() << "no run " << text;
        return MarkdownRun{};
    };
    EXPECT_TRUE(find("bold").strong);
    EXPECT_TRUE(find("it").emphasis);
    EXPECT_TRUE(find("gone").strikethrough);
    EXPECT_TRUE(find("code").code);
    EXPECT_TRUE(find("site").link);
    EXPECT_TRUE(find("www.example.org").link);
    EXPECT_EQ(plain(runs), "Plain bold it gone code site www.example.org");
}

TEST(ReplyMarkdown, ListsNumberTheirItemsAndNest) {
    const std::vector<MarkdownBlock> blocks = ReplyMarkdown::blocks("3. first\n4. second\n   - inner\n     - deeper\n5. third\n");
    const struct {
        std::string text;
        std::string marker;
        int depth;
    } expected[] = {{"first", "3.", 1}, {"second", "4.", 1}, {"inner", "\u2022", 2}, {"deeper", "\u2022", 3}, {"third", "5.", 1}};
    ASSERT_EQ(blocks.size(), std::size(expected));
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(plain(blocks[i].runs), expected[i].text) << i;
        EXPECT_EQ(blocks[i].marker, expected[i].marker) << i;
        EXPECT_EQ(blocks[i].listDepth, expected[i].depth) << i;
    }
}

TEST(ReplyMarkdown, AnItemsLaterParagraphsHaveNoMarker) {
    const std::vector<MarkdownBlock> blocks = ReplyMarkdown::blocks("- first\n\n  more of it\n-\n");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].marker, "\u2022");
    EXPECT_EQ(blocks[1].marker, "");
    EXPECT_EQ(blocks[1].listDepth, 1);
    // An empty item still shows its marker.
    EXPECT_EQ(blocks[2].marker, "\u2022");
    EXPECT_TRUE(blocks[2].runs.empty());
}

TEST(ReplyMarkdown, CodeBlocksKeepTheirText) {
    const std::vector<MarkdownBlock> blocks = ReplyMarkdown::blocks("```swift extra\nlet a = 1\n  let b = <b>\n```\n\n    indented\n");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].kind, Kind::codeBlock);
    EXPECT_EQ(blocks[0].code, "let a = 1\n  let b = <b>");
    EXPECT_EQ(blocks[0].language, "swift");
    EXPECT_EQ(blocks[1].code, "indented");
}

TEST(ReplyMarkdown, QuotesMarkTheirDepth) {
    const std::vector<MarkdownBlock> blocks = ReplyMarkdown::blocks("> outer\n>> inner\n\nafter");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].quoteDepth, 1);
    EXPECT_EQ(blocks[1].quoteDepth, 2);
    EXPECT_EQ(blocks[2].quoteDepth, 0);
}

TEST(ReplyMarkdown, TablesFillMissingCells) {
    const std::vector<MarkdownBlock> blocks = ReplyMarkdown::blocks("| Task | Due | Who |\n|:--|:-:|--:|\n| Ship | **Fri** |\n| Review | Mon | Dana |\n");
    ASSERT_EQ(blocks.size(), 1u);
    const MarkdownBlock& table = blocks[0];
    EXPECT_EQ(table.kind, Kind::table);
    ASSERT_EQ(table.header.size(), 3u);
    EXPECT_EQ(plain(table.header[2]), "Who");
    EXPECT_EQ(table.alignments,
              (std::vector<MarkdownAlignment>{MarkdownAlignment::leading, MarkdownAlignment::centre, MarkdownAlignment::trailing}));
    ASSERT_EQ(table.rows.size(), 2u);
    ASSERT_EQ(table.rows[0].size(), 3u);
    EXPECT_TRUE(table.rows[0][1][0].strong);
    EXPECT_TRUE(table.rows[0][2].empty());
    EXPECT_EQ(plain(table.rows[1][2]), "Dana");
}

TEST(ReplyMarkdown, RawHtmlIsTextAndImagesAreDropped) {
    const std::vector<MarkdownBlock> blocks =
        ReplyMarkdown::blocks("<div onclick=\"x()\">block</div>\n\nSee <img src=\"https://example.com/a.png\"> and ![chart](https://example.com/b.png) <b>bold</b>");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(plain(blocks[0].runs), "<div onclick=\"x()\">block</div>");
    EXPECT_EQ(plain(blocks[1].runs), "See <img src=\"https://example.com/a.png\"> and  <b>bold</b>");
    for (const MarkdownRun& run : blocks[1].runs) EXPECT_FALSE(run.strong);

    const std::string markup = ReplyMarkdown::richText(blocks[1].runs, 13, "rgba(0,0,0,0.07)");
    EXPECT_EQ(markup.find("<img"), std::string::npos);
    EXPECT_NE(markup.find("&lt;img src=&quot;https://example.com/a.png&quot;&gt;"), std::string::npos);
    EXPECT_NE(markup.find("&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
}

TEST(ReplyMarkdown, RichTextTagsEachLookAndWritesNoLink) {
    const MarkdownRuns runs{{.text = "a & b", .strong = true},
                            {.text = "x<y", .code = true},
                            {.text = "page", .link = true},
                            {.text = "one\ntwo", .emphasis = true, .strikethrough = true}};
    EXPECT_EQ(ReplyMarkdown::richText(runs, 13, "rgba(0,0,0,0.07)"),
              "<b>a &amp; b</b>"
              "<span style=\"font-family:monospace; font-size:11.7px; background-color:rgba(0,0,0,0.07);\">x&lt;y</span>"
              "page"
              "<i><s>one<br/>two</s></i>");
}

TEST(ReplyMarkdown, PlainTextOnlyWhereItDrawsAsTheRichTextDoes) {
    const struct {
        MarkdownRuns runs;
        std::optional<std::string> plain;
    } cases[] = {
        {{{.text = "Finish the checklist"}}, "Finish the checklist"},
        // Link text is drawn as text; raw HTML is text either way.
        {{{.text = "See "}, {.text = "the list", .link = true}, {.text = " <b>now</b>"}}, "See the list <b>now</b>"},
        {{}, ""},
        {{{.text = "a "}, {.text = "b", .strong = true}}, std::nullopt},
        {{{.text = "x", .emphasis = true}}, std::nullopt},
        {{{.text = "x", .strikethrough = true}}, std::nullopt},
        {{{.text = "ship.sh", .code = true}}, std::nullopt},
        // White space the rich text would fold or break differently.
        {{{.text = "one\ntwo"}}, std::nullopt},
        {{{.text = "a\tb"}}, std::nullopt},
        {{{.text = "a  b"}}, std::nullopt},
        {{{.text = " a"}}, std::nullopt},
        {{{.text = "a "}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplyMarkdown::plainText(c.runs), c.plain) << plain(c.runs);
}

TEST(ReplyMarkdown, LongAndDeepRepliesStayLinear) {
    // A 50,000-character code block and a reply nested thousands deep parse in one pass without
    // running out of stack.
    std::string code = "```\n";
    for (int i = 0; i < 1000; ++i) code += std::string(49, 'x') + "\n";
    code += "```\n";
    const std::vector<MarkdownBlock> blocks = ReplyMarkdown::blocks(code);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].code.size(), 49'999u);

    const std::string deep = std::string(20'000, '>') + " end";
    const std::vector<MarkdownBlock> nested = ReplyMarkdown::blocks(deep);
    ASSERT_FALSE(nested.empty());
    EXPECT_EQ(plain(nested.back().runs).find("end") != std::string::npos, true);
}

TEST(ReplyMarkdown, BrokenUtf8AndEmptyInput) {
    EXPECT_TRUE(ReplyMarkdown::blocks("").empty());
    const std::vector<MarkdownBlock> blocks = ReplyMarkdown::blocks("bad \xff byte");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(plain(blocks[0].runs), "bad \xef\xbf\xbd byte");
}

}  // namespace
}  // namespace tarvik
