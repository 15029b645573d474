// The capture searches walk the index newest first and stop early; these tests hold them to the
// plain ranking query over every match, on stores whose capture times do not follow insertion.

#include <random>

#include <gtest/gtest.h>

#include "memory/full_text_pattern.hpp"
#include "memory/memory_store.hpp"
#include "memory/observation_rows.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::sampleObservation;
using testing::TempDataFolder;

const std::vector<std::string> words = {"amber", "birch", "cedar", "delta", "ember", "fjord",
                                        "grove", "heath", "inlet", "juniper", "kestrel", "larch"};

std::vector<std::string> ids(const std::vector<Observation>& observations) {
    std::vector<std::string> result;
    for (const Observation& observation : observations) result.push_back(observation.id);
    return result;
}

std::vector<std::string> ids(SqliteStatement& statement) {
    std::vector<std::string> result;
    while (statement.step()) result.push_back(statement.text(0));
    return result;
}

// The searches ranked over every match, as a plain query states them.
std::vector<std::string> rankedSearch(SqliteConnection& connection, const std::string& pattern, double lower,
                                      double upper, int64_t limit) {
    SqliteStatement statement = connection.prepare(
        "SELECT source_id FROM (SELECT observations.*, bm25(observations_fts) AS relevance FROM observations "
        "JOIN observations_fts ON observations_fts.rowid = observations.id "
        "WHERE observations_fts MATCH ? AND observations.captured_at >= ? AND observations.captured_at <= ?) "
        "ORDER BY captured_at DESC, relevance ASC, id DESC LIMIT ?");
    statement.bindAll(pattern, lower, upper, limit);
    return ids(statement);
}

std::vector<std::string> rankedCandidates(SqliteConnection& connection, const std::string& pattern, double lower,
                                          double before, const std::string& excluded, int64_t limit) {
    SqliteStatement statement = connection.prepare(
        "SELECT observations.source_id FROM observations JOIN observations_fts ON observations_fts.rowid = "
        "observations.id WHERE observations_fts MATCH ? AND observations.captured_at >= ? AND "
        "observations.captured_at < ? AND observations.source_id != ? "
        "ORDER BY bm25(observations_fts) ASC, observations.captured_at DESC, observations.id DESC LIMIT ?");
    statement.bindAll(pattern, lower, before, excluded, limit);
    return ids(statement);
}

// A store of `count` captures of five windows whose times mostly rise with insertion, but often
// repeat the time before, sometimes lie far back or ahead, and a tenth of which are removed.
struct RandomStore {
    RandomStore(unsigned seed, int count) : random(seed) {
        std::vector<std::vector<std::string>> windows(5);
        for (auto& lines : windows) {
            for (int line = 0; line < 8; ++line) lines.push_back(sentence());
        }
        double time = 10'000;
        std::vector<Observation> batch;
        for (int i = 0; i < count; ++i) {
            const int kind = pick(10);
            if (kind < 6) {
                time += 1 + pick(30);
            } else if (kind == 7) {
                time -= pick(2000);  // a late arrival
            } else if (kind == 8) {
                time += pick(4000);  // a capture from ahead
            }  // otherwise the same time as the one before
            times.push_back(time);
            const auto window = static_cast<size_t>(pick(5));
            windows[window][static_cast<size_t>(pick(8))] = sentence();
            std::string text;
            for (const std::string& line : windows[window]) text += line + "\n";
            batch.push_back(sampleObservation("c" + std::to_string(i), time, "App",
                                              "Window " + std::to_string(window), text));
            if (pick(4) == 0) {
                store.storeObservations(batch);
                batch.clear();
            }
        }
        store.storeObservations(batch);
        for (int i = 0; i < count / 10; ++i) store.deleteObservation("c" + std::to_string(pick(count)));
        // Rows inserted after removals reuse row ids freed at the top.
        store.storeObservations({sampleObservation("late", time - 50, "App", "Window 9", sentence())});
    }

    int pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    std::string sentence() {
        std::string text;
        for (int w = 0, n = 2 + pick(4); w < n; ++w) text += words[static_cast<size_t>(pick(static_cast<int>(words.size())))] + " ";
        return text;
    }
    double someTime() { return times[static_cast<size_t>(pick(static_cast<int>(times.size())))] + (pick(3) - 1) * 0.5; }
    std::string someWords() {
        std::string text = words[static_cast<size_t>(pick(static_cast<int>(words.size())))];
        if (pick(2) == 0) text += " " + words[static_cast<size_t>(pick(static_cast<int>(words.size())))];
        return text;
    }

    std::mt19937 random;
    std::vector<double> times;
    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST(CaptureSearch, MatchesTheRankingOfEveryMatch) {
    const int64_t limits[] = {1, 2, 3, 7, 20, 500};
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        RandomStore random(seed, 400);
        random.store.withConnection([&](SqliteConnection* connection) {
            for (int query = 0; query < 150; ++query) {
                const std::string text = random.someWords();
                const std::optional<std::string> pattern =
                    random.pick(2) == 0 ? FullTextPattern::allTokens(text) : FullTextPattern::anyTokens(text);
                ASSERT_TRUE(pattern);
                const int64_t limit = limits[random.pick(6)];
                double lower = -std::numeric_limits<double>::max();
                double upper = std::numeric_limits<double>::max();
                if (random.pick(3) == 0) lower = random.someTime();
                if (random.pick(3) == 0) upper = random.someTime();
                SCOPED_TRACE(::testing::Message() << "seed " << seed << " pattern " << *pattern << " limit " << limit
                                                  << " from " << lower << " through " << upper);
                EXPECT_EQ(ids(searchObservationRows(*connection, *pattern, lower, upper, limit)),
                          rankedSearch(*connection, *pattern, lower, upper, limit));

                const double before = random.someTime();
                const double earliest = before - 1000 * random.pick(4);
                const std::string excluded = "c" + std::to_string(random.pick(400));
                EXPECT_EQ(ids(overlapCandidateRows(*connection, *pattern, earliest, before, excluded, limit)),
                          rankedCandidates(*connection, *pattern, earliest, before, excluded, limit));
            }
        });
    }
}

TEST(CaptureSearch, StoreSearchReturnsTheNewestMatchesFirst) {
    TempDataFolder folder;
    MemoryStore store(folder / "memory.sqlite");
    // Stored out of time order: the oldest row holds the newest capture.
    store.storeObservations({sampleObservation("newest", 500, "App", "One", "lantern harbour"),
                             sampleObservation("older", 100, "App", "Two", "lantern"),
                             sampleObservation("tie-better", 300, "App", "Three", "lantern lantern lantern"),
                             sampleObservation("tie-worse", 300, "App", "Four", "lantern and many other words here"),
                             sampleObservation("other", 400, "App", "Five", "harbour")});
    EXPECT_EQ(ids(store.searchObservations("lantern", std::nullopt, std::nullopt, 2)),
              (std::vector<std::string>{"newest", "tie-better"}));
    EXPECT_EQ(ids(store.searchObservations("lantern", std::nullopt, std::nullopt, 3)),
              (std::vector<std::string>{"newest", "tie-better", "tie-worse"}));
    EXPECT_EQ(ids(store.searchObservations("lantern", Date{100}, Date{300}, 10)),
              (std::vector<std::string>{"tie-better", "tie-worse", "older"}));
    EXPECT_TRUE(store.searchObservations("lantern", Date{600}, std::nullopt, 10).empty());
}

TEST(CaptureSearch, FindsAnOlderRowCapturedLaterAmongSparseMatches) {
    TempDataFolder folder;
    MemoryStore store(folder / "memory.sqlite");
    // The first row holds the newest capture; the later rows match rarely, so the rest of the
    // walk ends long before the captures since the worst time held do.
    std::vector<Observation> captures{sampleObservation("ahead", 5000, "App", "One", "lantern")};
    for (int i = 1; i <= 300; ++i) {
        const std::string text = i % 100 == 0 ? "lantern " + std::to_string(i) : "harbour " + std::to_string(i);
        captures.push_back(sampleObservation("c" + std::to_string(i), i, "App", "Two", text));
    }
    store.storeObservations(captures);
    EXPECT_EQ(ids(store.searchObservations("lantern", std::nullopt, std::nullopt, 2)),
              (std::vector<std::string>{"ahead", "c300"}));
    EXPECT_EQ(ids(store.searchObservations("lantern", std::nullopt, std::nullopt, 3)),
              (std::vector<std::string>{"ahead", "c300", "c200"}));
}

TEST(CaptureSearch, ReturnsEachMatchAsStored) {
    TempDataFolder folder;
    MemoryStore store(folder / "memory.sqlite");
    // Three windows in runs of four, one line changed per capture, so most are stored as
    // deltas whose chains pass through other matches; the identity changes every second one.
    std::vector<std::vector<std::string>> windows(3);
    for (size_t w = 0; w < windows.size(); ++w) {
        for (int line = 0; line < 10; ++line) {
            windows[w].push_back("lantern window " + std::to_string(w) + " line " + std::to_string(line));
        }
    }
    std::vector<Observation> stored;
    for (int i = 0; i < 60; ++i) {
        const auto window = static_cast<size_t>((i / 4) % 3);
        windows[window][static_cast<size_t>(i % 10)] = "lantern changed in capture " + std::to_string(i);
        std::string text;
        for (const std::string& line : windows[window]) text += line + "\n";
        Observation capture = sampleObservation("c" + std::to_string(i), 1000 + i * 10, "App",
                                                "Window " + std::to_string(window), text);
        capture.sourceMetadata.sourceIdentity = {100 + i / 2, Date{50}, "w" + std::to_string(window)};
        if (i % 5 == 0) {
            capture.sourceMetadata.links = {{.url = "https://example.org/" + std::to_string(i), .label = "page"}};
        }
        stored.push_back(std::move(capture));
        store.storeObservations({stored.back()});
    }
    const int64_t deltas = store.withConnection([](SqliteConnection* connection) {
        SqliteStatement count = connection->prepare("SELECT count(*) FROM observations WHERE delta_base IS NOT NULL");
        count.step();
        return count.int64(0);
    });
    ASSERT_GT(deltas, 40);

    const std::vector<Observation> newestFirst(stored.rbegin(), stored.rbegin() + 45);
    const std::vector<Observation> found = store.searchObservations("lantern", std::nullopt, std::nullopt, 45);
    ASSERT_EQ(ids(found), ids(newestFirst));
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].text, newestFirst[i].text) << found[i].id;
        EXPECT_TRUE(found[i] == newestFirst[i]) << found[i].id;
    }
}

}  // namespace
}  // namespace tarvik
