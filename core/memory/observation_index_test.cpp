#include "memory/observation_index.hpp"

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "memory/memory_schema.hpp"
#include "memory/memory_store.hpp"
#include "memory/observation_rows.hpp"
#include "support/memory_fixtures.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::countRows;
using testing::sampleObservation;
using testing::TempDataFolder;

// What a full-text table holds: every (row, column, term, position) and its row count and
// token totals (which bm25 ranks by).
struct IndexContents {
    std::vector<std::tuple<int64_t, std::string, std::string, int64_t>> entries;
    int64_t rows = 0;
    std::string totals;
    bool operator==(const IndexContents&) const = default;
};

IndexContents indexContents(SqliteConnection& connection, const std::string& schema, const std::string& table) {
    connection.execute("CREATE VIRTUAL TABLE temp.contents_vocabulary USING fts5vocab(" + schema + ", " + table +
                       ", instance)");
    IndexContents contents;
    {
        SqliteStatement entries = connection.prepare(
            "SELECT doc, col, term, offset FROM temp.contents_vocabulary ORDER BY doc, col, offset, term");
        while (entries.step()) {
            contents.entries.emplace_back(entries.int64(0), entries.text(1), entries.text(2), entries.int64(3));
        }
        SqliteStatement rows = connection.prepare("SELECT COUNT(*) FROM " + schema + "." + table);
        rows.step();
        contents.rows = rows.int64(0);
        SqliteStatement totals = connection.prepare("SELECT hex(block) FROM " + schema + "." + table + "_data WHERE id = 1");
        if (totals.step()) contents.totals = totals.text(0);
    }
    connection.execute("DROP TABLE temp.contents_vocabulary");
    return contents;
}

// The index a fresh build gives the captures stored now: each by its full text.
IndexContents freshIndex(SqliteConnection& connection) {
    connection.execute(
        "CREATE VIRTUAL TABLE temp.fresh_fts USING fts5(text, app_name, window_name, content = '')");
    {
        SqliteStatement rows = connection.prepare(
            "SELECT id, source_id, text, delta_base, delta_prefix, delta_suffix, delta_changed_lines, app_name, "
            "window_name FROM observations ORDER BY id");
        SqliteStatement insert =
            connection.prepare("INSERT INTO temp.fresh_fts(rowid, text, app_name, window_name) VALUES (?, ?, ?, ?)");
        while (rows.step()) {
            const StoredCaptureText stored{rows.text(1), rows.text(2), rows.optionalText(3), rows.optionalInt64(4),
                                           rows.optionalInt64(5), rows.optionalInt64(6)};
            insert.bindAll(rows.int64(0), rebuildObservationText(connection, stored), rows.text(7), rows.text(8));
            insert.run();
            insert.reset();
        }
    }
    IndexContents contents = indexContents(connection, "temp", "fresh_fts");
    connection.execute("DROP TABLE temp.fresh_fts");
    return contents;
}

class ObservationIndex : public ::testing::Test {
protected:
    static constexpr double start = 100'000;

    // Poll `index` of a window: 30 lines, one of which changes each poll and holds a word of its own.
    static Observation poll(const std::string& window, int index) {
        std::string text;
        for (int line = 0; line < 30; ++line) {
            if (!text.empty()) text += '\n';
            text += line == index % 30 ? "edited " + window + "x" + std::to_string(index)
                                       : "steady " + window + " line " + std::to_string(line);
        }
        return sampleObservation(window + "-" + std::to_string(index), start + index * 60.0, "Editor", window, text);
    }

    // Three windows, twelve polls each, stored as chains of deltas.
    void fill() {
        for (int index = 0; index < 12; ++index) {
            store.storeObservations({poll("alpha", index), poll("beta", index), poll("gamma", index)});
        }
    }

    IndexContents stored() {
        return store.withConnection(
            [](SqliteConnection* connection) { return indexContents(*connection, "main", "observations_fts"); });
    }
    IndexContents expected() {
        return store.withConnection([](SqliteConnection* connection) { return freshIndex(*connection); });
    }

    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST_F(ObservationIndex, HoldsEachCaptureByItsFullTextAndNoCopyOfIt) {
    fill();
    EXPECT_GT(countRows(store, "SELECT COUNT(*) FROM observations WHERE delta_base IS NOT NULL"), 30);
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'observations_fts_content'"), 0);
    EXPECT_EQ(stored(), expected());
    // A word of the unchanged lines finds every capture of its window.
    EXPECT_EQ(store.searchObservations("steady beta", std::nullopt, std::nullopt, 500).size(), 12u);
}

// Each way captures go takes their entries out of the index, delta rows included, and leaves
// exactly the index a fresh build of the remaining captures gives.
TEST_F(ObservationIndex, RemovalClearingAndPruningLeaveNoTrace) {
    const struct {
        const char* name;
        std::function<void(MemoryStore&)> remove;
        std::vector<std::string> gone;
    } cases[] = {
        {"one base of a chain", [](MemoryStore& s) { s.deleteObservation("beta-0"); }, {"beta-0"}},
        {"one delta in a chain", [](MemoryStore& s) { s.deleteObservation("alpha-5"); }, {"alpha-5"}},
        {"the newest capture", [](MemoryStore& s) { s.deleteObservation("gamma-11"); }, {"gamma-11"}},
        {"the last ten minutes",
         [](MemoryStore& s) { s.clearHistory(HistoryClearRange::lastTenMinutes, Date{start + 11 * 60.0}); },
         {"alpha-2", "beta-3", "gamma-11"}},
        {"pruning", [](MemoryStore& s) { s.pruneHistory(Date{start + 7 * 60.0}, Date{start + 7 * 60.0}); },
         {"alpha-0", "beta-4", "gamma-6"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TempDataFolder caseFolder;
        MemoryStore caseStore(caseFolder / "memory.sqlite");
        for (int index = 0; index < 12; ++index) {
            caseStore.storeObservations({poll("alpha", index), poll("beta", index), poll("gamma", index)});
        }
        test.remove(caseStore);
        caseStore.withConnection([](SqliteConnection* connection) {
            EXPECT_EQ(indexContents(*connection, "main", "observations_fts"), freshIndex(*connection));
        });
        for (const std::string& id : test.gone) {
            const std::string word = id.substr(0, id.find('-')) + "x" + id.substr(id.find('-') + 1);
            EXPECT_TRUE(caseStore.searchObservations(word, std::nullopt, std::nullopt, 10).empty()) << word;
        }
    }
}

// A delta whose base went without it being rewritten cannot be rebuilt; it is taken out of the
// index by the terms the index holds for it.
TEST_F(ObservationIndex, ACaptureThatCannotBeRebuiltIsRemovedByItsIndexedTerms) {
    store.storeObservations({poll("alpha", 0), poll("alpha", 1), poll("beta", 0)});
    store.withConnection(
        [](SqliteConnection* connection) { connection->execute("DELETE FROM observations WHERE source_id = 'alpha-0'"); });
    store.deleteObservation("alpha-1");
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM observations_fts"), 1);
    EXPECT_EQ(stored(), expected());
    EXPECT_TRUE(store.searchObservations("alpha", std::nullopt, std::nullopt, 10).empty());
}

int64_t usedBytes(MemoryStore& store) {
    return store.withConnection([](SqliteConnection* connection) {
        SqliteStatement pages = connection->prepare(
            "SELECT (SELECT page_count FROM pragma_page_count) - (SELECT freelist_count FROM pragma_freelist_count), "
            "(SELECT page_size FROM pragma_page_size)");
        pages.step();
        return pages.int64(0) * pages.int64(1);
    });
}

// A window polled while a few of its lines change costs well under its text: the capture is
// stored as a delta, and the index keeps no copy of the full text it indexes (a copy alone
// would cost more than the text).
TEST_F(ObservationIndex, ASmallChangeCaptureCostsLessThanItsText) {
    std::minstd_rand random(7);
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 3000; ++i) {
        std::string word;
        for (int c = 0, n = 3 + static_cast<int>(random() % 8); c < n; ++c) word += static_cast<char>('a' + random() % 26);
        vocabulary.push_back(word);
    }
    const auto line = [&] {
        std::string text;
        while (text.size() < 60) {
            // Skewed towards the first words, as prose is.
            const size_t a = random() % vocabulary.size();
            const size_t b = random() % vocabulary.size();
            text += (text.empty() ? "" : " ") + vocabulary[std::min(a, b)];
        }
        return text;
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 83; ++i) lines.push_back(line());
    const int64_t empty = usedBytes(store);
    constexpr int captures = 300;
    size_t textBytes = 0;
    for (int index = 0; index < captures; ++index) {
        const size_t first = random() % (lines.size() - 2);
        for (size_t changed = first; changed < first + 3; ++changed) lines[changed] = line();
        std::string text;
        for (const std::string& each : lines) text += (text.empty() ? "" : "\n") + each;
        textBytes += text.size();
        store.storeObservations(
            {sampleObservation("c" + std::to_string(index), start + index * 15.0, "Browser", "Quarterly plan", text)});
    }
    const double perCapture = static_cast<double>(usedBytes(store) - empty) / captures;
    const double textPerCapture = static_cast<double>(textBytes) / captures;
    RecordProperty("bytes_per_capture", std::to_string(perCapture));
    EXPECT_LT(perCapture, 0.75 * textPerCapture) << perCapture << " bytes for " << textPerCapture << " of text";
}

// Files written before the index became contentless: the index keeps a copy of each text. The
// migration makes it contentless with exactly the entries it had.
TEST(ObservationIndexMigration, AnIndexWithItsOwnCopyBecomesContentlessWithTheSameEntries) {
    TempDataFolder folder;
    const auto path = folder / "memory.sqlite";
    IndexContents before;
    {
        SqliteConnection connection(path);
        MemoryStore::migrator().migrate(connection, "addReconciliationAttemptDrops");
        connection.execute(
            "DROP TRIGGER observations_fts_insert; DROP TRIGGER observations_fts_delete;"
            "DROP TRIGGER observations_fts_update; DROP TABLE observations_fts;"
            "CREATE VIRTUAL TABLE observations_fts USING fts5(text, app_name, window_name);"
            "CREATE TRIGGER observations_fts_insert AFTER INSERT ON observations BEGIN "
            "INSERT INTO observations_fts(rowid, text, app_name, window_name) "
            "VALUES (new.id, new.text, new.app_name, new.window_name); END;"
            "CREATE TRIGGER observations_fts_delete AFTER DELETE ON observations BEGIN "
            "DELETE FROM observations_fts WHERE rowid = old.id; END;"
            "CREATE TRIGGER observations_fts_update AFTER UPDATE OF text, app_name, window_name ON observations "
            "BEGIN UPDATE observations_fts SET text = new.text, app_name = new.app_name, "
            "window_name = new.window_name WHERE rowid = old.id; END;"
            "INSERT INTO observations (source_id, captured_at, app_name, window_name, text, text_hash, source) "
            "VALUES ('full', 100, 'Editor', 'Notes', 'quarterly plan\nbudget draft\nfooter', 0, 'accessibility');"
            "INSERT INTO observations (source_id, captured_at, app_name, window_name, text, text_hash, source, "
            "delta_base, delta_prefix, delta_suffix, delta_changed_lines, chain_depth) "
            "VALUES ('delta', 200, 'Editor', 'Notes', 'budget final', 0, 'accessibility', 'full', 1, 1, 1, 1);"
            "UPDATE observations_fts SET text = 'quarterly plan\nbudget final\nfooter' "
            "WHERE rowid = (SELECT id FROM observations WHERE source_id = 'delta');"
            "INSERT INTO observations (source_id, captured_at, app_name, window_name, text, text_hash, source, "
            "delta_base, delta_prefix, delta_suffix, delta_changed_lines, chain_depth) "
            "VALUES ('orphan', 300, 'Editor', 'Gone', 'orphaned words', 0, 'accessibility', 'missing', 1, 0, 1, 1);");
        EXPECT_EQ(MemoryStore::migrator().appliedIdentifiers(connection).size(), 32u);
        before = indexContents(connection, "main", "observations_fts");
    }
    MemoryStore store(path);
    store.withConnection([&](SqliteConnection* connection) {
        EXPECT_EQ(MemoryStore::migrator().appliedIdentifiers(*connection).size(),
                  MemoryStore::migrationIdentifiers().size());
        EXPECT_FALSE(observationIndexKeepsText(*connection));
        EXPECT_EQ(indexContents(*connection, "main", "observations_fts"), before);
    });
    const std::vector<Observation> found = store.searchObservations("quarterly", std::nullopt, std::nullopt, 10);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "delta");

    // The moved entries come out again as captures go.
    store.deleteObservation("full");
    store.deleteObservation("orphan");
    EXPECT_EQ(store.searchObservations("orphaned", std::nullopt, std::nullopt, 10).size(), 0u);
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM observations_fts"), 1);
    store.withConnection([](SqliteConnection* connection) {
        EXPECT_EQ(indexContents(*connection, "main", "observations_fts"), freshIndex(*connection));
    });
}

}  // namespace
}  // namespace tarvik
