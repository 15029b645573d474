// Removing one capture, and rewriting dependent deltas as full text before their base goes.

#include <algorithm>

#include "foundation/log.hpp"
#include "memory/account_rows.hpp"
#include "memory/activity_structure_rows.hpp"
#include "memory/capture_removal_rows.hpp"
#include "memory/evidence_delivery_rows.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/observation_index.hpp"
#include "memory/observation_rows.hpp"

namespace tarvik {

namespace detail {

std::string dependentsQuery(std::string_view baseCondition, std::string_view dependentCondition) {
    return "SELECT dependent.source_id, dependent.text, dependent.delta_base, dependent.delta_prefix, "
           "dependent.delta_suffix, dependent.delta_changed_lines "
           // The bases drive the search (they are what goes), each finding its dependents
           // through the delta-base index; CROSS JOIN keeps SQLite to that order.
           "FROM observations AS base CROSS JOIN observations AS dependent ON dependent.delta_base = base.source_id "
           "WHERE (" +
           std::string(baseCondition) + ") AND (" + std::string(dependentCondition) +
           ") ORDER BY dependent.chain_depth ASC, dependent.captured_at ASC";
}

std::vector<StoredCaptureText> readDependents(SqliteStatement& statement) {
    std::vector<StoredCaptureText> rows;
    while (statement.step()) rows.push_back(readCaptureText(statement, 0));
    return rows;
}

void rewriteAsFullText(SqliteConnection& connection, const std::vector<StoredCaptureText>& dependents) {
    if (dependents.empty()) return;
    SqliteStatement update = connection.prepare(
        "UPDATE observations SET text = ?, delta_base = NULL, delta_prefix = NULL, delta_suffix = NULL, "
        "delta_changed_lines = NULL, chain_depth = 0 WHERE source_id = ?");
    RebuiltTextCache cache;
    for (const StoredCaptureText& row : dependents) {
        std::string text;
        try {
            text = rebuildObservationText(connection, row, &cache);
        } catch (const MemoryStoreError& error) {
            if (error.kind() != MemoryStoreError::Case::observationChainBroken) throw;
            log(storageSubsystem, "memory-store", LogLevel::error,
                "Left a stored capture that cannot be rebuilt as it was: {}", {error.payload()});
            continue;
        }
        update.bindAll(text, row.sourceID);
        update.run();
        update.reset();
    }
}

}  // namespace detail

void removeCaptureFromAccounts(SqliteConnection& connection, const std::string& captureID) {
    std::vector<Account> citing;
    {
        SqliteStatement select = connection.prepare(
            "SELECT " + std::string(accountColumns) +
            " FROM accounts WHERE tier = ? AND (instr(source_ids, ?) > 0 OR instr(links, ?) > 0)");
        select.bindAll(rawValue(AccountTier::window), captureID, captureID);
        while (select.step()) citing.push_back(decodeAccountRow(select));
    }
    SqliteStatement update = connection.prepare("UPDATE accounts SET source_ids = ?, links = ? WHERE source_id = ?");
    for (Account& account : citing) {
        const bool citesSource =
            std::find(account.sourceIDs.begin(), account.sourceIDs.end(), captureID) != account.sourceIDs.end();
        const bool citesInLink = std::any_of(account.links.begin(), account.links.end(), [&](const AccountLink& link) {
            return std::find(link.sourceObservationIDs.begin(), link.sourceObservationIDs.end(), captureID) !=
                   link.sourceObservationIDs.end();
        });
        if (!citesSource && !citesInLink) continue;

        std::erase(account.sourceIDs, captureID);
        std::vector<AccountLink> links;
        for (AccountLink& link : account.links) {
            const size_t before = link.sourceObservationIDs.size();
            std::erase(link.sourceObservationIDs, captureID);
            if (link.sourceObservationIDs.size() != before && link.sourceObservationIDs.empty()) continue;
            links.push_back(std::move(link));
        }
        update.bindAll(encodedAccountJSON(account.sourceIDs), encodedAccountJSON(links), account.id);
        update.run();
        update.reset();
    }
}

void MemoryStore::deleteObservation(const std::string& id) {
    queue_.sync([&] {
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        if (!connection_) return;
        SqliteConnection& connection = *connection_;
        SqliteTransaction transaction(connection);

        SqliteStatement attempts = connection.prepare(
            "DELETE FROM reconciliation_attempts WHERE id IN "
            "(SELECT audit_id FROM reconciliation_attempt_sources WHERE source_id = ?)");
        attempts.bind(1, id);
        attempts.run();

        SqliteStatement pending = connection.prepare(
            "SELECT COUNT(*) FROM observations WHERE source_id = ? AND delivery_status = 'pending'");
        pending.bind(1, id);
        const int64_t pendingCount = pending.step() ? pending.int64(0) : 0;

        materializeDependents(connection, "base.source_id = ?", "dependent.source_id != ?",
                              [&](SqliteStatement& statement) { statement.bindAll(id, id); });
        unindexDeltaCaptures(connection, "source_id = ?", [&](SqliteStatement& statement) { statement.bind(1, id); });
        SqliteStatement remove = connection.prepare("DELETE FROM observations WHERE source_id = ?");
        remove.bind(1, id);
        remove.run();
        removeCaptureFromAccounts(connection, id);
        incrementDeliveryAudit(connection, DeletedEvidenceCounter::deletedPending, pendingCount);
        pruneUnevidencedActivity(connection);
        transaction.commit();
    });
}

}  // namespace tarvik
