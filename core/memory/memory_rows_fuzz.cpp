// A damaged but openable memory.sqlite from fuzz input: rows of any table of the real schema
// holding whatever a damaged file, another program or an older build may have left there, then
// the memory opened on it and every read of its rows run. Each read answers, skips the row or
// throws; none crashes or hangs.
//
// The input is lines: a line without "=" names the table the next row goes into, and a line
// "<column>=<value>" sets one of its columns; the value "null" is NULL, "x:<hex>" bytes, a
// number a number, anything else text (where "\\n" is a line break). Unknown tables and columns are passed over, and so are
// rows the schema refuses.
#include <sqlite3.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "capture/observation_text.hpp"
#include "memory/memory_store.hpp"
#include "support/fuzz_scratch_folder.hpp"

namespace {

using namespace tarvik;

struct Scratch {
    std::filesystem::path folder;
    std::filesystem::path pristine;
    std::filesystem::path database;
    // Each table's columns, from the migrated schema.
    std::map<std::string, std::set<std::string>, std::less<>> columns;
};

const Scratch& scratch() {
    static const Scratch made = [] {
        Scratch result;
        result.folder = testing::fuzzScratchFolder("memory");
        result.pristine = result.folder / "pristine.sqlite";
        result.database = result.folder / "memory.sqlite";
        { MemoryStore migrated(result.pristine); }
        SqliteConnection connection(result.pristine);
        SqliteStatement tables = connection.prepare(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' "
            "AND name NOT LIKE '%fts%' AND name NOT LIKE 'sqlite_%'");
        while (tables.step()) {
            const std::string table = tables.text(0);
            SqliteStatement info = connection.prepare("SELECT name FROM pragma_table_info(?)");
            info.bind(1, table);
            while (info.step()) result.columns[table].insert(info.text(0));
        }
        return result;
    }();
    return made;
}

struct Row {
    std::string table;
    std::vector<std::pair<std::string, std::string>> values;
};

std::vector<Row> rowsOf(std::string_view input) {
    std::vector<Row> rows;
    while (!input.empty()) {
        const size_t feed = input.find('\n');
        const std::string_view line = input.substr(0, feed);
        input.remove_prefix(feed == std::string_view::npos ? input.size() : feed + 1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            rows.push_back({std::string(line), {}});
        } else if (!rows.empty()) {
            rows.back().values.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return rows;
}

// Bound through SQLite itself: the memory's own statements bind no blobs.
void bindValue(sqlite3_stmt* statement, int index, std::string_view value) {
    const char* end = value.data() + value.size();
    int64_t whole = 0;
    double real = 0;
    if (value == "null") {
        sqlite3_bind_null(statement, index);
    } else if (const auto read = std::from_chars(value.data(), end, whole); !value.empty() && read.ec == std::errc() && read.ptr == end) {
        sqlite3_bind_int64(statement, index, whole);
    } else if (const auto readReal = std::from_chars(value.data(), end, real);
               !value.empty() && readReal.ec == std::errc() && readReal.ptr == end) {
        sqlite3_bind_double(statement, index, real);
    } else if (value.starts_with("x:")) {
        std::string bytes;
        for (size_t at = 2; at + 1 < value.size(); at += 2) {
            unsigned byte = 0;
            std::from_chars(value.data() + at, value.data() + at + 2, byte, 16);
            bytes += static_cast<char>(byte);
        }
        sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    } else {
        std::string text;
        for (size_t at = 0; at < value.size(); ++at) {
            if (value.substr(at, 2) == "\\n") {
                text += '\n';
                ++at;
            } else {
                text += value[at];
            }
        }
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
}

void writeRows(const std::vector<Row>& rows) {
    const Scratch& files = scratch();
    std::error_code ignored;
    for (const std::filesystem::path& file : MemoryStore::databaseFiles(files.database)) std::filesystem::remove(file, ignored);
    std::filesystem::copy_file(files.pristine, files.database);
    SqliteConnection connection(files.database);
    connection.execute("PRAGMA ignore_check_constraints = ON; BEGIN;");
    for (const Row& row : rows) {
        const auto table = files.columns.find(row.table);
        if (table == files.columns.end()) continue;
        std::string names;
        std::string places;
        std::vector<std::string_view> values;
        for (const auto& [column, value] : row.values) {
            if (!table->second.contains(column)) continue;
            names += (names.empty() ? "\"" : ", \"") + column + "\"";
            places += places.empty() ? "?" : ", ?";
            values.push_back(value);
        }
        if (values.empty()) continue;
        const std::string sql = "INSERT OR REPLACE INTO \"" + row.table + "\" (" + names + ") VALUES (" + places + ")";
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &insert, nullptr) == SQLITE_OK) {
            for (size_t index = 0; index < values.size(); ++index) bindValue(insert, static_cast<int>(index + 1), values[index]);
            sqlite3_step(insert);
        }
        sqlite3_finalize(insert);
    }
    connection.execute("COMMIT;");
}

template <class Read>
void answered(Read&& read) {
    try {
        read();
    } catch (const std::exception&) {
    }
}

std::vector<std::string> idsOf(const auto& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeRows(rowsOf(std::string_view(reinterpret_cast<const char*>(data), size)));
    std::unique_ptr<MemoryStore> opened;
    try {
        opened = std::make_unique<MemoryStore>(scratch().database,
                                               MemoryStore::StartupLoads{.recentMessageLimit = 500});
    } catch (const std::exception&) {
        return 0;
    }
    MemoryStore& store = *opened;
    const Date from{0};
    const Date through{4'000'000'000};
    const Date now{1'800'000'000};
    std::vector<Observation> observations;
    answered([&] { observations = store.observations(from, through); });
    answered([&] { (void)store.observationCount(from, through); });
    answered([&] { (void)store.observationCaptureTimes(from, through); });
    answered([&] { (void)store.observationActivityBuckets(from, through, 300); });
    answered([&] { (void)store.latestObservationsByContext(50); });
    answered([&] {
        std::set<std::string> keys;
        for (const Observation& observation : observations)
            keys.insert(ObservationText::contextKey(observation.appName, observation.windowName));
        (void)store.lastObservations(through, keys);
    });
    answered([&] { (void)store.observationsWithIDs(idsOf(observations)); });
    answered([&] { (void)store.latestBundleIdentifier("Firefox"); });
    answered([&] { (void)store.searchObservations("report budget", from, through, 50); });
    answered([&] { (void)store.observationsMatchingAny({"report", "budget"}, from, through); });
    answered([&] { (void)store.immediateChanges(observations); });
    answered([&] { (void)store.recurrences(observations); });
    answered([&] { (void)store.activityEventsWithIDs(idsOf(store.activityEvents(from, through, 200))); });
    answered([&] { (void)store.evidenceDeliveryBacklog("generation-1", now); });
    answered([&] {
        const EvidenceDeliveryBatch batch = store.pendingEvidenceDelivery("generation-1", true, now, 50, 50);
        (void)store.validateEvidenceDelivery(batch, "generation-1");
    });
    answered([&] { (void)store.reconciliationAttempts(50); });
    answered([&] { (void)store.evidenceDeliveryAudit(); });
    for (const AccountTier tier : {AccountTier::window, AccountTier::fourHour, AccountTier::day, AccountTier::week}) {
        answered([&] { (void)store.accountsWithIDs(idsOf(store.accounts(tier, from, through))); });
        answered([&] { (void)store.accountCount(tier, from, through); });
        answered([&] { (void)store.accountWindowStarts(tier, from, through); });
        answered([&] { (void)store.latestAccounts(tier, 20); });
    }
    answered([&] { (void)store.workstreamAccounts(from, through); });
    answered([&] {
        for (const ActivitySegment& segment : store.activitySegments(from, through, 100))
            (void)store.observationIDsInSegment(segment.id);
    });
    answered([&] { (void)store.activityEpisodes(from, through, 100); });
    answered([&] { (void)store.activityTransitions(from, through, 100); });
    answered([&] {
        for (const Entity& entity : store.openEntities(100)) (void)store.entityHistory(entity.token);
    });
    answered([&] { (void)store.judgedEntityTokens(); });
    answered([&] {
        if (!store.initialRecentMessages().empty()) (void)store.messages(store.initialRecentMessages().back().id, 100);
    });
    answered([&] { (void)store.searchMessages("report", from, through, 50); });
    answered([&] { (void)store.searchMemories("report", 50); });
    answered([&] { (void)store.recallSnippets("what did I write about the report yesterday", now, 20); });
    answered([&] { (void)store.accountIDsCleared(HistoryClearRange::lastDay, now); });
    return 0;
}
