#include "review/row_review_evidence.hpp"

#include <gtest/gtest.h>

#include "foundation/text.hpp"
#include "prompts/untrusted_evidence_fence.hpp"
#include "support/row_review_samples.hpp"

namespace tarvik {
namespace {

using namespace rowreviewtest;

Account account(std::string id, AccountTier tier, std::string markdown, Date writtenAt,
                std::vector<std::string> sources = {}) {
    return Account{.id = id,
                   .tier = tier,
                   .windowStart = writtenAt.addingSeconds(-600),
                   .windowEnd = writtenAt,
                   .writtenAt = writtenAt,
                   .title = "Title " + id,
                   .markdown = std::move(markdown),
                   .sourceIDs = std::move(sources)};
}

Date daysAgo(double days) { return reviewNow.addingSeconds(-days * 86400); }

std::string fenced(std::string_view pool, std::string_view blocks) {
    return UntrustedEvidenceFence::block("Evidence", UntrustedEvidenceFence::defused(pool)) + "\n\n" +
           UntrustedEvidenceFence::block("row_evidence", UntrustedEvidenceFence::defused(blocks));
}

TEST(RowReviewEvidence, WithoutAccountsOnlyTheHeadHistoryAndSiblingsRemain) {
    PendingThread row = oldRow(1, "a1", daysAgo(10), "Renew the passport");
    PendingThread sibling = oldRow(2, "a1", daysAgo(3), "Book\nthe flight");
    sibling.workPresentation = WorkPresentation{};
    sibling.workPresentation->summary = "Waiting on\nthe agent";
    TarvikState state;
    state.pendingThreads = {row, sibling, oldRow(3, "b7", daysAgo(2), "Unrelated thing")};
    ReconciliationAttemptAudit attempt;
    attempt.id = rowID(500);
    attempt.occurredAt = daysAgo(12);
    attempt.details.decisions = {{.reviewedID = rowID(1).text(), .sourceEvidenceIDs = {},
                                  .disposition = ReconciliationDisposition::newOpenLoop, .rationale = "New work."}};
    attempt.details.appliedMutationIDs = {rowID(1).text()};

    const RowReviewEvidence evidence(state, {}, {attempt});
    const auto pooled = evidence.pooled({row}, 22000);
    const std::string history = "- history " + rowID(500).text() + " | " + RowReviewEvidence::utc(daysAgo(12)) +
                                " | create | applied | New work.\n";
    const std::string siblingLine = "- row " + rowID(2).text() + " | " + RowReviewEvidence::utc(daysAgo(3)) +
                                    " | pending | Book the flight | Waiting on the agent\n";
    const std::string block = "# Row " + rowID(1).text() + " \u2014 Renew the passport\n\n## 1. Stored row and placement\n\n"
                              "```json\n" + RowReviewEvidence::rowJSON(row) + "\n```\nTrack: null\nArea: null\nTo-do: false\n" +
                              "\nCompact change history:\n" + history + "\nTen-minute accounts citing the row:\n" +
                              "\nAFTER THE ROW WAS LAST SEEN:\n\nLonger accounts and latest day:\n\nSibling rows:\n" +
                              siblingLine;
    EXPECT_EQ(pooled.text, fenced("Evidence:\n", block));
    EXPECT_EQ(pooled.citableIDs, (std::vector<std::set<std::string>>{{rowID(500).text(), rowID(2).text()}}));
}

TEST(RowReviewEvidence, IdentifiersMatchInsideWordsMatchWhole) {
    PendingThread row = oldRow(1, "a1", daysAgo(10), "Fix #12 deploy");
    const RowReviewEvidence evidence(withRecentRows({row}),
                                     {account("acc-issue", AccountTier::window, "Merged #123 today.", daysAgo(1)),
                                      account("acc-word", AccountTier::window, "The build deployed.", daysAgo(1)),
                                      account("acc-other", AccountTier::window, "Lunch.", daysAgo(1))},
                                     {});
    const auto scores = evidence.scores(row);
    EXPECT_EQ(scores.at("acc-issue").hits, std::vector<std::string>{"#12"});
    EXPECT_GT(scores.at("acc-issue").value, 0);
    EXPECT_TRUE(scores.at("acc-word").hits.empty());
    EXPECT_FALSE(scores.at("acc-word").isRelevant());
    const auto terms = RowReviewEvidence::subjectTerms(oldRow(2, "a1", daysAgo(1), "Fix the #12 deploy"));
    EXPECT_EQ(terms, (std::set<std::string>{"#12", "deploy", "fix"}));
}

TEST(RowReviewEvidence, ATermInEveryAccountOfATierWeighsNothingThere) {
    PendingThread row = oldRow(1, "a1", daysAgo(10), "Quarterly budget");
    const RowReviewEvidence evidence(withRecentRows({row}),
                                     {account("w1", AccountTier::window, "quarterly numbers", daysAgo(1)),
                                      account("w2", AccountTier::window, "quarterly review", daysAgo(1)),
                                      account("d1", AccountTier::day, "quarterly plan", daysAgo(1)),
                                      account("d2", AccountTier::day, "holiday", daysAgo(1))},
                                     {});
    const auto scores = evidence.scores(row);
    EXPECT_EQ(scores.at("w1").hits, std::vector<std::string>{"quarterly"});
    EXPECT_EQ(scores.at("w1").value, 0);
    EXPECT_FALSE(scores.at("w1").isRelevant());
    EXPECT_GT(scores.at("d1").value, 0);
}

TEST(RowReviewEvidence, FillsEachSectionByItsRule) {
    PendingThread row = oldRow(1, "a1", daysAgo(10), "Migrate invoices");
    row.sourceObservationIDs = {"obs-7"};
    const std::string longText = std::string(1401, 'x');
    const RowReviewEvidence evidence(
        withRecentRows({row}),
        {account("cites-row", AccountTier::window, "Opened the migration.", daysAgo(11), {rowID(1).text()}),
         account("cites-row-later", AccountTier::window, "Invoices migrate step.", daysAgo(2), {rowID(1).text()}),
         account("cites-capture", AccountTier::window, "Nothing shared.", daysAgo(2), {"OBS-7"}),
         account("later-day", AccountTier::day, "All invoices done.", daysAgo(1)),
         account("day-exact", AccountTier::day, std::string(1400, 'y'), daysAgo(30)),
         account("four-long", AccountTier::fourHour, "invoices " + longText, daysAgo(20)),
         account("four-other", AccountTier::fourHour, "Holiday.", daysAgo(21))},
        {});
    const auto parts = evidence.parts(row);
    ASSERT_EQ(parts.sections.size(), 5u);
    const auto itemIDs = [&](size_t section) {
        std::vector<std::string> found;
        for (const auto& item : parts.sections[section].items) found.push_back(item.id.value_or("-"));
        return found;
    };
    EXPECT_EQ(itemIDs(1), (std::vector<std::string>{"cites-row-later", "cites-row"}));
    // Ten-minute words are rarer among the ten-minute accounts than the day's among days.
    EXPECT_EQ(itemIDs(2), (std::vector<std::string>{"cites-row-later", "later-day"}));
    EXPECT_EQ(itemIDs(3), (std::vector<std::string>{"later-day", "four-long"}));
    EXPECT_TRUE(parts.sections[3].items[1].text.ends_with(std::string(1400, 'x').substr(0, 1391) +
                                                           "\n[account text truncated for review]\n"));
    EXPECT_EQ(std::vector<size_t>({parts.sections[0].ceiling, parts.sections[1].ceiling, parts.sections[2].ceiling,
                                   parts.sections[3].ceiling, parts.sections[4].ceiling}),
              std::vector<size_t>({4000, 8000, 16000, 5000, 4000}));

    const Account exact = account("exact", AccountTier::day, std::string(1400, 'y'), daysAgo(1));
    EXPECT_TRUE(RowReviewEvidence::accountBlock(exact, {}, false, 1400).ends_with(std::string(1400, 'y') + "\n"));
    const std::string block =
        RowReviewEvidence::accountBlock(exact, {.value = 1.5, .hits = {"a", "b"}, .cited = true}, false, 1400);
    EXPECT_EQ(block, "### day account exact | " + RowReviewEvidence::utc(daysAgo(1)) + "\nWindow: " +
                         RowReviewEvidence::utc(daysAgo(1).addingSeconds(-600)) + " to " +
                         RowReviewEvidence::utc(daysAgo(1)) +
                         ". Inclusion: score=1.50; matched terms=a, b; cited=yes.\n\n" + std::string(1400, 'y') + "\n");
    EXPECT_NE(RowReviewEvidence::accountBlock(exact, {}, false, 1400).find("score=0.00; matched terms=none; cited=no."),
              std::string::npos);
}

TEST(RowReviewEvidence, HistoryKeepsSignificantAndLatestDecisionsOncePerAttempt) {
    PendingThread row = oldRow(1, "a1");
    std::vector<ReconciliationAttemptAudit> attempts;
    const auto attemptAt = [&](int number, double days, std::vector<ReconciliationDisposition> dispositions,
                               bool applied) {
        ReconciliationAttemptAudit attempt;
        attempt.id = rowID(100 + number);
        attempt.occurredAt = daysAgo(days);
        for (const auto disposition : dispositions) {
            attempt.details.decisions.push_back({.reviewedID = text::lowercased(rowID(1).text()),
                                                 .sourceEvidenceIDs = {},
                                                 .disposition = disposition,
                                                 .rationale = std::string(200, 'r')});
        }
        if (applied) attempt.details.appliedMutationIDs = {rowID(1).text()};
        attempts.push_back(attempt);
    };
    attemptAt(0, 40, {ReconciliationDisposition::revised}, false);  // a rejected revision, kept however old
    for (int i = 1; i <= 13; ++i) attemptAt(i, 30 - i, {ReconciliationDisposition::unchanged}, false);
    attemptAt(14, 1, {ReconciliationDisposition::completed, ReconciliationDisposition::seen}, true);
    const RowReviewEvidence evidence(withRecentRows({row}), {}, attempts);
    const auto lines = evidence.historyItems(row);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.front(), "- history " + rowID(114).text() + " | " + RowReviewEvidence::utc(daysAgo(1)) +
                                 " | close proposal | applied | " + std::string(180, 'r') + "\n");
    EXPECT_NE(lines[1].find(" | keep | unknown | "), std::string::npos);
    EXPECT_NE(lines.back().find(rowID(100).text() + " | " + RowReviewEvidence::utc(daysAgo(40)) + " | revise | rejected"),
              std::string::npos);
    // The oldest three unchanged decisions fell out of the latest twelve.
    for (const std::string& line : lines) {
        for (const int gone : {101, 102, 103}) EXPECT_EQ(line.find(rowID(gone).text()), std::string::npos);
    }
}

TEST(RowReviewEvidence, SiblingsShareTheAreaOrTheWords) {
    PendingThread row = oldRow(1, std::nullopt, daysAgo(10), "Kitchen renovation quote");
    std::vector<PendingThread> others;
    for (int i = 0; i < 35; ++i) others.push_back(oldRow(10 + i, std::nullopt, daysAgo(40 - i)));
    others.push_back(oldRow(60, "a9", daysAgo(50), "Compare renovation offers"));
    others.push_back(oldRow(61, "a9", daysAgo(1), "Pay the dentist"));
    TarvikState state;
    state.pendingThreads = others;
    state.pendingThreads.push_back(row);
    const RowReviewEvidence evidence(state, {account("w", AccountTier::window, "nothing in common", daysAgo(1))}, {});
    const auto lines = evidence.siblingLines(row);
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_TRUE(lines.front().starts_with("- row " + rowID(60).text())) << lines.front();
    EXPECT_TRUE(lines[1].starts_with("- row " + rowID(44).text()));
    for (const std::string& line : lines) EXPECT_EQ(line.find(rowID(61).text()), std::string::npos);
}

TEST(RowReviewEvidence, PoolsEachAccountOnceUnderTheBudgets) {
    PendingThread first = oldRow(1, "a1", daysAgo(10), "Gateway upgrade");
    PendingThread second = oldRow(2, "a1", daysAgo(10), "Gateway certificates");
    const RowReviewEvidence evidence(withRecentRows({first, second}),
                                     {account("shared", AccountTier::window, "gateway work went on", daysAgo(1)),
                                      account("big", AccountTier::window, "gateway " + std::string(17000, 'b'), daysAgo(2)),
                                      account("small", AccountTier::window, "gateway small", daysAgo(3)),
                                      account("lunch", AccountTier::window, "lunch", daysAgo(3))},
                                     {});
    const auto pooled = evidence.pooled({first, second}, 22000);
    const std::string sharedBlock = RowReviewEvidence::accountBlock(
        account("shared", AccountTier::window, "gateway work went on", daysAgo(1)), evidence.scores(first).at("shared"),
        true, 0);
    size_t count = 0;
    for (size_t at = pooled.text.find("### window account shared "); at != std::string::npos;
         at = pooled.text.find("### window account shared ", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(pooled.text.find("### window account big "), std::string::npos);  // over the section ceiling
    EXPECT_NE(pooled.text.find("### window account small "), std::string::npos);
    EXPECT_NE(pooled.text.find("- account shared\n"), pooled.text.rfind("- account shared\n"));
    ASSERT_EQ(pooled.citableIDs.size(), 2u);
    for (const auto& citable : pooled.citableIDs) {
        EXPECT_TRUE(citable.contains("shared"));
        EXPECT_TRUE(citable.contains("small"));
        EXPECT_FALSE(citable.contains("big"));
    }
    EXPECT_FALSE(sharedBlock.empty());

    // A head larger than the budget is kept whole and every section goes.
    const auto tight = evidence.pooled({first}, 100);
    EXPECT_EQ(tight.text.find("Compact change history:"), std::string::npos);
    EXPECT_NE(tight.text.find("To-do: false\n"), std::string::npos);
    EXPECT_EQ(tight.citableIDs, std::vector<std::set<std::string>>(1));
}

TEST(RowReviewEvidence, FormatsTimesTextsAndRows) {
    EXPECT_EQ(RowReviewEvidence::utc(Date{1804237629.25}), "2027-03-05T09:07:09.250Z");
    EXPECT_EQ(RowReviewEvidence::jsonString("a/b \"c\"\n"), "\"a/b \\\"c\\\"\\n\"");
    PendingThread row = oldRow(1, "a1");
    row.timingSourceURLs = {"https://example.com/a/b"};
    const std::string json = RowReviewEvidence::rowJSON(row);
    EXPECT_NE(json.find("\"https://example.com/a/b\""), std::string::npos);
    EXPECT_NE(json.find("\n  \"areaID\": \"a1\""), std::string::npos);
    EXPECT_TRUE(RowReviewEvidence::subjectTerms(row).contains("https://example.com/a/b"));
    EXPECT_TRUE(RowReviewEvidence::isIdentifier("v1.2"));
    EXPECT_FALSE(RowReviewEvidence::isIdentifier("release"));
}

}  // namespace
}  // namespace tarvik
