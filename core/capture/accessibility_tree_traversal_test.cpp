#include "capture/accessibility_tree_traversal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "capture/accessibility_text_collector.hpp"
#include "capture/folded_window_read.hpp"
#include "capture/screen_observer_error.hpp"
#include "support/fake_accessibility_tree.hpp"

namespace tarvik {
namespace {

using testing::FakeAccessibilityTree;
using Kind = CaptureContext::Kind;
using Limitation = CaptureContext::Limitation;

constexpr int32_t app = 412;

class WindowRead : public ::testing::Test {
protected:
    void SetUp() override { tree->addWindow(app, "w", "Inbox"); }

    AccessibilityWindowContent read(AccessibilityReadLimits limits = {}, const BrowserDomainCapturePolicy& policy = {},
                                    std::stop_token stop = {}) {
        client = tree->makeClient();
        return AccessibilityTreeTraversal::read(app, limits, *client, policy, stop);
    }

    FakeAccessibilityTree::Node& text(const std::string& parent, const std::string& reference, const std::string& value,
                                      std::optional<std::string> role = "AXStaticText") {
        auto& node = tree->addChild(parent, reference, std::move(role));
        node.text.value = value;
        return node;
    }

    // The window's texts replaced by one block of ten of each of `letters` ("ab": "aaaaaaaaaa",
    // "bbbbbbbbbb"), each named by its letter: texts that fill a read's budget.
    void fillWith(std::string_view letters) {
        tree->node("w").children.clear();
        for (const char letter : letters) text("w", std::string(1, letter), std::string(10, letter));
    }

    static std::vector<Limitation> limitations(const AccessibilityWindowContent& content) {
        return content.captureContext ? content.captureContext->limitations : std::vector<Limitation>{};
    }

    std::shared_ptr<FakeAccessibilityTree> tree = FakeAccessibilityTree::make(/*ownProcessIdentifier=*/1);
    std::shared_ptr<AccessibilityTreeAccessing> client;
};

TEST_F(WindowRead, JoinsTextsWithSpansBlocksAndStatistics) {
    tree->node("w").text.value = "Window value";
    auto& button = tree->addChild("w", "b", "AXButton");
    button.text.title = "Send";
    button.text.elementDescription = "Send the message";
    button.text.help = "Sends it";
    text("w", "t", "Hello\nthere");

    const AccessibilityWindowContent content = read();
    // The window's own title is its name, never part of the text.
    EXPECT_EQ(content.windowName, "Inbox");
    EXPECT_EQ(content.text, "Window value\nSend\nSend the message\nSends it\nHello\nthere");
    EXPECT_EQ(content.windowIdentifier, tree->element("w").identifierText());
    EXPECT_EQ(content.domainRejection, std::nullopt);
    EXPECT_EQ(content.retryResult, CaptureRetryResult::notAttempted);

    const std::vector<CaptureContext::Span> spans = {
        {0, 12, Kind::unknown}, {13, 4, Kind::unknown}, {18, 16, Kind::surroundingUI},
        {35, 8, Kind::surroundingUI}, {44, 11, Kind::unknown}};
    ASSERT_TRUE(content.captureContext);
    EXPECT_EQ(content.captureContext->spans, spans);
    EXPECT_TRUE(content.captureContext->limitations.empty());

    ASSERT_EQ(content.textBlocks.size(), 5u);
    EXPECT_EQ(content.textBlocks[0].localID, "n0-AXValue");
    EXPECT_EQ(content.textBlocks[0].role, "AXWindow");
    EXPECT_EQ(content.textBlocks[0].label, "Inbox");
    EXPECT_EQ(content.textBlocks[1].localID, "n1-AXTitle");
    EXPECT_EQ(content.textBlocks[2].localID, "n1-AXDescription");
    EXPECT_EQ(content.textBlocks[2].label, "Send");
    EXPECT_EQ(content.textBlocks[2].exposedAttribute, "AXDescription");
    EXPECT_EQ(content.textBlocks[4].localID, "n2-AXValue");
    EXPECT_EQ(content.textBlocks[4].start, 44);
    EXPECT_EQ(content.textBlocks[4].length, 11);

    ASSERT_TRUE(content.readStatistics);
    EXPECT_EQ(content.readStatistics->visitedNodeCount, 3);
    EXPECT_EQ(content.readStatistics->nodeLimit, 5000);
    EXPECT_EQ(content.readStatistics->capturedCharacterCount, 55);
    EXPECT_FALSE(content.readStatistics->isPartial());
}

TEST_F(WindowRead, ContentKindsFollowTheRoles) {
    auto& toolbar = tree->addChild("w", "toolbar", "AXToolbar");
    (void)toolbar;
    auto& toolbarWeb = tree->addChild("toolbar", "toolbar.web", "AXWebArea");
    (void)toolbarWeb;
    text("toolbar.web", "toolbar.text", "in the toolbar");
    tree->addChild("w", "tabs", "AXTabGroup");
    text("tabs", "tab", "a tab");
    tree->addChild("tabs", "tabs.web", "AXWebArea");
    text("tabs.web", "page", "the page");
    tree->addChild("w", "area", "AXTextArea").text.value = "typed text";

    const AccessibilityWindowContent content = read();
    EXPECT_EQ(content.text, "typed text\na tab\nin the toolbar\nthe page");
    const std::vector<CaptureContext::Span> spans = {{0, 10, Kind::content}, {11, 5, Kind::surroundingUI},
                                                     {17, 14, Kind::surroundingUI}, {32, 8, Kind::content}};
    EXPECT_EQ(content.captureContext->spans, spans);
}

TEST_F(WindowRead, ATextMetTwiceIsKeptOnceAndLosesItsKind) {
    tree->addChild("w", "area", "AXTextArea").text.value = "Draft";
    tree->addChild("w", "menu", "AXMenu");
    text("menu", "item", "Draft");
    text("w", "other", "Draft");  // the same text under the same kind as the area would be: nothing changes

    const AccessibilityWindowContent content = read();
    EXPECT_EQ(content.text, "Draft");
    EXPECT_EQ(content.captureContext->spans, (std::vector<CaptureContext::Span>{{0, 5, Kind::unknown}}));
    EXPECT_EQ(content.textBlocks.size(), 1u);
}

// An element listed under two parents, or under one of its own descendants, is read once.
TEST_F(WindowRead, AnElementMetAgainIsReadOnce) {
    tree->addChild("w", "group", "AXGroup");
    text("group", "shared", "shared text");
    text("w", "after", "after");
    tree->node("w").children.push_back("shared");
    tree->node("shared").children.push_back("group");

    const AccessibilityWindowContent content = read();
    EXPECT_EQ(content.text, "after\nshared text");
    EXPECT_EQ(tree->count("text", "shared"), 1u);
    EXPECT_EQ(content.readStatistics->visitedNodeCount, 4);
}

TEST_F(WindowRead, SkipsSecureFieldsTitleBarControlsAndOwnElements) {
    auto& secure = text("w", "password", "hunter2", "AXTextField");
    secure.subrole = "AXSecureTextField";
    text("password", "below", "below the field");
    text("w", "close", "Close").subrole = "AXCloseButton";
    tree->addWindow(1, "own", "Tarvik");
    tree->node("w").children.push_back("own");
    text("w", "kept", "kept");

    const AccessibilityWindowContent content = read();
    EXPECT_EQ(content.text, "kept");
    EXPECT_EQ(tree->count("text", "password"), 0u);
    EXPECT_EQ(tree->count("children", "password"), 0u);
    EXPECT_EQ(tree->count("metadata", "own"), 0u);
}

TEST_F(WindowRead, NodeBudget) {
    tree->addTextChildren("w", 5, "child");
    tree->node("w").text.value = "window";

    const AccessibilityWindowContent one = read({.maximumNodeCount = 1});
    EXPECT_EQ(one.text, "window");
    EXPECT_EQ(limitations(one), std::vector<Limitation>{Limitation::nodeLimit});
    EXPECT_FALSE(one.readStatistics->reachedNodeLimit);

    const AccessibilityWindowContent three = read({.maximumNodeCount = 3});
    EXPECT_EQ(three.text, "window\nchild 0\nchild 1");
    EXPECT_EQ(limitations(three), std::vector<Limitation>{Limitation::nodeLimit});
    EXPECT_TRUE(three.readStatistics->reachedNodeLimit);
    EXPECT_EQ(three.readStatistics->visitedNodeCount, 3);
}

// An application that lists a long child list in pieces gives the read it would give whole, with
// the same order, positions and statistics, and is not asked for the pieces a budget never reaches.
TEST_F(WindowRead, AListInPiecesReadsAsTheWholeList) {
    tree->application(app).showsWebPages = true;
    tree->addChild("w", "page", "AXWebArea").url = "https://example.com/";
    for (int index = 0; index < 40; ++index) {
        const std::string paragraph = "p" + std::to_string(index);
        text("page", paragraph, "paragraph " + std::to_string(index), "AXGroup");
        text(paragraph, paragraph + ".link", "link " + std::to_string(index), "AXLink");
    }
    struct Case {
        const char* name;
        AccessibilityReadLimits limits;
        bool stopsEarly;
    };
    const Case cases[] = {
        {"everything", {}, false},
        {"character budget within the list", {.maximumCharacterCount = 100}, true},
        {"node limit within the list", {.maximumNodeCount = 25}, false},
        {"node limit among the links", {.maximumNodeCount = 60}, false},
        {"depth limit above the links", {.maximumDepth = 2}, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        tree->childListPiece = 0;
        tree->listedChildCount = 0;
        const AccessibilityWindowContent whole = read(entry.limits);
        const size_t listedWhole = tree->listedChildCount;
        tree->childListPiece = 7;
        tree->listedChildCount = 0;
        const AccessibilityWindowContent inPieces = read(entry.limits);
        EXPECT_EQ(inPieces, whole);
        if (entry.stopsEarly) {
            EXPECT_LT(tree->listedChildCount, listedWhole);
        }
    }
    EXPECT_GT(tree->count("childrenAfter", "page"), 0U);
}

TEST_F(WindowRead, DepthLimit) {
    text("w", "a", "first level");
    text("a", "a.a", "second level");

    const AccessibilityWindowContent limited = read({.maximumDepth = 1});
    EXPECT_EQ(limited.text, "first level");
    EXPECT_EQ(limitations(limited), std::vector<Limitation>{Limitation::depthLimit});
    EXPECT_TRUE(limited.readStatistics->reachedDepthLimit);
    EXPECT_EQ(tree->count("text", "a.a"), 0u);

    const AccessibilityWindowContent deep = read({.maximumDepth = 2});
    EXPECT_EQ(deep.text, "first level\nsecond level");
    EXPECT_TRUE(limitations(deep).empty());

    tree->node("a").children.clear();
    const AccessibilityWindowContent leaf = read({.maximumDepth = 1});
    EXPECT_TRUE(limitations(leaf).empty());
    EXPECT_FALSE(leaf.readStatistics->reachedDepthLimit);
}

TEST_F(WindowRead, CharacterBudgetKeepsTheNewestLines) {
    text("w", "c", "abcdefghijklmnopqrstuvwxy");  // 25 characters, no line break
    text("w", "b", "never read");
    const AccessibilityWindowContent full = read({.maximumCharacterCount = 10});
    EXPECT_EQ(full.text, "pqrstuvwxy");
    EXPECT_EQ(limitations(full), std::vector<Limitation>{Limitation::characterLimit});
    EXPECT_TRUE(full.readStatistics->reachedCharacterLimit);
    EXPECT_EQ(tree->count("text", "b"), 0u);  // the walk stops once the budget is used

    text("w", "a", "first line here\nsecond");  // the cut starts at the line start
    tree->node("w").children = {"a"};
    const AccessibilityWindowContent lines = read({.maximumCharacterCount = 10});
    EXPECT_EQ(lines.text, "second");
    EXPECT_EQ(limitations(lines), std::vector<Limitation>{Limitation::characterLimit});
    EXPECT_FALSE(lines.readStatistics->reachedCharacterLimit);
}

// What a person types into a field far down a long window stays in the capture; the rest keeps the
// walk's order, and a password field is never favoured.
TEST_F(WindowRead, TheFocusedFieldKeepsItsRoomWhenTheWindowFillsTheBudget) {
    fillWith("abc");
    auto& field = text("w", "f", "typed words", "AXTextField");
    field.text.title = "Notes";
    tree->node("w").focusedEditable = "f";

    const AccessibilityWindowContent late = read({.maximumCharacterCount = 33});
    EXPECT_EQ(late.text, "aaaaaaaaaa\nbbbbbbbbbb\ntyped words");
    EXPECT_EQ(limitations(late), std::vector<Limitation>{Limitation::characterLimit});
    EXPECT_EQ(tree->count("text", "c"), 0u);
    ASSERT_EQ(late.textBlocks.size(), 3u);
    EXPECT_EQ(late.textBlocks[2].localID, "n4-AXValue");
    EXPECT_EQ(late.textBlocks[2].start, 22);
    EXPECT_EQ(late.textBlocks[2].length, 11);
    EXPECT_EQ(late.textBlocks[2].label, "Notes");
    EXPECT_EQ(late.captureContext->spans.back(), (CaptureContext::Span{22, 11, Kind::content}));

    // Reached by the walk, it stands in its place, once.
    tree->node("w").children = {"a", "f", "b", "c"};
    const AccessibilityWindowContent inPlace = read({.maximumCharacterCount = 30});
    EXPECT_EQ(inPlace.text, "aaaaaaaaaa\ntyped words\nNotes\nb");

    // Longer than half the budget and never queued: its newest lines within half the budget.
    tree->node("w").children = {"a", "b", "c", "f"};
    field.text.value = "old line\nnewer line";
    const AccessibilityWindowContent longer = read({.maximumNodeCount = 3, .maximumCharacterCount = 22});
    EXPECT_EQ(longer.text, "aaaaaaaaaa\nnewer line");
    ASSERT_EQ(longer.textBlocks.size(), 2u);
    EXPECT_EQ(longer.textBlocks[1].localID, "n3-AXValue");

    // A password field is read as ever: skipped.
    field.text.value = "typed words";
    field.subrole = "AXSecureTextField";
    const AccessibilityWindowContent secret = read({.maximumCharacterCount = 30});
    EXPECT_EQ(secret.text, "aaaaaaaaaa\nbbbbbbbbbb\ncccccccc");
}

// Fields typed into one after another before a read all keep their room, the focused one's too, in
// the order they were typed into; a password field among them never is read.
TEST_F(WindowRead, EveryFieldTypedIntoKeepsItsRoom) {
    fillWith("abcd");
    text("w", "first", "first field", "AXTextField");
    text("w", "second", "second field", "AXTextArea");
    auto& secret = text("w", "secret", "hunter2", "AXTextField");
    secret.subrole = "AXSecureTextField";
    text("w", "now", "field in use", "AXTextField");
    tree->node("w").typedInto = {"first", "secret", "second"};
    tree->node("w").focusedEditable = "now";

    const AccessibilityWindowContent content = read({.maximumCharacterCount = 80});
    EXPECT_EQ(content.text, "aaaaaaaaaa\nbbbbbbbbbb\ncccccccccc\nddddddddd\nfirst field\nsecond field\nfield in use");
    EXPECT_EQ(tree->count("text", "secret"), 0u);
    ASSERT_EQ(content.textBlocks.size(), 7u);
    EXPECT_EQ(content.textBlocks[4].role, "AXTextField");
    EXPECT_EQ(content.textBlocks[5].role, "AXTextArea");
}

// A busy browser announces typing in batches: the focus is found in the field typed into last while
// the typing into the one before is still on its way. The read holds both, in the order typed.
TEST_F(WindowRead, AFieldWhoseTypingIsStillOnItsWayWhenTheFocusIsFoundIsRead) {
    fillWith("abcdef");
    text("w", "first", "first field", "AXTextField");
    text("w", "story", "story block", "AXTextArea");
    text("w", "now", "field in use", "AXTextField");
    tree->node("w").typedInto = {"first"};
    tree->node("w").typingOnItsWay = {"story"};
    tree->node("w").focusedEditable = "now";

    const AccessibilityWindowContent content = read({.maximumCharacterCount = 78});
    EXPECT_EQ(content.text, "aaaaaaaaaa\nbbbbbbbbbb\ncccccccccc\ndddddddd\nfirst field\nstory block\nfield in use");
}

// A window answered from what was kept gets what was typed since from the elements typed into
// alone: a text it holds already is not repeated, the page gives up its end where the budget is
// short, and a password field is never read.
TEST_F(WindowRead, WhatWasTypedSinceIsAddedToAKeptRead) {
    fillWith("ab");
    auto& field = text("w", "f", "old words", "AXTextField");
    auto& secret = text("w", "secret", "hunter2", "AXTextField");
    secret.subrole = "AXSecureTextField";
    const AccessibilityWindowContent kept = read({.maximumCharacterCount = 40});
    ASSERT_EQ(kept.text, "aaaaaaaaaa\nbbbbbbbbbb\nold words");

    tree->node("w").typedInto = {"f", "secret"};
    client = tree->makeClient();
    const auto window = tree->element("w");
    EXPECT_EQ(AccessibilityTreeTraversal::withTypedText(kept, window, {.maximumCharacterCount = 40}, *client).text, kept.text);
    EXPECT_EQ(tree->count("text", "secret"), 0u);

    field.text.value = "new words typed";
    const AccessibilityWindowContent typed =
        AccessibilityTreeTraversal::withTypedText(kept, window, {.maximumCharacterCount = 40}, *client);
    EXPECT_EQ(typed.text, "aaaaaaaaaa\nbbbbbbbbbb\nol\nnew words typed");
    EXPECT_EQ(typed.captureContext->spans.back(), (CaptureContext::Span{25, 15, Kind::content}));
    EXPECT_EQ(typed.textBlocks.back().start, 25);
    EXPECT_EQ(typed.textBlocks.back().length, 15);
    for (const ObservationTextBlock& block : typed.textBlocks) EXPECT_LE(block.start + block.length, 40);
    EXPECT_EQ(limitations(typed), std::vector<Limitation>{Limitation::characterLimit});
    EXPECT_EQ(tree->count("text", "secret"), 0u);
}

// With the reads kept, an element typed into is read again only where its count of typing moved:
// a field left as it was costs nothing at the next poll, the one typed into since is read afresh.
TEST_F(WindowRead, OnlyTheElementsTypedIntoSinceAreReadAgain) {
    tree->node("w").children.clear();
    text("w", "a", "page words");
    auto& first = text("w", "first", "first words", "AXTextField");
    auto& second = text("w", "second", "second words", "AXTextArea");
    const AccessibilityWindowContent kept = read({.maximumCharacterCount = 200});
    tree->node("w").typedInto = {"first", "second"};
    first.typedCount = 1;
    second.typedCount = 2;
    first.text.value = "first words typed";
    second.text.value = "second words typed";
    client = tree->makeClient();
    const auto window = tree->element("w");
    AccessibilityTreeTraversal::TypedElementReads reads;
    const auto poll = [&] {
        return AccessibilityTreeTraversal::withTypedText(kept, window, {.maximumCharacterCount = 200}, *client, &reads).text;
    };
    EXPECT_EQ(poll(), "page words\nfirst words\nsecond words\nfirst words typed\nsecond words typed");
    ASSERT_EQ(tree->count("text", "first"), 2u);
    ASSERT_EQ(tree->count("text", "second"), 2u);

    // Typed into: the count moves with the text.
    second.text.value = "second words typed more";
    second.typedCount = 3;
    EXPECT_EQ(poll(), "page words\nfirst words\nsecond words\nfirst words typed\nsecond words typed more");
    EXPECT_EQ(tree->count("text", "first"), 2u) << "a field left as it was was read again";
    EXPECT_EQ(tree->count("text", "second"), 3u);

    // Without a count, each poll reads the element, as without kept reads.
    first.typedCount.reset();
    poll();
    poll();
    EXPECT_EQ(tree->count("text", "first"), 4u);
    // An element no longer typed into is let go.
    tree->node("w").typedInto = {"second"};
    poll();
    EXPECT_EQ(reads.size(), 1u);
    EXPECT_TRUE(reads.contains(tree->element("second").reference));
}

TEST_F(WindowRead, DocumentAddressAndLinks) {
    tree->node("w").url = "https://example.com/doc";
    auto link = [&](const std::string& reference, const std::string& url, std::optional<std::string> title) {
        auto& node = tree->addChild("w", reference, "AXLink");
        node.url = url;
        node.text.title = std::move(title);
        return &node;
    };
    link("self", "https://example.com/doc", "This page");
    link("blank", "https://example.com/1", " \n ");
    link("dup", "https://example.com/1", "Again");
    for (int i = 2; i <= 7; ++i) link("l" + std::to_string(i), "https://example.com/" + std::to_string(i), "Link");
    link("ninth", "https://example.com/9", "Too many");
    link("long", "https://example.com/" + std::string(4100, 'a'), "Long");

    const AccessibilityWindowContent content = read();
    EXPECT_EQ(content.documentURL, "https://example.com/doc");
    ASSERT_EQ(content.links.size(), 8u);
    EXPECT_EQ(content.links[0].url, "https://example.com/doc");  // the document's own address still is a link
    EXPECT_EQ(content.links[0].label, "This page");
    EXPECT_EQ(content.links[1].url, "https://example.com/1");
    EXPECT_EQ(content.links[1].label, std::nullopt);  // only blank label texts
    EXPECT_EQ(content.links[1].origin, ObservationLinkOrigin::accessibilityTarget);
    EXPECT_TRUE(content.linksTruncated);
}

TEST_F(WindowRead, WebAreaAddressBecomesTheDocumentAddress) {
    tree->addChild("w", "web", "AXWebArea").url = "https://example.com/page";
    EXPECT_EQ(read().documentURL, "https://example.com/page");

    tree->node("w").document = "file:///notes.txt";
    EXPECT_EQ(read().documentURL, "file:///notes.txt");
}

TEST_F(WindowRead, ABrowserWindowWithoutItsPageYetIsFolded) {
    // The browser's own controls are there, its page is not built yet.
    auto& toolbar = tree->addChild("w", "bar", "AXToolbar");
    text("bar", "back", "Back", "AXButton");
    text("w", "address", "127.0.0.1:8080/page.html", "AXTextField");
    const struct {
        const char* name;
        bool browser;
        bool withPage;
        const char* text;
    } cases[] = {
        {"browser without its page", true, false, ""},
        {"browser with its page", true, true, "127.0.0.1:8080/page.html\nBack\nPage text"},
        {"other application", false, false, "127.0.0.1:8080/page.html\nBack"},
        {"browser with a page still loading", true, false, ""},
    };
    (void)toolbar;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        tree->application(app).showsWebPages = entry.browser;
        tree->node("w").children = {"bar", "address"};
        if (entry.withPage || std::string(entry.name).ends_with("loading")) {
            // A page that is still loading has no address yet.
            const std::string reference = std::string("page of ") + entry.name;
            auto& page = tree->addChild("w", reference, "AXWebArea");
            if (entry.withPage) page.url = "http://127.0.0.1:8080/page.html";
            if (entry.withPage) text(reference, "p", "Page text", "AXGroup");
        }
        const AccessibilityWindowContent content = read();
        EXPECT_EQ(content.text, entry.text);
        EXPECT_EQ(FoldedWindowRead::carriesContent(content.text, content.windowName, "Browser"), !std::string(entry.text).empty());
        ASSERT_TRUE(content.readStatistics);
        const bool folded = entry.browser && !entry.withPage;
        EXPECT_EQ(content.readStatistics->skippedSubtreeCount, folded ? 1 : 0);
        EXPECT_EQ(content.textBlocks.empty(), folded);
        EXPECT_EQ(content.documentURL.has_value(), entry.withPage);
        const std::vector<Limitation> expected =
            folded ? std::vector<Limitation>{Limitation::elementReadFailed} : std::vector<Limitation>{};
        EXPECT_EQ(limitations(content), expected);
    }
}

TEST_F(WindowRead, TextBlocksStopAt256) {
    tree->addTextChildren("w", 257, "line");
    const AccessibilityWindowContent content = read();
    EXPECT_EQ(content.textBlocks.size(), 256u);
    EXPECT_TRUE(content.textBlocksTruncated);
    EXPECT_NE(content.text.find("line 256"), std::string::npos);
}

TEST_F(WindowRead, SheetsAreNamedAfterTheirWindow) {
    auto& sheet = tree->addChild("w", "sheet", "AXSheet");
    sheet.text.title = "Save";
    tree->application(app).focusedWindow = "sheet";
    EXPECT_EQ(read().windowName, "Inbox");

    // More than four parents below its window, a sheet keeps its own title.
    tree->addChild("w", "p1", "AXGroup");
    tree->addChild("p1", "p2", "AXGroup");
    tree->addChild("p2", "p3", "AXGroup");
    tree->addChild("p3", "p4", "AXGroup");
    tree->addChild("p4", "deep", "AXSheet").text.title = "Deep";
    tree->application(app).focusedWindow = "deep";
    EXPECT_EQ(read().windowName, "Deep");
}

TEST_F(WindowRead, PrivateAndOwnWindowsGiveEmptyContent) {
    text("w", "t", "secret browsing");
    tree->node("w").text.title = "New Tab - Incognito";
    const AccessibilityWindowContent privateWindow = read();
    EXPECT_EQ(privateWindow.windowName, "New Tab - Incognito");
    EXPECT_EQ(privateWindow.text, "");
    EXPECT_EQ(privateWindow.readStatistics, std::nullopt);
    EXPECT_EQ(tree->count("text"), 0u);

    tree->clearCalls();
    auto own = tree->makeClient();
    tree->addWindow(1, "own", "Tarvik");
    const AccessibilityWindowContent ownWindow = AccessibilityTreeTraversal::readWindow(
        tree->element("own"), "7", {}, *own, {}, [] { return true; }, {});
    EXPECT_EQ(ownWindow.windowIdentifier, "7");
    EXPECT_EQ(ownWindow.windowName, "");
    EXPECT_TRUE(tree->calls().empty());
}

TEST_F(WindowRead, ElementFailures) {
    text("w", "ok", "readable");
    auto& broken = text("w", "broken", "not read");
    broken.errors["AXRole"] = static_cast<int>(AccessibilityErrorCode::cannotComplete);
    text("broken", "under", "under the broken one");
    auto& partly = text("w", "partly", "kept value");
    partly.text.title = "lost title";
    partly.errors["AXTitle"] = static_cast<int>(AccessibilityErrorCode::failure);
    partly.errors["AXHelp"] = static_cast<int>(AccessibilityErrorCode::noValue);
    auto& noAddress = text("w", "noaddress", "its children are still read");
    noAddress.errors["AXURL"] = static_cast<int>(AccessibilityErrorCode::failure);
    text("noaddress", "child", "child text");

    const AccessibilityWindowContent content = read();
    EXPECT_EQ(content.text, "readable\nkept value\nits children are still read\nchild text");
    EXPECT_EQ(limitations(content), std::vector<Limitation>{Limitation::elementReadFailed});
    EXPECT_EQ(content.readStatistics->skippedSubtreeCount, 2);
    const AccessibilityReadFailureSummary failures = content.readStatistics->failureSummary;
    EXPECT_EQ(failures.count, 2);  // the role and the title; no value is no failure, addresses are not recorded
    EXPECT_EQ(failures.stage, AccessibilityReadFailureStage::metadata);
    EXPECT_EQ(failures.attribute, "AXRole");
    EXPECT_EQ(failures.code, -25204);
}

TEST_F(WindowRead, WindowFailuresEndTheRead) {
    struct Case {
        std::string attribute;
        AccessibilityErrorCode code;
        std::optional<ScreenObserverError> observerError;  // else the accessibility error itself
    };
    const Case cases[] = {
        {"AXRole", AccessibilityErrorCode::noValue, ScreenObserverError::noAccessibleWindow()},
        {"AXRole", AccessibilityErrorCode::attributeUnsupported, ScreenObserverError::noAccessibleWindow()},
        {"AXRole", AccessibilityErrorCode::cannotComplete, std::nullopt},
        {"AXChildren", AccessibilityErrorCode::failure, std::nullopt},
        {"AXTitle", AccessibilityErrorCode::apiDisabled, std::nullopt},
    };
    for (const Case& c : cases) {
        tree->node("w").errors = {{c.attribute, static_cast<int>(c.code)}};
        try {
            read();
            ADD_FAILURE() << c.attribute;
        } catch (const ScreenObserverError& error) {
            EXPECT_EQ(std::optional(error), c.observerError) << c.attribute;
        } catch (const AccessibilityError& error) {
            EXPECT_FALSE(c.observerError) << c.attribute;
            EXPECT_TRUE(error.is(c.code)) << c.attribute;
        }
    }
    // Accessibility switched off under any element ends the whole read.
    tree->node("w").errors.clear();
    text("w", "t", "text").errors["AXValue"] = static_cast<int>(AccessibilityErrorCode::apiDisabled);
    EXPECT_THROW(read(), AccessibilityError);
}

TEST_F(WindowRead, NoFocusedWindow) {
    tree->application(app).windows.clear();
    tree->application(app).focusedWindow.reset();
    EXPECT_THROW(read(), ScreenObserverError);
}

TEST_F(WindowRead, StoppedReadEndsAtTheNextElement) {
    tree->addTextChildren("w", 10, "line");
    std::stop_source stop;
    tree->setHook([&](const FakeAccessibilityTree::Call& call) {
        if (call.operation == "text" && call.reference == "w.2") stop.request_stop();
    });
    EXPECT_THROW(read({}, {}, stop.get_token()), CaptureCancelled);
    EXPECT_EQ(tree->count("text", "w.3"), 0u);
}

class BrowserPage : public WindowRead {
protected:
    void SetUp() override {
        WindowRead::SetUp();
        tree->node("w").url = "https://news.example/story";
        auto& web = tree->addChild("w", "web", "AXWebArea");
        web.url = "https://news.example/story";
        text("web", "story", "The story");
    }

    BrowserDomainCapturePolicy blocking(std::vector<std::string> hosts) {
        return BrowserDomainCapturePolicy{.blockedDomains = std::move(hosts), .isCurrent = [this] { return current.load(); }};
    }

    BrowserDomainRejection::Case refusal(const BrowserDomainCapturePolicy& policy) {
        try {
            read({}, policy);
        } catch (const BrowserDomainRejection& rejection) {
            return rejection.kind();
        }
        ADD_FAILURE() << "read was not refused";
        return BrowserDomainRejection::Case::changedDuringRead;
    }

    std::atomic<bool> current = true;
};

TEST_F(BrowserPage, PermittedPageIsRead) {
    const AccessibilityWindowContent content = read({}, blocking({"other.example"}));
    EXPECT_EQ(content.text, "The story");
    EXPECT_EQ(content.documentURL, "https://news.example/story");
}

TEST_F(BrowserPage, Refusals) {
    EXPECT_EQ(refusal(blocking({"news.example"})), BrowserDomainRejection::Case::blockedOrUnknown);
    EXPECT_EQ(refusal(blocking({"example"})), BrowserDomainRejection::Case::blockedOrUnknown);  // damaged list

    tree->node("web").url = "https://elsewhere.example/";
    EXPECT_EQ(refusal(blocking({"other.example"})), BrowserDomainRejection::Case::blockedOrUnknown);
    tree->node("web").url = "https://news.example/story";

    tree->addChild("w", "web2", "AXWebArea").url = "https://news.example/story";
    EXPECT_EQ(refusal(blocking({"other.example"})), BrowserDomainRejection::Case::blockedOrUnknown);
    tree->node("w").children.pop_back();

    tree->node("w").url.reset();
    tree->node("web").url.reset();
    EXPECT_EQ(refusal(blocking({"other.example"})), BrowserDomainRejection::Case::blockedOrUnknown);  // no address

    tree->node("web").url = "https://news.example/story";
    tree->node("web").errors["AXRole"] = static_cast<int>(AccessibilityErrorCode::cannotComplete);
    EXPECT_EQ(refusal(blocking({"other.example"})), BrowserDomainRejection::Case::blockedOrUnknown);
    EXPECT_EQ(tree->count("text"), 0u);  // nothing of a refused page is read
}

TEST_F(BrowserPage, LocalPagesPassEvenWhenTheirAddressesDiffer) {
    tree->node("w").url = "about:blank";
    tree->node("web").url = "file:///tmp/page.html";
    EXPECT_EQ(read({}, blocking({"news.example"})).text, "The story");
}

TEST_F(BrowserPage, OnlyTheSelectedTabIsWalked) {
    tree->node("w").children.clear();
    tree->addChild("w", "tabs", "AXTabGroup");
    auto& tabs = tree->node("tabs");
    tabs.children = {"web"};
    tree->node("web").parent = "tabs";
    tree->addChild("tabs", "hidden", "AXWebArea").url = "https://blocked.example/";
    tabs.selectedChildren = std::vector<std::string>{"web"};
    EXPECT_EQ(read({}, blocking({"blocked.example"})).text, "The story");
}

TEST_F(BrowserPage, PolicyChangeDuringTheReadRefusesIt) {
    tree->setHook([&](const FakeAccessibilityTree::Call& call) {
        if (call.operation == "text" && call.reference == "story") current = false;
    });
    EXPECT_EQ(refusal(blocking({"other.example"})), BrowserDomainRejection::Case::changedDuringRead);
}

TEST_F(BrowserPage, PageChangeDuringTheReadRefusesIt) {
    tree->setHook([&](const FakeAccessibilityTree::Call& call) {
        if (call.operation == "text" && call.reference == "story") {
            tree->change([](FakeAccessibilityTree& t) { t.node("web").url = "https://news.example/next"; });
        }
    });
    EXPECT_EQ(refusal(blocking({"other.example"})), BrowserDomainRejection::Case::changedDuringRead);
}

TEST_F(BrowserPage, FocusChangeDuringTheReadRefusesIt) {
    tree->addWindow(app, "w2", "Other");
    tree->setHook([&](const FakeAccessibilityTree::Call& call) {
        if (call.operation == "text" && call.reference == "story") {
            tree->change([](FakeAccessibilityTree& t) { t.application(app).focusedWindow = "w2"; });
        }
    });
    EXPECT_EQ(refusal(blocking({"other.example"})), BrowserDomainRejection::Case::changedDuringRead);
}

TEST_F(BrowserPage, WithoutBlockedWebsitesNothingIsChecked) {
    tree->node("web").url = "https://elsewhere.example/";
    EXPECT_EQ(read().text, "The story");
    EXPECT_EQ(tree->count("selectedChildren"), 0u);
}

TEST(BackgroundWindows, FailedWindowsStayPrivateAndOwnOnesGo) {
    auto tree = FakeAccessibilityTree::make(1);
    tree->addWindow(app, "a", "A");
    tree->addTextChildren("a", 1, "first");
    tree->addWindow(app, "b", "B").errors["AXRole"] = static_cast<int>(AccessibilityErrorCode::cannotComplete);
    tree->addWindow(app, "c", "C");
    tree->addTextChildren("c", 1, "third");
    tree->addWindow(app, "p", "Private Browsing");
    tree->addTextChildren("p", 1, "private");
    tree->addWindow(app, "e", "Empty");
    tree->addWindow(1, "own", "Tarvik");
    tree->addTextChildren("own", 1, "own");

    auto client = tree->makeClient();
    std::vector<AccessibilityElement> windows;
    for (const char* reference : {"a", "b", "c", "p", "e", "own"}) windows.push_back(tree->element(reference));
    const auto contents = AccessibilityTreeTraversal::readBackgroundWindows(
        windows, {}, *client, {}, [](const AccessibilityElement&) { return true; }, std::nullopt, {});
    ASSERT_EQ(contents.size(), 3u);
    EXPECT_EQ(contents[0].text, "first 0");
    EXPECT_EQ(contents[1].windowIdentifier, tree->element("b").identifierText());
    EXPECT_EQ(contents[1].text, "");
    EXPECT_EQ(contents[1].readStatistics, std::nullopt);
    EXPECT_EQ(contents[2].text, "third 0");
    // One client serves the call, so later windows count the failures of earlier ones: the
    // broken window's role failed when naming it and when walking it.
    EXPECT_EQ(contents[2].readStatistics->failureSummary.count, 2);
}

TEST(BackgroundWindows, TheForegroundWindowIsNamedNotWalked) {
    auto tree = FakeAccessibilityTree::make(1);
    tree->addWindow(app, "a", "A").url = "https://fine.example/";
    tree->addTextChildren("a", 1, "front");
    tree->addWindow(app, "b", "B");
    tree->addTextChildren("b", 1, "behind");
    tree->addWindow(app, "p", "Private Browsing");
    tree->addTextChildren("p", 1, "private");
    const auto always = [](const AccessibilityElement&) { return true; };
    const auto read = [&](const std::string& front, const BrowserDomainCapturePolicy& policy) {
        auto client = tree->makeClient();
        return AccessibilityTreeTraversal::readBackgroundWindows(
            {tree->element("a"), tree->element("b"), tree->element("p")}, {}, *client, policy, always,
            tree->element(front).identifierText(), {});
    };

    const auto contents = read("a", {});
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_TRUE(contents[0].ownedByForeground);
    EXPECT_EQ(contents[0].windowIdentifier, tree->element("a").identifierText());
    EXPECT_EQ(contents[0].windowName, "A");
    EXPECT_EQ(contents[0].text, "");
    EXPECT_EQ(tree->count("children", "a"), 0u);
    EXPECT_FALSE(contents[1].ownedByForeground);
    EXPECT_EQ(contents[1].text, "behind 0");

    // A private window in front is left out as when it is walked.
    EXPECT_EQ(read("p", {}).size(), 2u);
    // Where page addresses are checked, the front window is read like any other.
    const auto checked = read("a", BrowserDomainCapturePolicy{.blockedDomains = {"blocked.example"}});
    ASSERT_FALSE(checked.empty());
    EXPECT_FALSE(checked[0].ownedByForeground);
    EXPECT_EQ(checked[0].text, "front 0");
}

TEST(BackgroundWindows, RefusedPagesAndDisabledAccessibility) {
    auto tree = FakeAccessibilityTree::make(1);
    tree->addWindow(app, "a", "A").url = "https://blocked.example/";
    tree->addTextChildren("a", 1, "page");
    auto client = tree->makeClient();
    const BrowserDomainCapturePolicy policy{.blockedDomains = {"blocked.example"}};
    const auto always = [](const AccessibilityElement&) { return true; };

    const auto refused =
        AccessibilityTreeTraversal::readBackgroundWindows({tree->element("a")}, {}, *client, policy, always, std::nullopt, {});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].domainRejection, BrowserDomainRejection::Case::blockedOrUnknown);
    EXPECT_EQ(refused[0].windowIdentifier, std::nullopt);
    EXPECT_EQ(refused[0].text, "");

    tree->node("a").errors["AXTitle"] = static_cast<int>(AccessibilityErrorCode::apiDisabled);
    try {
        AccessibilityTreeTraversal::readBackgroundWindows({tree->element("a")}, {}, *client, {}, always, std::nullopt, {});
        ADD_FAILURE();
    } catch (const ScreenObserverError& error) {
        EXPECT_EQ(error, ScreenObserverError::accessibilityPermissionDenied());
    }
}

TEST(AccessibilityTextCollector, Appending) {
    AccessibilityTextCollector collector(12);
    collector.setKind(Kind::content);
    EXPECT_EQ(collector.append(std::nullopt), std::nullopt);
    EXPECT_EQ(collector.append(" \n "), std::nullopt);
    EXPECT_EQ(collector.append("  caf\xC3\xA9 "), (AccessibilityTextCollector::Range{0, 4}));
    EXPECT_EQ(collector.append("caf\xC3\xA9"), std::nullopt);
    EXPECT_EQ(collector.append("0123456789"), (AccessibilityTextCollector::Range{5, 7}));  // cut to the room left
    EXPECT_TRUE(collector.didCut());
    EXPECT_EQ(collector.usedCharacters(), 12);
    EXPECT_EQ(collector.append("x"), std::nullopt);
    EXPECT_EQ(collector.text(), "caf\xC3\xA9\n3456789");

    EXPECT_EQ(AccessibilityTextCollector(0).budget(), 1);

    AccessibilityTextCollector reserving(20);
    reserving.reserve(" typed ");  // 5 characters and a separator kept free
    EXPECT_EQ(reserving.append("0123456789abcdef"), (AccessibilityTextCollector::Range{0, 14}));
    EXPECT_TRUE(reserving.isFull());
    EXPECT_EQ(reserving.append("later"), std::nullopt);
    EXPECT_EQ(reserving.appendReserved(), (AccessibilityTextCollector::Range{15, 5}));
    EXPECT_EQ(reserving.text(), "23456789abcdef\ntyped");
    EXPECT_EQ(reserving.appendReserved(), std::nullopt);
}

}  // namespace
}  // namespace tarvik
