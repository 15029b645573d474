// Lexical recall: three full-text searches (messages, remembered facts, accounts) merged by
// reciprocal-rank fusion with a small bonus for recent items, and the newest items of a named
// day added below the best hits.

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "foundation/calendar.hpp"
#include "memory/account_rows.hpp"
#include "memory/conversation_rows.hpp"
#include "memory/full_text_pattern.hpp"
#include "memory/lexical_recall.hpp"
#include "memory/memory_store.hpp"

namespace tarvik {

namespace {

constexpr double fusionOffset = 60;
constexpr double recencyWeight = 0.002;
constexpr double recencyScaleDays = 30;
constexpr int64_t candidateFactor = 3;

struct ScoredSnippet {
    RecallSnippet snippet;
    double score;
    std::string key;
};

RecallSnippet accountSnippet(const Account& account) {
    return RecallSnippet{.source = RecallSourceKind::account,
                         .sourceID = account.id,
                         .timestamp = account.windowStart,
                         .text = account.markdown,
                         .context = Accounts::recallContext(account)};
}

// One ranked full-text list of a table: rows matching the pattern with the time column in
// [lower, upper), best bm25 first, then newest.
template <class Decode>
std::vector<RecallSnippet> rankedList(SqliteConnection& connection, std::string_view table, std::string_view columns,
                                      std::string_view rowid, std::string_view timeColumn, const std::string& pattern,
                                      double lower, double upper, int64_t limit, Decode&& snippet) {
    const std::string fts = std::string(table) + "_fts";
    const std::string time = std::string(table) + "." + std::string(timeColumn);
    SqliteStatement statement = connection.prepare(
        "SELECT " + qualifiedColumns(table, columns) + " FROM " + std::string(table) + " JOIN " + fts + " ON " + fts +
        ".rowid = " + std::string(table) + "." + std::string(rowid) + " WHERE " + fts + " MATCH ? AND " + time +
        " >= ? AND " + time + " < ? ORDER BY bm25(" + fts + ") ASC, " + time + " DESC LIMIT ?");
    statement.bindAll(pattern, lower, upper, limit);
    std::vector<RecallSnippet> list;
    while (statement.step()) list.push_back(snippet(statement));
    return list;
}

// The newest rows of a table with the time column in [lower, upper).
template <class Decode>
std::vector<RecallSnippet> newestOfRange(SqliteConnection& connection, std::string_view table,
                                         std::string_view columns, std::string_view order, std::string_view timeColumn,
                                         const RecallTimeRange& range, int64_t limit, Decode&& snippet) {
    SqliteStatement statement = connection.prepare(
        "SELECT " + std::string(columns) + " FROM " + std::string(table) + " WHERE " + std::string(timeColumn) +
        " >= ? AND " + std::string(timeColumn) + " < ? ORDER BY " + std::string(timeColumn) + " DESC, " +
        std::string(order) + " DESC LIMIT ?");
    statement.bindAll(range.start.secondsSince1970, range.end.secondsSince1970, limit);
    std::vector<RecallSnippet> list;
    while (statement.step()) list.push_back(snippet(statement));
    return list;
}

RecallSnippet messageRowSnippet(const SqliteStatement& row) { return messageSnippet(decodeMessageRow(row)); }
RecallSnippet memoryRowSnippet(const SqliteStatement& row) { return memorySnippet(decodeMemoryRow(row)); }
RecallSnippet accountRowSnippet(const SqliteStatement& row) { return accountSnippet(decodeAccountRow(row)); }

// Accounts, messages and facts; none when the terms give no pattern.
std::vector<std::vector<RecallSnippet>> lexicalRankedLists(SqliteConnection& connection, const RecallQuery& query,
                                                          int64_t candidateLimit) {
    const std::optional<std::string> pattern = FullTextPattern::anyTokens(query.ftsTerms);
    if (!pattern) return {};
    const double lower = query.timeRange ? query.timeRange->start.secondsSince1970
                                         : -std::numeric_limits<double>::max();
    const double upper = query.timeRange ? query.timeRange->end.secondsSince1970 : std::numeric_limits<double>::max();
    return {
        rankedList(connection, "accounts", accountColumns, "id", "window_start", *pattern, lower, upper,
                   candidateLimit, accountRowSnippet),
        rankedList(connection, "messages", messageColumns, "rowid", "created_at", *pattern, lower, upper,
                   candidateLimit, messageRowSnippet),
        rankedList(connection, "memories", memoryColumns, "rowid", "updated_at", *pattern, lower, upper,
                   candidateLimit, memoryRowSnippet),
    };
}

bool ranksBefore(const ScoredSnippet& a, const ScoredSnippet& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.snippet.timestamp != b.snippet.timestamp) return a.snippet.timestamp > b.snippet.timestamp;
    return a.key < b.key;
}

std::vector<RecallSnippet> timeRangeFallback(SqliteConnection& connection, const RecallTimeRange& range,
                                             int64_t limit) {
    std::vector<RecallSnippet> items = newestOfRange(connection, "accounts", accountColumns, "id", "window_start",
                                                     range, limit, accountRowSnippet);
    for (auto list : {newestOfRange(connection, "messages", messageColumns, "rowid", "created_at", range, limit,
                                    messageRowSnippet),
                      newestOfRange(connection, "memories", memoryColumns, "rowid", "updated_at", range, limit,
                                    memoryRowSnippet)}) {
        items.insert(items.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    }
    std::stable_sort(items.begin(), items.end(), [](const RecallSnippet& a, const RecallSnippet& b) {
        if (a.timestamp != b.timestamp) return a.timestamp > b.timestamp;
        return a.id() < b.id();
    });
    if (items.size() > static_cast<size_t>(limit)) items.resize(static_cast<size_t>(limit));
    return items;
}

std::vector<RecallSnippet> recall(SqliteConnection& connection, const RecallQuery& query, Date now, int64_t limit) {
    SqliteTransaction read(connection, SqliteTransaction::Kind::read);
    const std::vector<std::vector<RecallSnippet>> lists =
        lexicalRankedLists(connection, query, candidateFactor * limit);

    std::vector<ScoredSnippet> candidates;
    std::unordered_set<std::string> keys;
    for (const std::vector<RecallSnippet>& list : lists) {
        for (size_t index = 0; index < list.size(); ++index) {
            const RecallSnippet& snippet = list[index];
            candidates.push_back({snippet, LexicalRecall::lexicalScore(index + 1, snippet.timestamp, now), snippet.id()});
            keys.insert(snippet.id());
        }
    }
    if (query.timeRange) {
        const std::vector<RecallSnippet> fallback = timeRangeFallback(connection, *query.timeRange, limit);
        for (size_t k = 0; k < fallback.size(); ++k) {
            std::string key = fallback[k].id();
            if (keys.contains(key)) continue;
            candidates.push_back({fallback[k], LexicalRecall::fallbackScore(lists.size(), k), std::move(key)});
        }
    }
    read.commit();

    std::sort(candidates.begin(), candidates.end(), ranksBefore);
    std::vector<RecallSnippet> result;
    for (ScoredSnippet& candidate : candidates) {
        if (result.size() == static_cast<size_t>(limit)) break;
        result.push_back(std::move(candidate.snippet));
    }
    return result;
}

}  // namespace

double LexicalRecall::lexicalScore(size_t rank, Date timestamp, Date now) {
    const double age = std::max(0.0, now.secondsSince(timestamp) / 86400);
    return 1 / (fusionOffset + static_cast<double>(rank)) + recencyWeight / (age / recencyScaleDays + 1);
}

double LexicalRecall::fallbackScore(size_t lexicalListCount, size_t position) {
    return 1 / (fusionOffset + 1 + static_cast<double>(lexicalListCount) + static_cast<double>(position));
}

std::vector<RecallSnippet> MemoryStore::lexicalRecall(const RecallQuery& query, Date now, int64_t limit) {
    const int64_t clamped = std::clamp<int64_t>(limit, 1, 100);
    return withConnection([&](SqliteConnection* connection) -> std::vector<RecallSnippet> {
        if (!connection) return {};
        return recall(*connection, query, now, clamped);
    });
}

std::vector<RecallSnippet> MemoryStore::recallSnippets(std::string_view text, Date now, int64_t limit) {
    const RecallQuery query = RecallQuery::make(text, now, calendar::currentTimeZone());
    return lexicalRecall(query, now, limit);
}

}  // namespace tarvik
