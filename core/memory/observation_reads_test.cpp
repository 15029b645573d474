#include <gtest/gtest.h>

#include "capture/observation_text.hpp"
#include "memory/full_text_pattern.hpp"
#include "memory/memory_store.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::numberedLines;
using testing::sampleObservation;
using testing::TempDataFolder;

std::vector<std::string> ids(const std::vector<Observation>& list) {
    std::vector<std::string> result;
    for (const Observation& observation : list) result.push_back(observation.id);
    return result;
}

Observation at(const std::string& id, double time, const std::string& app = "Mail",
               const std::string& window = "Inbox", const std::string& text = "hello") {
    return sampleObservation(id, time, app, window, text);
}

class ObservationReads : public ::testing::Test {
protected:
    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST_F(ObservationReads, RangesIncludeFromAndExcludeBefore) {
    store.storeObservations({at("b", 20), at("a", 10), at("c", 30), at("a2", 20)});
    EXPECT_EQ(store.observationCount(Date{10}, Date{30}), 3);
    EXPECT_EQ(store.observationCount(Date{10}, Date{10}), 0);
    EXPECT_EQ(store.observationCount(Date{30}, Date{10}), 0);
    EXPECT_EQ(ids(store.observations(Date{10}, Date{30})), (std::vector<std::string>{"a", "a2", "b"}));
    EXPECT_TRUE(store.observations(Date{30}, Date{30}).empty());
    EXPECT_EQ(store.observationCaptureTimes(Date{0}, Date{100}), (std::vector<Date>{Date{10}, Date{20}, Date{20}, Date{30}}));
}

TEST_F(ObservationReads, ActivityBuckets) {
    store.storeObservations({at("a", 1200), at("b", 1799), at("c", 1800), at("d", 5000)});
    EXPECT_EQ(store.observationActivityBuckets(Date{1000}, Date{1800}, 600), (std::set<int64_t>{2, 3}));
    EXPECT_EQ(store.observationActivityBuckets(Date{1800}, Date{1800}, 600), (std::set<int64_t>{3}));
    EXPECT_TRUE(store.observationActivityBuckets(Date{1000}, Date{1800}, 0).empty());
    EXPECT_TRUE(store.observationActivityBuckets(Date{1800}, Date{1000}, 600).empty());
}

TEST_F(ObservationReads, LatestByContextGroupsOnTrimmedLowerCaseNames) {
    store.storeObservations({at("inbox-old", 1, "Mail", "Inbox"), at("inbox-new", 2, "Mail", " inbox "),
                             at("tabbed", 3, "Mail", "inbox\t"), at("other", 4, "Notes", "Inbox")});
    EXPECT_EQ(ids(store.latestObservationsByContext(10)), (std::vector<std::string>{"other", "tabbed", "inbox-new"}));
    EXPECT_EQ(ids(store.latestObservationsByContext(0)), (std::vector<std::string>{"other"}));
    std::vector<Observation> many;
    for (int i = 0; i < 510; ++i) many.push_back(at("w" + std::to_string(i), 100 + i, "App", "Window " + std::to_string(i)));
    store.storeObservations(many);
    EXPECT_EQ(store.latestObservationsByContext(10'000).size(), 500u);
}

TEST_F(ObservationReads, LastObservationsPerContextKey) {
    store.storeObservations({at("old", 10, "Mail", "(3) Inbox"), at("newer", 20, "Mail", "(5) Inbox"),
                             at("exact", 30, "Mail", "Inbox"), at("notes", 5, "Notes", "Plan")});
    const std::string inbox = ObservationText::contextKey("Mail", "Inbox");
    const std::string plan = ObservationText::contextKey("Notes", "Plan");
    const std::string absent = ObservationText::contextKey("Slack", "General");
    EXPECT_EQ(ids(store.lastObservations(Date{30}, {inbox, absent})), (std::vector<std::string>{"newer"}));
    EXPECT_EQ(ids(store.lastObservations(Date{31}, {inbox, plan})), (std::vector<std::string>{"notes", "exact"}));
    EXPECT_TRUE(store.lastObservations(Date{31}, {}).empty());
}

TEST_F(ObservationReads, LatestBundleIdentifier) {
    Observation older = at("older", 1, "Firefox");
    older.sourceMetadata.bundleIdentifier = "org.mozilla.firefox";
    Observation newest = at("newest", 3, "Firefox ");
    Observation empty = at("empty", 0, "Slack");
    empty.sourceMetadata.bundleIdentifier = "";
    store.storeObservations({older, newest, at("lower", 4, "firefox"), empty});
    newest.id = "with-id";
    newest.timestamp = Date{2};
    newest.sourceMetadata.bundleIdentifier = "firefox-esr";
    store.storeObservations({newest});

    EXPECT_EQ(store.latestBundleIdentifier(" Firefox\n"), "firefox-esr");
    EXPECT_EQ(store.latestBundleIdentifier("FIREFOX"), std::nullopt);
    EXPECT_EQ(store.latestBundleIdentifier("Slack"), "");
    EXPECT_EQ(store.latestBundleIdentifier(" \t\x01"), std::nullopt);
    // Format characters (marks of direction, zero-width spaces, byte-order marks) are trimmed too.
    EXPECT_EQ(store.latestBundleIdentifier("\u200EFirefox\uFEFF"), "firefox-esr");
    EXPECT_EQ(store.latestBundleIdentifier("\u200B"), std::nullopt);
}

TEST_F(ObservationReads, ByIDsInChunksSortedByTime) {
    std::vector<Observation> batch;
    std::vector<std::string> wanted;
    for (int i = 0; i < 450; ++i) {
        batch.push_back(at("id-" + std::to_string(i), 1000 - i));
        wanted.push_back("id-" + std::to_string(i));
    }
    store.storeObservations(batch);
    wanted.push_back("id-3");
    wanted.push_back("unknown");
    const std::vector<Observation> found = store.observationsWithIDs(wanted);
    ASSERT_EQ(found.size(), 450u);
    EXPECT_EQ(found.front().id, "id-449");
    EXPECT_EQ(found.back().id, "id-0");
    EXPECT_TRUE(store.observationsWithIDs({}).empty());
}

TEST_F(ObservationReads, SearchMatchesEveryTokenNewestFirst) {
    const std::string body = numberedLines(30, "filler");
    store.storeObservations({
        at("both-text", 10, "Docs", "Draft", "The quarterly report\n" + body),
        at("split", 20, "Quarterly", "Report", body),
        at("one-word", 30, "Docs", "Draft", "report only\n" + body),
        at("late-delta", 40, "Docs", "Draft", "The quarterly report\n" + body + "\nnew line"),
    });
    EXPECT_EQ(ids(store.searchObservations("Quarterly REPORT", std::nullopt, std::nullopt, 10)),
              (std::vector<std::string>{"late-delta", "split", "both-text"}));
    EXPECT_EQ(ids(store.searchObservations("Quarterly REPORT", Date{15}, Date{40}, 10)),
              (std::vector<std::string>{"late-delta", "split"}));
    EXPECT_EQ(ids(store.searchObservations("Quarterly REPORT", std::nullopt, std::nullopt, 0)),
              (std::vector<std::string>{"late-delta"}));
    EXPECT_EQ(ids(store.searchObservations("?!", Date{0}, Date{35}, 2)), (std::vector<std::string>{"one-word", "split"}));
    EXPECT_EQ(ids(store.searchObservations("", std::nullopt, std::nullopt, 10)).size(), 4u);
}

TEST_F(ObservationReads, SearchRanksOnlyCapturesOfTheSameMoment) {
    store.storeObservations({
        at("weak", 10, "Docs", "One", "apple " + numberedLines(40, "pear")),
        at("strong", 10, "Docs", "Two", "apple apple apple"),
        at("older", 5, "Docs", "Three", "apple apple apple apple"),
        at("newest", 20, "Docs", "Four", "apple " + numberedLines(40, "plum")),
    });
    EXPECT_EQ(ids(store.searchObservations("apple", std::nullopt, std::nullopt, 2)),
              (std::vector<std::string>{"newest", "strong"}));
    EXPECT_EQ(ids(store.searchObservations("apple", std::nullopt, std::nullopt, 10)),
              (std::vector<std::string>{"newest", "strong", "weak", "older"}));
}

TEST_F(ObservationReads, SearchTextNeverActsAsQuerySyntax) {
    store.storeObservations({at("a", 1, "Docs", "Draft", "alpha NEAR beta\nsecond"), at("b", 2, "Docs", "Draft", "gamma")});
    for (const char* text : {"alpha OR gamma", "\"alpha", "alpha*", "NEAR(alpha beta)", "text:alpha", "-alpha", "^alpha",
                             "alpha AND NOT", "'); DROP TABLE observations; --"}) {
        EXPECT_NO_THROW(store.searchObservations(text, std::nullopt, std::nullopt, 10)) << text;
    }
    EXPECT_EQ(ids(store.searchObservations("alpha OR gamma", std::nullopt, std::nullopt, 10)), std::vector<std::string>{});
    EXPECT_EQ(ids(store.searchObservations("NEAR(alpha beta)", std::nullopt, std::nullopt, 10)),
              std::vector<std::string>{"a"});
    EXPECT_EQ(store.observationCount(Date{0}, Date{10}), 2);
}

TEST_F(ObservationReads, MatchingAnySearchesStoredColumns) {
    const std::string body = numberedLines(30, "ledger");
    store.storeObservations({
        at("base", 10, "Books", "Ledger", "Invoice 42\n" + body),
        at("delta", 20, "Books", "Ledger", "Invoice 42\n" + body + "\npaid"),
        at("title", 30, "Mail", "INVOICE from ACME", "nothing"),
        at("outside", 50, "Mail", "invoice", "x"),
    });
    EXPECT_EQ(ids(store.observationsMatchingAny({"  Invoice ", "invoice"}, Date{0}, Date{40})),
              (std::vector<std::string>{"title", "base"}));
    EXPECT_EQ(ids(store.observationsMatchingAny({"paid", "acme"}, Date{0}, Date{50})),
              (std::vector<std::string>{"title", "delta"}));
    EXPECT_TRUE(store.observationsMatchingAny({" ", ""}, Date{0}, Date{50}).empty());
}

// However many terms a caller passes, no statement outgrows SQLite's limits (one term per
// parameter, one condition per term), and a capture several terms match comes once.
TEST_F(ObservationReads, MatchingAnyTakesAnyNumberOfTerms) {
    store.storeObservations({at("one", 10, "Books", "Ledger", "term7 and term1499"), at("two", 20, "Mail", "Inbox", "x"),
                             at("three", 30, "Books", "Ledger", "term800")});
    std::vector<std::string> terms;
    for (int i = 0; i < 1500; ++i) terms.push_back("term" + std::to_string(i));
    EXPECT_EQ(ids(store.observationsMatchingAny(terms, Date{0}, Date{50})),
              (std::vector<std::string>{"three", "one"}));
}

TEST_F(ObservationReads, ReadsAreEmptyAfterAReset) {
    store.storeObservations({at("a", 10)});
    store.deleteAllMemory();
    EXPECT_EQ(store.observationCount(Date{0}, Date{100}), 0);
    EXPECT_TRUE(store.observationCaptureTimes(Date{0}, Date{100}).empty());
    EXPECT_TRUE(store.observationActivityBuckets(Date{0}, Date{100}, 10).empty());
    EXPECT_TRUE(store.latestObservationsByContext(10).empty());
    EXPECT_TRUE(store.lastObservations(Date{100}, {ObservationText::contextKey("Mail", "Inbox")}).empty());
    EXPECT_EQ(store.latestBundleIdentifier("Mail"), std::nullopt);
    EXPECT_TRUE(store.observationsWithIDs({"a"}).empty());
    EXPECT_TRUE(store.observationsMatchingAny({"hello"}, Date{0}, Date{100}).empty());
    EXPECT_TRUE(store.searchObservations("hello", std::nullopt, std::nullopt, 10).empty());
}

TEST(FullTextPattern, TokensFollowTheAsciiTokenizer) {
    EXPECT_EQ(FullTextPattern::tokens("Quarterly REPORT, v2.1!"), (std::vector<std::string>{"quarterly", "report", "v2", "1"}));
    EXPECT_EQ(FullTextPattern::tokens("Gr\xC3\xBC\xC3\x9F" "e_Welt"), (std::vector<std::string>{"gr\xC3\xBC\xC3\x9F" "e", "welt"}));
    EXPECT_TRUE(FullTextPattern::tokens(" .,;!? ").empty());
    EXPECT_EQ(FullTextPattern::allTokens("Quarterly REPORT"), "\"quarterly\" \"report\"");
    EXPECT_EQ(FullTextPattern::anyTokens("a b"), "\"a\" OR \"b\"");
    EXPECT_EQ(FullTextPattern::allTokens("()"), std::nullopt);
}

}  // namespace
}  // namespace tarvik
