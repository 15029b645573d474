#include "memory/observation_index.hpp"

#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "foundation/log.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/observation_rows.hpp"

namespace tarvik {

namespace {

constexpr std::string_view removeEntry =
    "INSERT INTO observations_fts(observations_fts, rowid, text, app_name, window_name) "
    "VALUES ('delete', ?, ?, ?, ?)";
constexpr std::string_view addEntry =
    "INSERT INTO observations_fts(rowid, text, app_name, window_name) VALUES (?, ?, ?, ?)";

struct IndexedColumns {
    std::string text, appName, windowName;
};

// Rebuilds the indexed values of rows whose delta chain is broken from the terms the index holds
// for them. Reads the whole index once, so it is kept for those rare rows.
std::map<int64_t, IndexedColumns> indexedTerms(SqliteConnection& connection, const std::unordered_set<int64_t>& rowids) {
    connection.execute(
        "CREATE VIRTUAL TABLE IF NOT EXISTS temp.observations_fts_instances "
        "USING fts5vocab(main, observations_fts, instance)");
    std::map<int64_t, IndexedColumns> found;
    {
        SqliteStatement instances =
            connection.prepare("SELECT doc, col, term FROM temp.observations_fts_instances");
        while (instances.step()) {
            const int64_t rowid = instances.int64(0);
            if (!rowids.contains(rowid)) continue;
            const std::string column = instances.text(1);
            IndexedColumns& columns = found[rowid];
            std::string& target = column == "text" ? columns.text
                                  : column == "app_name" ? columns.appName
                                                         : columns.windowName;
            if (!target.empty()) target += ' ';
            target += instances.text(2);
        }
    }
    connection.execute("DROP TABLE temp.observations_fts_instances");
    return found;
}

}  // namespace

void createObservationIndex(SqliteConnection& connection) {
    // Full-text rows are indexed by their stored text, so the triggers keep them in step; a delta
    // row's entry holds its rebuilt full text, which the store writes and removes itself.
    connection.execute(
        "CREATE VIRTUAL TABLE observations_fts USING fts5(text, app_name, window_name, content = '');"
        "CREATE TRIGGER observations_fts_insert AFTER INSERT ON observations BEGIN "
        "INSERT INTO observations_fts(rowid, text, app_name, window_name) "
        "VALUES (new.id, new.text, new.app_name, new.window_name); END;"
        "CREATE TRIGGER observations_fts_delete AFTER DELETE ON observations WHEN old.delta_base IS NULL BEGIN "
        "INSERT INTO observations_fts(observations_fts, rowid, text, app_name, window_name) "
        "VALUES ('delete', old.id, old.text, old.app_name, old.window_name); END;"
        "CREATE TRIGGER observations_fts_update AFTER UPDATE OF text, app_name, window_name ON observations "
        "WHEN old.delta_base IS NULL BEGIN "
        "INSERT INTO observations_fts(observations_fts, rowid, text, app_name, window_name) "
        "VALUES ('delete', old.id, old.text, old.app_name, old.window_name); "
        "INSERT INTO observations_fts(rowid, text, app_name, window_name) "
        "VALUES (new.id, new.text, new.app_name, new.window_name); END;");
}

bool observationIndexKeepsText(SqliteConnection& connection) {
    SqliteStatement statement = connection.prepare(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'observations_fts_content'");
    return statement.step();
}

void indexDeltaCapture(SqliteConnection& connection, int64_t rowid, const std::string& changedText,
                       const std::string& fullText, const std::string& appName, const std::string& windowName) {
    SqliteStatement remove = connection.prepare(removeEntry);
    remove.bindAll(rowid, changedText, appName, windowName);
    remove.run();
    SqliteStatement add = connection.prepare(addEntry);
    add.bindAll(rowid, fullText, appName, windowName);
    add.run();
}

namespace detail {

std::string deltaRowsQuery(std::string_view condition) {
    // By id, so each base is rebuilt (and cached) before the deltas written against it. The
    // caller's condition picks the index ("+" keeps SQLite off the delta-base index, which would
    // visit every delta row of the file).
    return "SELECT id, " + std::string(captureTextColumns) +
           ", app_name, window_name FROM observations WHERE +delta_base IS NOT NULL AND (" + std::string(condition) +
           ") ORDER BY id";
}

void unindexDeltaRows(SqliteConnection& connection, SqliteStatement& rows) {
    SqliteStatement remove = connection.prepare(removeEntry);
    RebuiltTextCache cache;
    std::unordered_set<int64_t> broken;
    while (rows.step()) {
        const int64_t rowid = rows.int64(0);
        std::string text;
        try {
            text = rebuildObservationText(connection, readCaptureText(rows, 1), &cache);
        } catch (const MemoryStoreError& error) {
            if (error.kind() != MemoryStoreError::Case::observationChainBroken) throw;
            broken.insert(rowid);
            continue;
        }
        remove.bindAll(rowid, text, rows.text(7), rows.text(8));
        remove.run();
        remove.reset();
    }
    if (broken.empty()) return;
    log(storageSubsystem, "memory-store", LogLevel::error,
        "Removed {} stored captures that cannot be rebuilt from the index by their indexed terms",
        {std::to_string(broken.size())});
    std::map<int64_t, IndexedColumns> terms = indexedTerms(connection, broken);
    for (const int64_t rowid : broken) {
        const IndexedColumns& columns = terms[rowid];
        remove.bindAll(rowid, columns.text, columns.appName, columns.windowName);
        remove.run();
        remove.reset();
    }
}

}  // namespace detail

}  // namespace tarvik
