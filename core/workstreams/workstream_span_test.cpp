#include "workstreams/workstream_span.hpp"

#include <gtest/gtest.h>

#include "capture/capture_privacy.hpp"
#include "foundation/text.hpp"
#include "support/observation_samples.hpp"

namespace tarvik {
namespace {

using testing::sampleObservation;

// 2 March 2027, 08:00 UTC.
constexpr double spanStart = 1803974400;
constexpr double spanEnd = spanStart + 4 * 3600;
const PromptDates utc("UTC");

std::vector<std::string> spanLines(const std::optional<WorkstreamSpanInput>& span) {
    std::vector<std::string> lines;
    if (!span) return lines;
    for (std::string_view piece : text::splitAtNewlines(span->text)) lines.emplace_back(piece);
    return lines;
}

std::optional<WorkstreamSpanInput> assembled(const std::vector<Observation>& observations,
                                             const std::vector<BlockedApplication>& excluding = {}) {
    return WorkstreamSpan::assemble(observations, Date{spanStart}, Date{spanEnd}, excluding, utc);
}

TEST(WorkstreamSpan, KeepsTheSpanInTimeAndIdOrder) {
    const auto span = assembled({
        sampleObservation("b", spanStart + 60, "Mail", "Inbox", "second"),
        sampleObservation("z", spanEnd, "Mail", "Inbox", "at the end"),
        sampleObservation("c", spanStart - 1, "Mail", "Inbox", "before"),
        sampleObservation("a", spanStart + 60, "Notes", "Day\tplan\n  one", "  first\n\nlines  "),
        sampleObservation("s", spanStart, "Editor", "main.cpp", "at the start"),
    });
    ASSERT_TRUE(span);
    EXPECT_EQ(spanLines(span), (std::vector<std::string>{
                                   "[2027-03-02T08:00:00.000+0000 Editor — main.cpp] at the start",
                                   "[2027-03-02T08:01:00.000+0000 Notes — Day plan one] first lines",
                                   "[2027-03-02T08:01:00.000+0000 Mail — Inbox] second",
                               }));
    EXPECT_EQ(span->observationCount, 3);
    EXPECT_EQ(span->keptCount, 3);
    EXPECT_EQ(span->start, Date{spanStart});
    EXPECT_EQ(span->end, Date{spanEnd});
}

TEST(WorkstreamSpan, BlockedApplicationsLeaveNothing) {
    Observation password = sampleObservation("a", spanStart, "KeePassXC", "Vault", "secret");
    password.sourceMetadata.bundleIdentifier = CapturePrivacy::alwaysBlockedApplications().back().bundleIdentifier;
    password.appName = CapturePrivacy::alwaysBlockedApplications().back().displayName;
    Observation bank = sampleObservation("b", spanStart + 1, "Bank", "Login", "balance");
    bank.sourceMetadata.bundleIdentifier = "com.example.BANK";
    const Observation diary = sampleObservation("c", spanStart + 2, "Diary  App", "Today", "dear diary");
    std::vector<BlockedApplication> excluded = CapturePrivacy::alwaysBlockedApplications();
    excluded.push_back({.bundleIdentifier = "com.example.bank", .displayName = "Other name"});
    excluded.push_back({.bundleIdentifier = std::nullopt, .displayName = "diary app"});
    EXPECT_FALSE(assembled({password, bank, diary}, excluded));
    EXPECT_FALSE(assembled({}));
}

TEST(WorkstreamSpan, RepeatedWindowsShowTheirChangedLines) {
    std::vector<Observation> captures;
    std::string text = testing::numberedLines(40);
    captures.push_back(sampleObservation("o00", spanStart, "Editor", "main.cpp", text));
    captures.push_back(sampleObservation("o01", spanStart + 1, "Editor", "main.cpp", text));
    for (int index = 2; index < 23; ++index) {
        text += "\nadded " + std::to_string(index);
        char id[8];
        std::snprintf(id, sizeof id, "o%02d", index);
        captures.push_back(sampleObservation(id, spanStart + index, "Editor", "main.cpp", text));
    }
    const std::vector<std::string> lines = spanLines(assembled(captures));
    ASSERT_EQ(lines.size(), 23u);
    // A capture repeating every line ends right after the bracket.
    EXPECT_EQ(lines[1], "[2027-03-02T08:00:01.000+0000 Editor — main.cpp] ");
    EXPECT_EQ(lines[2], "[2027-03-02T08:00:02.000+0000 Editor — main.cpp] added 2");
    // Twenty change-only lines follow a full text, then the full text comes again.
    EXPECT_EQ(lines[20], "[2027-03-02T08:00:20.000+0000 Editor — main.cpp] added 20");
    EXPECT_TRUE(lines[21].starts_with("[2027-03-02T08:00:21.000+0000 Editor — main.cpp] text line 0 text line 1"));
    EXPECT_EQ(lines[22], "[2027-03-02T08:00:22.000+0000 Editor — main.cpp] added 22");

    // A capture whose changed lines are most of it is shown whole and starts its chain again.
    const auto rewritten = spanLines(assembled({
        sampleObservation("a", spanStart, "Editor", "x", "one\ntwo"),
        sampleObservation("b", spanStart + 1, "Editor", "x", "three\nfour"),
        sampleObservation("c", spanStart + 2, "Editor", "x", "three\nfour\nfive"),
    }));
    EXPECT_EQ(rewritten[1], "[2027-03-02T08:00:01.000+0000 Editor — x] three four");
    EXPECT_EQ(rewritten[2], "[2027-03-02T08:00:02.000+0000 Editor — x] five");
}

TEST(WorkstreamSpan, LongTextsAreCutByScalars) {
    const std::string long_text(700, 'x');
    const std::vector<std::string> lines =
        spanLines(assembled({sampleObservation("a", spanStart, "App", "Win", "\u00E9" + long_text)}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[2027-03-02T08:00:00.000+0000 App — Win] \u00E9" + std::string(599, 'x'));
}

std::vector<std::string> linesOfSize(size_t count, size_t size) {
    std::vector<std::string> lines;
    for (size_t index = 0; index < count; ++index) {
        std::string line = std::to_string(index);
        line.resize(size, '.');
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> firstCharacters(const WorkstreamSpan::Sample& sample) {
    std::vector<std::string> firsts;
    for (std::string_view piece : text::splitAtNewlines(sample.text)) firsts.emplace_back(piece.substr(0, 1));
    return firsts;
}

TEST(WorkstreamSpan, SamplingSpreadsTheLinesThatFit) {
    // Exactly the limit, line feeds included, keeps everything; one scalar more drops lines.
    std::vector<std::string> lines = linesOfSize(10, 8999);
    lines[4] += "\u00E9";
    const auto exact = WorkstreamSpan::sampled(lines);
    EXPECT_EQ(exact.kept, 10u);
    EXPECT_EQ(text::scalarCount(exact.text), 90000u);
    lines[5] += "-";
    EXPECT_EQ(WorkstreamSpan::sampled(lines).kept, 9u);

    struct Case {
        size_t count;
        size_t size;
        size_t kept;
        std::vector<std::string> firsts;
    };
    const Case cases[] = {
        {5, 25000, 3, {"0", "2", "4"}},
        {5, 22000, 4, {"0", "1", "3", "4"}},
        {5, 40000, 2, {"0", "4"}},
        {5, 60000, 1, {"0"}},
        {6, 17900, 5, {"0", "1", "2", "4", "5"}},
    };
    for (const Case& example : cases) {
        const auto sample = WorkstreamSpan::sampled(linesOfSize(example.count, example.size));
        EXPECT_EQ(sample.kept, example.kept) << example.count << "x" << example.size;
        EXPECT_EQ(firstCharacters(sample), example.firsts) << example.count << "x" << example.size;
    }

    const auto huge = WorkstreamSpan::sampled({std::string(120000, 'y')});
    EXPECT_EQ(huge.kept, 1u);
    EXPECT_EQ(huge.text, std::string(90000, 'y'));
    EXPECT_EQ(WorkstreamSpan::sampled({}).kept, 0u);
}

}  // namespace
}  // namespace tarvik
