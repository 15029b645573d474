// The memory store's work log: the accounts of every tier and the four-hour workstream
// accounts, each written once and read back by window, tier, recency and id.

#include <algorithm>

#include "memory/account_rows.hpp"
#include "memory/id_lists.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/reconciliation_attempt_rows.hpp"

namespace tarvik {

namespace {

std::string selectAccounts(std::string_view rest) {
    return "SELECT " + std::string(accountColumns) + " FROM accounts " + std::string(rest);
}

template <class T>
T decodeJSONColumn(const SqliteStatement& row, int column) {
    const Json json = parseJson(row.text(column));
    return JsonReader(json).read<T>();
}

std::vector<Account> decodeAccountRows(SqliteStatement& statement) {
    std::vector<Account> accounts;
    while (statement.step()) accounts.push_back(decodeAccountRow(statement));
    return accounts;
}

WorkstreamAccount decodeWorkstreamAccountRow(const SqliteStatement& row) {
    return {
        .id = row.text(0),
        .spanStart = Date{row.real(1)},
        .spanEnd = Date{row.real(2)},
        .writtenAt = Date{row.real(3)},
        .title = row.text(4),
        .markdown = row.text(5),
    };
}

}  // namespace

Account decodeAccountRow(const SqliteStatement& row) {
    const std::string id = row.text(0);
    const std::optional<AccountTier> tier = enumFromRaw<AccountTier>(row.text(1));
    if (!tier) throw MemoryStoreError::invalidAccount(id);
    Account account{.id = id, .tier = *tier};
    try {
        account.sourceIDs = decodeJSONColumn<std::vector<std::string>>(row, 7);
        account.links = decodeJSONColumn<std::vector<AccountLink>>(row, 8);
    } catch (const DecodingError&) {
        throw MemoryStoreError::invalidAccount(id);
    }
    account.windowStart = Date{row.real(2)};
    account.windowEnd = Date{row.real(3)};
    account.writtenAt = Date{row.real(4)};
    account.title = row.text(5);
    account.markdown = row.text(6);
    return account;
}

std::string encodedAccountJSON(const std::vector<std::string>& sourceIDs) {
    return dumpJson(JsonEncoder().encode(sourceIDs));
}

std::string encodedAccountJSON(const std::vector<AccountLink>& links) { return dumpJson(JsonEncoder().encode(links)); }

void deleteAccounts(SqliteConnection& connection, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    deleteReconciliationAttempts(connection, ids);
    IdLists::forEachChunk(IdLists::distinct(ids), [&](std::span<const std::string> chunk) {
        SqliteStatement statement = connection.prepare("DELETE FROM accounts WHERE source_id IN (" +
                                                       IdLists::placeholders(chunk.size()) + ")");
        IdLists::bind(statement, 0, chunk);
        statement.run();
    });
}

std::map<AccountTier, Date> cursorRewinds(const std::vector<Account>& accounts) {
    std::map<AccountTier, Date> rewinds;
    for (const Account& account : accounts) {
        if (account.tier == AccountTier::window) continue;
        const auto [entry, inserted] = rewinds.emplace(account.tier, account.windowStart);
        if (!inserted && account.windowStart < entry->second) entry->second = account.windowStart;
    }
    return rewinds;
}

void pruneDetailedAccounts(SqliteConnection& connection, double endedBefore) {
    // The aged accounts are selected inside each statement, so no id list is bound.
    constexpr std::string_view aged =
        "SELECT source_id FROM accounts WHERE tier IN (?, ?) AND window_end < ?";
    const auto bindAged = [&](SqliteStatement& statement) {
        statement.bindAll(rawValue(AccountTier::window), rawValue(AccountTier::fourHour), endedBefore);
    };
    SqliteStatement attempts = connection.prepare(
        "DELETE FROM reconciliation_attempts WHERE id IN (SELECT audit_id FROM reconciliation_attempt_sources "
        "WHERE source_id IN (" +
        std::string(aged) + "))");
    bindAged(attempts);
    attempts.run();
    SqliteStatement accounts = connection.prepare("DELETE FROM accounts WHERE source_id IN (" + std::string(aged) + ")");
    bindAged(accounts);
    accounts.run();
}

void MemoryStore::recordAccount(const Account& account) {
    const std::string sourceIDs = encodedAccountJSON(account.sourceIDs);
    const std::string links = encodedAccountJSON(account.links);
    queue_.sync([&] {
        // Like every writer of new data: refused during a reset, otherwise stored, reopening the
        // file after a finished reset, so no account is lost or reported kept unstored.
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        SqliteConnection& connection = reopenedConnection();
        SqliteTransaction transaction(connection);
        SqliteStatement insert = connection.prepare(
            "INSERT OR IGNORE INTO accounts (source_id, tier, window_start, window_end, written_at, title, markdown, "
            "source_ids, links) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bindAll(account.id, rawValue(account.tier), account.windowStart.secondsSince1970,
                       account.windowEnd.secondsSince1970, account.writtenAt.secondsSince1970, account.title,
                       account.markdown, sourceIDs, links);
        insert.run();
        transaction.commit();
    });
}

std::vector<Account> MemoryStore::accounts(AccountTier tier, Date from, Date before) {
    if (!(from < before)) return {};
    return withConnection([&](SqliteConnection* connection) -> std::vector<Account> {
        if (!connection) return {};
        SqliteStatement statement = connection->prepare(
            selectAccounts("WHERE tier = ? AND window_start >= ? AND window_start < ? ORDER BY window_start ASC, id ASC"));
        statement.bindAll(rawValue(tier), from.secondsSince1970, before.secondsSince1970);
        return decodeAccountRows(statement);
    });
}

int64_t MemoryStore::accountCount(AccountTier tier, Date from, Date before) {
    if (!(from < before)) return 0;
    return withConnection([&](SqliteConnection* connection) -> int64_t {
        if (!connection) return 0;
        SqliteStatement statement = connection->prepare(
            "SELECT COUNT(*) FROM accounts WHERE tier = ? AND window_start >= ? AND window_start < ?");
        statement.bindAll(rawValue(tier), from.secondsSince1970, before.secondsSince1970);
        if (!statement.step()) return 0;
        return statement.optionalInt64(0).value_or(0);
    });
}

std::vector<Date> MemoryStore::accountWindowStarts(AccountTier tier, Date from, Date before) {
    if (!(from < before)) return {};
    return withConnection([&](SqliteConnection* connection) -> std::vector<Date> {
        if (!connection) return {};
        SqliteStatement statement = connection->prepare(
            "SELECT window_start FROM accounts WHERE tier = ? AND window_start >= ? AND window_start < ? "
            "ORDER BY window_start ASC");
        statement.bindAll(rawValue(tier), from.secondsSince1970, before.secondsSince1970);
        std::vector<Date> starts;
        while (statement.step()) starts.push_back(Date{statement.real(0)});
        return starts;
    });
}

std::vector<Account> MemoryStore::latestAccounts(AccountTier tier, int64_t limit) {
    const int64_t clamped = std::clamp<int64_t>(limit, 1, 100);
    std::vector<Account> newestFirst = withConnection([&](SqliteConnection* connection) -> std::vector<Account> {
        if (!connection) return {};
        SqliteStatement statement =
            connection->prepare(selectAccounts("WHERE tier = ? ORDER BY window_start DESC, id DESC LIMIT ?"));
        statement.bindAll(rawValue(tier), clamped);
        return decodeAccountRows(statement);
    });
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst;
}

std::vector<Account> MemoryStore::accountsWithIDs(const std::vector<std::string>& ids) {
    const std::vector<std::string> wanted = IdLists::distinct(ids);
    if (wanted.empty()) return {};
    return withConnection([&](SqliteConnection* connection) -> std::vector<Account> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        std::vector<std::pair<int64_t, Account>> found;
        IdLists::forEachChunk(wanted, [&](std::span<const std::string> chunk) {
            SqliteStatement statement = connection->prepare("SELECT " + std::string(accountColumns) +
                                                            ", id FROM accounts WHERE source_id IN (" +
                                                            IdLists::placeholders(chunk.size()) + ")");
            IdLists::bind(statement, 0, chunk);
            while (statement.step()) found.emplace_back(statement.int64(9), decodeAccountRow(statement));
        });
        read.commit();
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            if (a.second.windowStart != b.second.windowStart) return a.second.windowStart < b.second.windowStart;
            return a.first < b.first;
        });
        std::vector<Account> accounts;
        for (auto& [row, account] : found) accounts.push_back(std::move(account));
        return accounts;
    });
}

void MemoryStore::recordWorkstreamAccount(const WorkstreamAccount& account) {
    queue_.sync([&] {
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        SqliteConnection& connection = reopenedConnection();
        SqliteTransaction transaction(connection);
        SqliteStatement insert = connection.prepare(
            "INSERT OR IGNORE INTO effort_accounts (source_id, span_start, span_end, written_at, title, markdown) "
            "VALUES (?, ?, ?, ?, ?, ?)");
        insert.bindAll(account.id, account.spanStart.secondsSince1970, account.spanEnd.secondsSince1970,
                       account.writtenAt.secondsSince1970, account.title, account.markdown);
        insert.run();
        transaction.commit();
    });
}

std::vector<WorkstreamAccount> MemoryStore::workstreamAccounts(Date from, Date before) {
    if (!(from < before)) return {};
    return withConnection([&](SqliteConnection* connection) -> std::vector<WorkstreamAccount> {
        if (!connection) return {};
        SqliteStatement statement = connection->prepare(
            "SELECT source_id, span_start, span_end, written_at, title, markdown FROM effort_accounts "
            "WHERE span_start >= ? AND span_start < ? ORDER BY span_start ASC, id ASC");
        statement.bindAll(from.secondsSince1970, before.secondsSince1970);
        std::vector<WorkstreamAccount> accounts;
        while (statement.step()) accounts.push_back(decodeWorkstreamAccountRow(statement));
        return accounts;
    });
}

}  // namespace tarvik
