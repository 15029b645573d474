// The memory store's reads of captures: ranges, buckets, contexts, ids and the two searches.

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <span>
#include <utility>

#include <unicode/uchar.h>

#include "capture/observation_text.hpp"
#include "foundation/text.hpp"
#include "memory/full_text_pattern.hpp"
#include "memory/id_lists.hpp"
#include "memory/memory_store.hpp"
#include "memory/observation_rows.hpp"
#include "worklog/account_window_title.hpp"

namespace tarvik {

namespace {

constexpr double lowestTime = -std::numeric_limits<double>::max();
constexpr double highestTime = std::numeric_limits<double>::max();

std::string selectObservations(std::string_view rest) {
    return "SELECT " + std::string(observationColumns) + " FROM observations " + std::string(rest);
}

bool isTrimmedForAppName(char32_t scalar) {
    const auto type = u_charType(static_cast<UChar32>(scalar));
    return text::isWhiteSpace(scalar) || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Without leading and trailing white space, line breaks, control and format characters.
std::string trimmedAppName(std::string_view name) {
    const std::u32string scalars = text::scalars(name);
    size_t first = 0;
    size_t last = scalars.size();
    while (first < last && isTrimmedForAppName(scalars[first])) ++first;
    while (last > first && isTrimmedForAppName(scalars[last - 1])) --last;
    return text::fromScalars(std::u32string_view(scalars).substr(first, last - first));
}

void sortByTimeThenID(std::vector<Observation>& observations) {
    std::stable_sort(observations.begin(), observations.end(), [](const Observation& a, const Observation& b) {
        if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
        return a.id < b.id;
    });
}

int64_t clampLimit(int64_t limit) { return std::clamp<int64_t>(limit, 1, 500); }

}  // namespace

int64_t MemoryStore::observationCount(Date from, Date before) {
    if (!(from < before)) return 0;
    return withConnection([&](SqliteConnection* connection) -> int64_t {
        if (!connection) return 0;
        SqliteStatement statement =
            connection->prepare("SELECT COUNT(*) FROM observations WHERE captured_at >= ? AND captured_at < ?");
        statement.bindAll(from.secondsSince1970, before.secondsSince1970);
        if (!statement.step()) return 0;
        return statement.optionalInt64(0).value_or(0);
    });
}

std::vector<Observation> MemoryStore::observations(Date from, Date before) {
    if (!(from < before)) return {};
    return withConnection([&](SqliteConnection* connection) -> std::vector<Observation> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        SqliteStatement statement = connection->prepare(
            selectObservations("WHERE captured_at >= ? AND captured_at < ? ORDER BY captured_at ASC, source_id ASC"));
        statement.bindAll(from.secondsSince1970, before.secondsSince1970);
        std::vector<Observation> result = decodeObservationRows(*connection, statement);
        read.commit();
        return result;
    });
}

std::vector<Date> MemoryStore::observationCaptureTimes(Date from, Date before) {
    if (!(from < before)) return {};
    return withConnection([&](SqliteConnection* connection) -> std::vector<Date> {
        if (!connection) return {};
        SqliteStatement statement = connection->prepare(
            "SELECT captured_at FROM observations WHERE captured_at >= ? AND captured_at < ? ORDER BY captured_at ASC");
        statement.bindAll(from.secondsSince1970, before.secondsSince1970);
        std::vector<Date> times;
        while (statement.step()) times.push_back(Date{statement.real(0)});
        return times;
    });
}

std::set<int64_t> MemoryStore::observationActivityBuckets(Date from, Date through, int64_t bucketSeconds) {
    if (bucketSeconds < 1 || from > through) return {};
    return withConnection([&](SqliteConnection* connection) -> std::set<int64_t> {
        if (!connection) return {};
        SqliteStatement statement = connection->prepare(
            "SELECT DISTINCT CAST(captured_at / ? AS INTEGER) FROM observations "
            "WHERE captured_at >= ? AND captured_at <= ?");
        statement.bindAll(bucketSeconds, from.secondsSince1970, through.secondsSince1970);
        std::set<int64_t> buckets;
        while (statement.step()) buckets.insert(statement.int64(0));
        return buckets;
    });
}

std::vector<Observation> MemoryStore::latestObservationsByContext(int64_t limit) {
    const int64_t clamped = clampLimit(limit);
    return withConnection([&](SqliteConnection* connection) -> std::vector<Observation> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        SqliteStatement statement = connection->prepare(
            "SELECT " + std::string(observationColumns) +
            " FROM (SELECT *, ROW_NUMBER() OVER (PARTITION BY lower(trim(app_name)), lower(trim(window_name)) "
            "ORDER BY captured_at DESC, id DESC) AS context_rank FROM observations) "
            "WHERE context_rank = 1 ORDER BY captured_at DESC, id DESC LIMIT ?");
        statement.bind(1, clamped);
        std::vector<Observation> result = decodeObservationRows(*connection, statement);
        read.commit();
        return result;
    });
}

std::vector<Observation> MemoryStore::lastObservations(Date before, const std::set<std::string>& contextKeys) {
    if (contextKeys.empty()) return {};
    const std::vector<std::string> winners = withConnection([&](SqliteConnection* connection) {
        std::vector<std::string> ids;
        if (!connection) return ids;
        std::set<std::string> wanted = contextKeys;
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        SqliteStatement statement = connection->prepare(
            "SELECT source_id, app_name, window_name FROM observations WHERE captured_at < ? "
            "ORDER BY captured_at DESC, id DESC");
        statement.bind(1, before.secondsSince1970);
        while (!wanted.empty() && statement.step()) {
            const std::string key =
                ObservationText::contextKey(statement.text(1), AccountWindowTitle::normalize(statement.text(2)));
            if (wanted.erase(key) > 0) ids.push_back(statement.text(0));
        }
        read.commit();
        return ids;
    });
    return observationsWithIDs(winners);
}

std::optional<std::string> MemoryStore::latestBundleIdentifier(std::string_view appName) {
    const std::string wanted = trimmedAppName(appName);
    if (wanted.empty()) return std::nullopt;
    return withConnection([&](SqliteConnection* connection) -> std::optional<std::string> {
        if (!connection) return std::nullopt;
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        std::vector<std::string> matching;
        SqliteStatement names = connection->prepare("SELECT DISTINCT app_name FROM observations");
        while (names.step()) {
            std::string stored = names.text(0);
            const std::string trimmed = trimmedAppName(stored);
            if (trimmed == wanted || text::canonicallyEqual(trimmed, wanted)) matching.push_back(std::move(stored));
        }
        std::optional<std::string> result;
        // Each stored spelling is one parameter; the list is the handful of spellings of one name.
        IdLists::forEachChunk(matching, [&](std::span<const std::string> chunk) {
            if (result) return;
            SqliteStatement statement = connection->prepare(
                "SELECT bundle_identifier, captured_at, id FROM observations WHERE app_name IN (" +
                IdLists::placeholders(chunk.size()) +
                ") AND bundle_identifier IS NOT NULL ORDER BY captured_at DESC, id DESC LIMIT 1");
            IdLists::bind(statement, 0, chunk);
            if (statement.step()) result = statement.text(0);
        });
        read.commit();
        return result;
    });
}

std::vector<Observation> MemoryStore::observationsWithIDs(const std::vector<std::string>& ids) {
    const std::vector<std::string> distinct = IdLists::distinct(ids);
    if (distinct.empty()) return {};
    std::vector<Observation> result = withConnection([&](SqliteConnection* connection) -> std::vector<Observation> {
        if (!connection) return {};
        std::vector<Observation> found;
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        IdLists::forEachChunk(distinct, [&](std::span<const std::string> chunk) {
            SqliteStatement statement = connection->prepare(selectObservations(
                "WHERE source_id IN (" + IdLists::placeholders(chunk.size()) + ") ORDER BY captured_at ASC, id ASC"));
            IdLists::bind(statement, 0, chunk);
            std::vector<Observation> rows = decodeObservationRows(*connection, statement);
            found.insert(found.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        });
        read.commit();
        return found;
    });
    sortByTimeThenID(result);
    return result;
}

std::vector<Observation> MemoryStore::searchObservations(std::string_view text, std::optional<Date> from,
                                                         std::optional<Date> through, int64_t limit) {
    const int64_t clamped = clampLimit(limit);
    const double lower = from ? from->secondsSince1970 : lowestTime;
    const double upper = through ? through->secondsSince1970 : highestTime;
    const std::optional<std::string> pattern = FullTextPattern::allTokens(text);
    return withConnection([&](SqliteConnection* connection) -> std::vector<Observation> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        std::vector<Observation> result;
        if (pattern) {
            result = searchObservationRows(*connection, *pattern, lower, upper, clamped);
        } else {
            SqliteStatement statement = connection->prepare(selectObservations(
                "WHERE captured_at >= ? AND captured_at <= ? ORDER BY captured_at DESC, id DESC LIMIT ?"));
            statement.bindAll(lower, upper, clamped);
            result = decodeObservationRows(*connection, statement);
        }
        read.commit();
        return result;
    });
}

std::vector<Observation> MemoryStore::observationsMatchingAny(const std::vector<std::string>& terms, Date from,
                                                              Date through) {
    std::set<std::string> distinct;
    for (const std::string& term : terms) {
        std::string cleaned = text::trimmingWhiteSpaceAndNewlines(text::lowercased(term));
        if (!cleaned.empty()) distinct.insert(std::move(cleaned));
    }
    if (distinct.empty()) return {};
    const std::vector<std::string> termList(distinct.begin(), distinct.end());
    return withConnection([&](SqliteConnection* connection) -> std::vector<Observation> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        // The terms go in a chunk at a time, so no statement holds more parameters than SQLite
        // allows however many terms a caller passes; a capture matched by several chunks counts once.
        std::set<std::pair<double, int64_t>, std::greater<>> matched;
        IdLists::forEachChunk(termList, [&](std::span<const std::string> chunk) {
            std::string conditions;
            for (size_t i = 0; i < chunk.size(); ++i) {
                if (i > 0) conditions += " OR ";
                conditions += "instr(lower(app_name || ' ' || window_name || ' ' || text), ?) > 0";
            }
            SqliteStatement statement = connection->prepare(
                "SELECT captured_at, id FROM observations WHERE captured_at >= ? AND captured_at <= ? AND (" +
                conditions + ")");
            statement.bindAll(from.secondsSince1970, through.secondsSince1970);
            IdLists::bind(statement, 2, chunk);
            while (statement.step()) matched.emplace(statement.real(0), statement.int64(1));
        });
        SqliteStatement row = connection->prepare(selectObservations("WHERE id = ?"));
        RebuiltTextCache cache;
        std::vector<Observation> result;
        for (const auto& [capturedAt, id] : matched) {
            row.bind(1, id);
            if (row.step()) {
                if (auto observation = decodeReadableObservationRow(*connection, row, &cache)) {
                    result.push_back(std::move(*observation));
                }
            }
            row.reset();
        }
        read.commit();
        return result;
    });
}

}  // namespace tarvik
