#include "worklog/account_window.hpp"

#include <gtest/gtest.h>

#include "capture/capture_privacy.hpp"
#include "foundation/calendar.hpp"
#include "support/observation_samples.hpp"
#include "worklog/account_input_bound.hpp"

namespace tarvik {
namespace {

using testing::numberedLines;
using testing::sampleObservation;

Date at(int hour, int minute, int second = 0) {
    return calendar::date({.year = 2026, .month = 3, .day = 2, .hour = hour, .minute = minute, .second = second},
                          "UTC");
}

Observation capture(std::string id, Date time, std::string text, std::string window = "Inbox",
                    std::string app = "Mail") {
    return sampleObservation(std::move(id), time.secondsSince1970, std::move(app), std::move(window), std::move(text));
}

std::optional<AccountWindowInput> assemble(const std::vector<Observation>& captures,
                                           const std::vector<Observation>& earlier = {},
                                           const std::vector<BlockedApplication>& excluding = {}) {
    return AccountWindow::assemble(captures, at(9, 0), at(9, 10), earlier, "UTC", excluding);
}

// The head lines of the input's blocks, without "--- key=n · " and " ---".
std::vector<std::string> labels(const AccountWindowInput& input) {
    std::vector<std::string> found;
    size_t position = 0;
    while ((position = input.text.find("--- key=", position)) != std::string::npos) {
        const size_t start = input.text.find(" \u00B7 ", position) + 4;
        const size_t end = input.text.find(" ---", start);
        found.push_back(input.text.substr(start, end - start));
        position = end;
    }
    return found;
}

std::string lines(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "\n") + part;
    return text;
}

TEST(AccountWindow, WritesEachCaptureAsAKeyedBlock) {
    const auto input = assemble({
        capture("OBS-3", at(9, 5, 2), "Inbox\nQuarterly report due Friday\nRe: Quarterly report"),
        capture("OBS-1", at(9, 0, 14), "Inbox\nQuarterly report due Friday"),
        capture("OBS-2", at(9, 0, 29), "Inbox\nQuarterly report due Friday"),
    });
    ASSERT_TRUE(input);
    EXPECT_EQ(input->text,
              "Window 09:00 to 09:10, times in UTC\n\n"
              "--- key=1 \u00B7 09:00:14 \u00B7 id=OBS-1 \u00B7 Mail \u00B7 Inbox ---\n"
              "Inbox\nQuarterly report due Friday\n\n"
              "--- key=2 \u00B7 09:00:29 \u00B7 id=OBS-2 \u00B7 Mail \u00B7 Inbox \u00B7 no change ---\n\n"
              "--- key=3 \u00B7 09:05:02 \u00B7 id=OBS-3 \u00B7 Mail \u00B7 Inbox \u00B7 changes since 09:00:29 ---\n"
              "Added lines:\n+ Re: Quarterly report");
    EXPECT_EQ(input->sourceIDs, (std::vector<std::string>{"OBS-1", "OBS-2", "OBS-3"}));
    EXPECT_EQ(input->start, at(9, 0));
    EXPECT_EQ(input->end, at(9, 10));
}

TEST(AccountWindow, KeepsOnlyTheWindowsOwnPermittedCaptures) {
    Observation vault = capture("v", at(9, 2), "secret", "Vault", "KeePassXC");
    Observation blocked = capture("b", at(9, 3), "chat", "General", "Chat");
    blocked.sourceMetadata.bundleIdentifier = "com.example.chat";
    const std::vector<BlockedApplication> excluding = [&] {
        std::vector<BlockedApplication> list = CapturePrivacy::alwaysBlockedApplications();
        list.push_back({.bundleIdentifier = "COM.EXAMPLE.CHAT", .displayName = "Other name"});
        return list;
    }();

    const auto input = assemble({capture("until", at(9, 10), "late"), capture("z", at(9, 4), "same time"),
                                 capture("a", at(9, 4), "same time", "Other"), capture("from", at(9, 0), "first"),
                                 vault, blocked},
                                {}, excluding);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->sourceIDs, (std::vector<std::string>{"from", "a", "z"}));
    EXPECT_FALSE(assemble({vault, blocked}, {}, excluding));
    EXPECT_FALSE(assemble({capture("before", at(8, 59, 59), "x")}));
}

TEST(AccountWindow, LabelsEachCaptureAgainstThePreviousOfItsScreen) {
    const std::string ten = numberedLines(10, "p");
    const auto twelveWith = [](int inserted) {
        std::string text = numberedLines(12 - inserted, "p");
        for (int i = 0; i < inserted; ++i) text += "\nnew line " + std::to_string(i);
        return text;
    };
    Observation withControls = capture("c2", at(9, 2), "Inbox\nMenu");
    withControls.captureContext = CaptureContext{.spans = {{.start = 6, .length = 4, .kind = CaptureContext::Kind::surroundingUI}}, .limitations = {}};

    struct Case {
        const char* name;
        std::vector<Observation> earlier;
        std::vector<Observation> captures;
        std::string lastLabel;
        bool lastHasBody;
        bool lastIsRepeat;
    };
    const Case cases[] = {
        {"first of a screen", {}, {capture("c1", at(9, 1), "Inbox")}, "09:01:00 \u00B7 id=c1 \u00B7 Mail \u00B7 Inbox",
         true, false},
        {"unchanged since before the window", {capture("e1", at(8, 57), "Inbox")},
         {capture("c1", at(9, 1), "Inbox")},
         "09:01:00 \u00B7 id=c1 \u00B7 Mail \u00B7 Inbox \u00B7 no change since 08:57, before this window", false,
         false},
        {"the latest earlier capture is the baseline",
         {capture("e1", at(8, 50), "Inbox"), capture("e2", at(8, 57), "Inbox\nnew")},
         {capture("c1", at(9, 1), "Inbox\nnew")}, "09:01:00 \u00B7 id=c1 \u00B7 Mail \u00B7 Inbox \u00B7 no change since 08:57, before this window", false, false},
        {"only the controls changed", {}, {capture("c1", at(9, 1), "Inbox"), withControls},
         "09:02:00 \u00B7 id=c2 \u00B7 Mail \u00B7 Inbox \u00B7 no change", false, true},
        {"six of twelve lines inserted", {}, {capture("c1", at(9, 1), ten), capture("c2", at(9, 2), twelveWith(6))},
         "09:02:00 \u00B7 id=c2 \u00B7 Mail \u00B7 Inbox \u00B7 changes since 09:01:00", true, true},
        {"seven of twelve lines inserted", {}, {capture("c1", at(9, 1), ten), capture("c2", at(9, 2), twelveWith(7))},
         "09:02:00 \u00B7 id=c2 \u00B7 Mail \u00B7 Inbox \u00B7 replaced", true, true},
        {"a counter changed", {}, {capture("c1", at(9, 1), lines({"Build", "41%", "a", "b"})), capture("c2", at(9, 2), lines({"Build", "42%", "a", "b"}))},
         "09:02:00 \u00B7 id=c2 \u00B7 Mail \u00B7 Inbox \u00B7 only counters and timers changed", false, true},
        {"changed since before the window", {capture("e1", at(8, 57), lines({"a", "b", "c", "d"}))},
         {capture("c1", at(9, 1), lines({"a", "b", "c", "d", "e"}))},
         "09:01:00 \u00B7 id=c1 \u00B7 Mail \u00B7 Inbox \u00B7 changes since 08:57, before this window", true, false},
        {"a decorated title is the same screen", {capture("e1", at(8, 57), "Inbox", "(3) Inbox - Audio playing")},
         {capture("c1", at(9, 1), "Inbox", "Inbox")},
         "09:01:00 \u00B7 id=c1 \u00B7 Mail \u00B7 Inbox \u00B7 no change since 08:57, before this window", false, false},
    };
    for (const Case& c : cases) {
        const auto input = assemble(c.captures, c.earlier);
        ASSERT_TRUE(input) << c.name;
        EXPECT_EQ(labels(*input).back(), c.lastLabel) << c.name;
        const std::string lastHead = "--- key=" + std::to_string(c.captures.size()) + " \u00B7 " + c.lastLabel + " ---";
        const bool hasBody = !input->text.ends_with(lastHead);
        EXPECT_EQ(hasBody, c.lastHasBody) << c.name;
    }
}

TEST(AccountWindow, ShowsRemovedLinesAndTruncatesLongPages) {
    const auto removed = assemble({capture("c1", at(9, 1), lines({"a", "b", "c", "d"})),
                                   capture("c2", at(9, 2), lines({"a", "b", "c"}))});
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->text.ends_with("changes since 09:01:00 ---\nRemoved lines:\n- d")) << removed->text;

    Observation longPage = capture("c1", at(9, 1), std::string(6001, 'x') + std::string(1000, 'c'));
    longPage.captureContext =
        CaptureContext{.spans = {{.start = 6001, .length = 1000, .kind = CaptureContext::Kind::surroundingUI}}, .limitations = {}};
    const auto truncated = assemble({longPage});
    ASSERT_TRUE(truncated);
    EXPECT_TRUE(truncated->text.ends_with(std::string(6000, 'x') +
                                          "\n\u2026 (capture truncated at 6000 characters)\n"
                                          "Window controls (tabs, toolbars, menus; not the page):\n" +
                                          std::string(1000, 'c')));

    Observation longControls = capture("c1", at(9, 1), "page" + std::string(1001, 'c'));
    longControls.captureContext =
        CaptureContext{.spans = {{.start = 4, .length = 5000, .kind = CaptureContext::Kind::surroundingUI}}, .limitations = {}};
    EXPECT_TRUE(assemble({longControls})->text.ends_with(std::string(1000, 'c') + "\n\u2026 (controls cut at 1000 characters)"));
}

TEST(AccountWindow, SplitsPageFromWindowControls) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<CaptureContext::Span> spans;
        AccountWindow::PageAndControls expected;
    };
    using Kind = CaptureContext::Kind;
    const Case cases[] = {
        {"no spans", "a\nb", {}, {"a\nb", ""}},
        {"a line of controls leaves no page line", "Tabs\nBody\n", {{0, 4, Kind::surroundingUI}}, {"Body\n", "Tabs"}},
        {"controls inside a line", "File Body", {{0, 5, Kind::surroundingUI}}, {"Body", "File "}},
        {"a later span overrides", "Body", {{0, 4, Kind::surroundingUI}, {0, 4, Kind::content}}, {"Body", ""}},
        {"ranges clamped to the text", "ab", {{-3, 4, Kind::surroundingUI}, {5, 9, Kind::surroundingUI}}, {"b", "a"}},
        {"characters, not bytes", "\u00E9t\u00E9\nx", {{0, 3, Kind::surroundingUI}}, {"x", "\u00E9t\u00E9"}},
        {"CR LF is one character of the line", "a\r\nb", {{2, 1, Kind::surroundingUI}}, {"a\r\n", "b"}},
    };
    for (const Case& c : cases) {
        Observation observation = capture("o", at(9, 1), c.text);
        if (!c.spans.empty()) observation.captureContext = CaptureContext{.spans = c.spans, .limitations = {}};
        EXPECT_EQ(AccountWindow::pageAndControls(observation), c.expected) << c.name;
    }
}

TEST(AccountWindow, RecognisesCounterLines) {
    for (const char* line : {"12:34", "3m 20s", "just now", "synced 5 minutes ago", "1.2k tokens",
                             "context 12.3k / 200k (6%)", "usage: 80%", "resets in 2h", "  42 %  ", "1,024 bytes",
                             "Tab \u2014 High memory usage - 1.2 GB", "\u273B Thinking\u2026 (12s \u00B7 esc to interrupt)",
                             "\u280B Compiling \u2026 (3/9)"}) {
        EXPECT_TRUE(AccountWindow::isCounterLine(line)) << line;
    }
    for (const char* line : {"Build 42", "", "  ", "\u273B Thinking", "Chapter 3 of 9", "usage:80%",
                             "42% done"}) {
        EXPECT_FALSE(AccountWindow::isCounterLine(line)) << line;
    }
}

TEST(AccountWindow, CarriesTheLinksOfItsCaptures) {
    Observation page = capture("c1", at(9, 1), "see https://example.com/notes", "Notes", "Firefox");
    page.sourceMetadata.documentURL = "https://example.com/doc";
    page.sourceMetadata.bundleIdentifier = "org.mozilla.firefox";
    const auto input = assemble({page});
    ASSERT_TRUE(input);
    ASSERT_FALSE(input->links.empty());
    EXPECT_EQ(input->links.front().url, "https://example.com/doc");
    EXPECT_EQ(input->links.front().appName, "Firefox");
    EXPECT_EQ(input->links.front().bundleIdentifier, "org.mozilla.firefox");
    EXPECT_EQ(input->links.front().sourceObservationIDs, (std::vector<std::string>{"c1"}));
    EXPECT_NE(labels(*input).front().find("https://example.com/doc"), std::string::npos);
}

TEST(AccountInputBound, LeavesOutRepeatsFirstThenTheEarliest) {
    const std::string big(20000, 'x');
    const std::vector<AccountInputBound::Entry> entries = {
        {.id = "A", .label = "a", .body = big},
        {.id = "B", .label = "b", .body = big, .isRepeat = true},
        {.id = "C", .label = "c", .body = big},
        {.id = "D", .label = "d", .body = big, .isRepeat = true},
        {.id = "E", .label = "e", .body = big},
    };
    const auto note = [](size_t n) { return std::to_string(n) + " left out"; };
    const struct {
        size_t bodyBytes;
        std::vector<std::string> kept;
    } cases[] = {
        {20000, {"A", "C", "E"}},
        {30000, {"C", "E"}},
        {15000, {"A", "C", "D", "E"}},
        {40000, {"E"}},
    };
    for (const auto& c : cases) {
        std::vector<AccountInputBound::Entry> sized = entries;
        for (auto& entry : sized) entry.body = std::string(c.bodyBytes, 'x');
        const auto bounded = AccountInputBound::bound("Header", sized, note);
        EXPECT_EQ(bounded.sourceIDs, c.kept) << c.bodyBytes;
        const size_t leftOut = sized.size() - c.kept.size();
        EXPECT_TRUE(bounded.text.starts_with("Header\n\n" + note(leftOut) + "\n\n--- key=1 \u00B7 ")) << c.bodyBytes;
        EXPECT_EQ(bounded.text.find("--- key=" + std::to_string(c.kept.size() + 1)), std::string::npos);
        if (c.bodyBytes < 40000) {
            EXPECT_LE(bounded.text.size(), AccountInputBound::maximumBytes);
        }
    }
}

TEST(AccountInputBound, AtTheBoundNothingGoes) {
    // Header, separator, head line "--- key=1 · l ---" (18 bytes), "\n", body.
    const size_t headAndHeader = std::string("H").size() + 2 + std::string("--- key=1 \u00B7 l ---").size() + 1;
    for (const size_t extra : {0, 1}) {
        const std::vector<AccountInputBound::Entry> entries = {
            {.id = "first", .label = "l", .body = std::string(AccountInputBound::maximumBytes - headAndHeader - 2 -
                                                                  std::string("--- key=2 \u00B7 l ---").size() + extra,
                                                              'x')},
            {.id = "last", .label = "l"},
        };
        const auto bounded = AccountInputBound::bound("H", entries, [](size_t) { return "note"; });
        EXPECT_EQ(bounded.sourceIDs.size(), extra == 0 ? 2u : 1u);
        if (extra == 0) {
            EXPECT_EQ(bounded.text.size(), AccountInputBound::maximumBytes);
        }
    }
}

TEST(AccountWindow, StaysWithinItsSizeBound) {
    std::vector<Observation> captures;
    for (int i = 0; i < 40; ++i) {
        captures.push_back(capture("c" + std::to_string(i), at(9, 0, i * 10), numberedLines(400, "screen " + std::to_string(i)),
                                   "Window " + std::to_string(i % 3)));
    }
    const auto input = assemble(captures);
    ASSERT_TRUE(input);
    EXPECT_LE(input->text.size(), AccountInputBound::maximumBytes);
    EXPECT_EQ(input->sourceIDs.back(), "c39");
    EXPECT_NE(input->text.find("earlier screen blocks were left out to keep this window inside its size limit; "
                               "repeated captures of a context already shown go first."),
              std::string::npos);
    // Keys count the blocks present.
    EXPECT_NE(input->text.find("--- key=" + std::to_string(input->sourceIDs.size()) + " \u00B7"), std::string::npos);
    EXPECT_EQ(input->text.find("--- key=" + std::to_string(input->sourceIDs.size() + 1) + " \u00B7"), std::string::npos);
}

}  // namespace
}  // namespace tarvik
