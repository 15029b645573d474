// Forgetting history: clearing a recent span on the person's request, pruning by the retention
// policy, and the copies of the whole database that backups take.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "foundation/files.hpp"
#include "memory/account_rows.hpp"
#include "memory/activity_structure_rows.hpp"
#include "memory/capture_removal_rows.hpp"
#include "memory/evidence_delivery_rows.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/observation_index.hpp"

namespace tarvik {

namespace {

// The attempts citing any capture or activity event the two conditions select. The citations
// (at most 64 for each of the newest 1,000 attempts) drive the search, each looked up by its
// id, so no id list is ever bound and a pruning of many captures costs no more than a small one.
void deleteAttemptsCiting(SqliteConnection& connection, std::string_view observationCondition,
                          std::string_view eventCondition, const std::vector<double>& arguments) {
    SqliteStatement statement = connection.prepare(
        "DELETE FROM reconciliation_attempts WHERE id IN (SELECT audit_id FROM reconciliation_attempt_sources AS cited "
        "WHERE EXISTS (SELECT 1 FROM observations WHERE observations.source_id = cited.source_id AND (" +
        std::string(observationCondition) +
        ")) OR EXISTS (SELECT 1 FROM activity_events WHERE activity_events.source_id = cited.source_id AND (" +
        std::string(eventCondition) + ")))");
    int index = 0;
    for (const double argument : arguments) statement.bind(++index, argument);
    statement.run();
}

int64_t countWhere(SqliteConnection& connection, const std::string& sql, const std::vector<double>& arguments) {
    SqliteStatement statement = connection.prepare(sql);
    int index = 0;
    for (const double argument : arguments) statement.bind(++index, argument);
    return statement.step() ? statement.optionalInt64(0).value_or(0) : 0;
}

void runWhere(SqliteConnection& connection, const std::string& sql, const std::vector<double>& arguments) {
    SqliteStatement statement = connection.prepare(sql);
    int index = 0;
    for (const double argument : arguments) statement.bind(++index, argument);
    statement.run();
}

std::vector<Account> overlappingAccounts(SqliteConnection& connection, AccountTier tier, double lower, double upper) {
    SqliteStatement statement = connection.prepare(
        "SELECT " + std::string(accountColumns) +
        " FROM accounts WHERE tier = ? AND window_start <= ? AND window_end >= ? ORDER BY window_start, id");
    statement.bindAll(rawValue(tier), upper, lower);
    std::vector<Account> accounts;
    while (statement.step()) accounts.push_back(decodeAccountRow(statement));
    return accounts;
}

// The accounts a clear of [start, end] removes: the ten-minute accounts overlapping the span,
// then, tier by tier, the roll-ups that cite an account removed at the tier just below.
std::vector<Account> accountsCleared(SqliteConnection& connection, double start, double end) {
    std::vector<Account> removed = overlappingAccounts(connection, AccountTier::window, start, end);
    if (removed.empty()) return removed;
    double lower = removed.front().windowStart.secondsSince1970;
    double upper = removed.front().windowEnd.secondsSince1970;
    std::set<std::string> cited;
    for (const Account& account : removed) {
        lower = std::min(lower, account.windowStart.secondsSince1970);
        upper = std::max(upper, account.windowEnd.secondsSince1970);
        cited.insert(account.id);
    }
    for (const AccountTier tier : {AccountTier::fourHour, AccountTier::day, AccountTier::week}) {
        std::vector<Account> kept;
        for (Account& account : overlappingAccounts(connection, tier, lower, upper)) {
            const bool citesRemoved = std::any_of(account.sourceIDs.begin(), account.sourceIDs.end(),
                                                  [&](const std::string& id) { return cited.contains(id); });
            if (citesRemoved) kept.push_back(std::move(account));
        }
        if (kept.empty()) break;
        cited.clear();
        for (const Account& account : kept) {
            lower = std::min(lower, account.windowStart.secondsSince1970);
            upper = std::max(upper, account.windowEnd.secondsSince1970);
            cited.insert(account.id);
        }
        removed.insert(removed.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    }
    return removed;
}

// Creates the copy's file 0600 when nothing is there, so the copy is as private as the
// original; an existing file is left for SQLite to judge. Returns whether it created one.
bool createPrivateFile(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    ::close(descriptor);
    return true;
}

// The full-text tables of messages and facts are keyed by the implicit rowids of their base
// tables, which a vacuum may renumber: the copy's indexes are rebuilt from its own rows.
void reindexConversation(const std::filesystem::path& copy, const std::stop_token& stop) {
    SqliteConnection connection(copy);
    const SqliteStopGuard stopGuard(connection, stop);
    connection.execute(
        "INSERT INTO messages_fts(messages_fts) VALUES ('rebuild');"
        "INSERT INTO memories_fts(memories_fts) VALUES ('rebuild');");
    connection.close();
}

}  // namespace

HistoryClearResult MemoryStore::clearHistory(HistoryClearRange range, Date through) {
    return queue_.sync([&]() -> HistoryClearResult {
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        if (!connection_) return {};
        SqliteConnection& connection = *connection_;
        const double start = HistoryClearRanges::start(range, through).secondsSince1970;
        const double end = through.secondsSince1970;
        const std::vector<double> span{start, end};
        SqliteTransaction transaction(connection);

        deleteAttemptsCiting(connection, "captured_at >= ? AND captured_at <= ?",
                             "occurred_at >= ? AND occurred_at <= ?", {start, end, start, end});
        HistoryClearResult result;
        result.observationCount = countWhere(
            connection, "SELECT COUNT(*) FROM observations WHERE captured_at >= ? AND captured_at <= ?", span);
        result.activityEventCount = countWhere(
            connection, "SELECT COUNT(*) FROM activity_events WHERE occurred_at >= ? AND occurred_at <= ?", span);
        const int64_t pending =
            countWhere(connection,
                       "SELECT COUNT(*) FROM observations WHERE captured_at >= ? AND captured_at <= ? "
                       "AND delivery_status = 'pending'",
                       span) +
            countWhere(connection,
                       "SELECT COUNT(*) FROM activity_events WHERE occurred_at >= ? AND occurred_at <= ? "
                       "AND delivery_status = 'pending'",
                       span);

        materializeDependents(connection, "base.captured_at >= ? AND base.captured_at <= ?",
                              "dependent.captured_at < ? OR dependent.captured_at > ?",
                              [&](SqliteStatement& statement) { statement.bindAll(start, end, start, end); });
        unindexDeltaCaptures(connection, "captured_at >= ? AND captured_at <= ?",
                             [&](SqliteStatement& statement) { statement.bindAll(start, end); });
        runWhere(connection, "DELETE FROM observations WHERE captured_at >= ? AND captured_at <= ?", span);
        runWhere(connection, "DELETE FROM activity_events WHERE occurred_at >= ? AND occurred_at <= ?", span);
        incrementDeliveryAudit(connection, DeletedEvidenceCounter::deletedPending, pending);
        runWhere(connection, "DELETE FROM activity_segments WHERE started_at <= ? AND ended_at >= ?", {end, start});
        runWhere(connection, "DELETE FROM activity_episodes WHERE started_at <= ? AND ended_at >= ?", {end, start});
        pruneUnevidencedActivity(connection);

        const std::vector<Account> accounts = accountsCleared(connection, start, end);
        std::vector<std::string> ids;
        for (const Account& account : accounts) ids.push_back(account.id);
        deleteAccounts(connection, ids);
        runWhere(connection, "DELETE FROM effort_accounts WHERE span_start <= ? AND span_end >= ?", {end, start});
        result.accountCount = static_cast<int64_t>(accounts.size());
        result.rewoundAccountCursors = cursorRewinds(accounts);
        transaction.commit();
        return result;
    });
}

std::vector<std::string> MemoryStore::accountIDsCleared(HistoryClearRange range, Date through) {
    return withConnection([&](SqliteConnection* connection) -> std::vector<std::string> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        std::vector<std::string> ids;
        for (const Account& account : accountsCleared(
                 *connection, HistoryClearRanges::start(range, through).secondsSince1970, through.secondsSince1970)) {
            ids.push_back(account.id);
        }
        read.commit();
        return ids;
    });
}

void MemoryStore::pruneHistory(Date capturedBefore, Date screensCapturedBefore) {
    queue_.sync([&] {
        if (!connection_) return;
        SqliteConnection& connection = *connection_;
        const double general = capturedBefore.secondsSince1970;
        const double screens = screensCapturedBefore.secondsSince1970;
        SqliteTransaction transaction(connection);

        deleteAttemptsCiting(connection, "captured_at < ?", "occurred_at < ?", {screens, screens});
        const int64_t pending =
            countWhere(connection,
                       "SELECT COUNT(*) FROM observations WHERE captured_at < ? AND delivery_status = 'pending'",
                       {screens}) +
            countWhere(connection,
                       "SELECT COUNT(*) FROM activity_events WHERE occurred_at < ? AND delivery_status = 'pending'",
                       {screens});
        materializeDependents(connection, "base.captured_at < ?", "dependent.captured_at >= ?",
                              [&](SqliteStatement& statement) { statement.bindAll(screens, screens); });
        unindexDeltaCaptures(connection, "captured_at < ?",
                             [&](SqliteStatement& statement) { statement.bind(1, screens); });
        runWhere(connection, "DELETE FROM observations WHERE captured_at < ?", {screens});
        pruneDetailedAccounts(connection, general);
        runWhere(connection, "DELETE FROM effort_accounts WHERE span_end < ?", {general});
        runWhere(connection, "DELETE FROM activity_events WHERE occurred_at < ?", {screens});
        runWhere(connection, "DELETE FROM activity_segments WHERE started_at < ?", {general});
        runWhere(connection, "DELETE FROM activity_episodes WHERE started_at < ?", {general});
        runWhere(connection, "DELETE FROM entities WHERE last_observed_at < ?", {general});
        incrementDeliveryAudit(connection, DeletedEvidenceCounter::retentionExpiredPending, pending);
        pruneUnevidencedActivity(connection);
        transaction.commit();
    });
}

void MemoryStore::snapshotForBackup(const std::filesystem::path& destination, std::stop_token stop) {
    queue_.sync([&] {
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        SqliteConnection& connection = reopenedConnection();
        const bool created = createPrivateFile(destination);
        try {
            {
                const SqliteStopGuard stopGuard(connection, stop);
                SqliteStatement vacuum = connection.prepare("VACUUM INTO ?");
                vacuum.bind(1, destination.string());
                vacuum.run();
            }
            reindexConversation(destination, stop);
        } catch (...) {
            std::error_code ignored;
            if (created) std::filesystem::remove(destination, ignored);
            throw;
        }
    });
}

void MemoryStore::backupMemory(const std::filesystem::path& destination) {
    queue_.sync([&] {
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        SqliteConnection& connection = reopenedConnection();
        if (destination.has_parent_path()) createPrivateDirectories(destination.parent_path());
        const bool created = createPrivateFile(destination);
        try {
            SqliteConnection target(destination);
            sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", connection.handle(), "main");
            if (!backup) target.fail(sqlite3_errcode(target.handle()), "backup");
            const int stepped = sqlite3_backup_step(backup, -1);
            const int finished = sqlite3_backup_finish(backup);
            if (stepped != SQLITE_DONE) target.fail(stepped, "backup");
            if (finished != SQLITE_OK) target.fail(finished, "backup");
            target.close();
        } catch (...) {
            // A copy that failed part-way is no backup; leave no file that looks like one.
            std::error_code ignored;
            if (created) std::filesystem::remove(destination, ignored);
            throw;
        }
    });
}

}  // namespace tarvik
