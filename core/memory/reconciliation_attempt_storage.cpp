// The memory store's bounded trail of task-pass attempts.

#include <algorithm>

#include "memory/id_lists.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/reconciliation_attempt_rows.hpp"

namespace tarvik {

namespace {

constexpr size_t sourceRowLimit = ReconciliationReceiptAudit::inputEvidenceLimit;

template <class T>
std::string jsonText(const T& value) {
    return dumpJson(JsonEncoder(DateEncoding::secondsSince2001).encode(value));
}

template <class T>
T decodeColumn(const SqliteStatement& row, int column) {
    const Json json = parseJson(row.text(column));
    return JsonReader(json, DecodingContext{.dates = DateEncoding::secondsSince2001}).read<T>();
}

// How many of the distinct ids name a stored capture, activity event or account.
int64_t knownEvidenceCount(SqliteConnection& connection, const std::vector<std::string>& ids) {
    int64_t known = 0;
    IdLists::forEachChunk(ids, [&](std::span<const std::string> chunk) {
        const std::string list = IdLists::placeholders(chunk.size());
        SqliteStatement count = connection.prepare(
            "SELECT COUNT(*) FROM (SELECT source_id FROM observations WHERE source_id IN (" + list +
            ") UNION SELECT source_id FROM activity_events WHERE source_id IN (" + list +
            ") UNION SELECT source_id FROM accounts WHERE source_id IN (" + list + "))");
        int index = 0;
        for (int table = 0; table < 3; ++table) {
            index = IdLists::bind(count, index, chunk);
        }
        if (count.step()) known += count.optionalInt64(0).value_or(0);
    });
    return known;
}

}  // namespace

bool insertReconciliationAttempt(SqliteConnection& connection, const ReconciliationAttemptAudit& attempt) {
    const ReconciliationReceiptAudit& details = attempt.details;
    const std::vector<std::string> cited = IdLists::distinct(details.inputEvidenceIDs);
    if (!cited.empty() && knownEvidenceCount(connection, cited) != static_cast<int64_t>(cited.size())) return false;

    const std::string id = attempt.id.text();
    SqliteStatement insert = connection.prepare(
        "INSERT OR IGNORE INTO reconciliation_attempts (id, occurred_at, model_version, prompt_version, "
        "schema_version, decisions_json, rejection_codes_json, applied_mutation_ids_json, dropped_items_json, "
        "persistence_outcome) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bindAll(id, attempt.occurredAt.secondsSince1970, details.modelVersion, details.promptVersion,
                   details.schemaVersion, jsonText(details.decisions), jsonText(details.validationRejectionCodes),
                   jsonText(details.appliedMutationIDs), jsonText(details.droppedItems), details.persistenceOutcome);
    insert.run();

    SqliteStatement source = connection.prepare(
        "INSERT OR IGNORE INTO reconciliation_attempt_sources (audit_id, source_id) VALUES (?, ?)");
    for (size_t i = 0; i < std::min(cited.size(), sourceRowLimit); ++i) {
        source.bindAll(id, cited[i]);
        source.run();
        source.reset();
    }

    SqliteStatement trim = connection.prepare(
        "DELETE FROM reconciliation_attempts WHERE id IN (SELECT id FROM reconciliation_attempts "
        "ORDER BY occurred_at DESC, id DESC LIMIT -1 OFFSET ?)");
    trim.bind(1, MemoryStore::reconciliationAttemptLimit);
    trim.run();
    return true;
}

void deleteReconciliationAttempts(SqliteConnection& connection, const std::vector<std::string>& sourceIDs) {
    IdLists::forEachChunk(IdLists::distinct(sourceIDs), [&](std::span<const std::string> chunk) {
        SqliteStatement statement = connection.prepare(
            "DELETE FROM reconciliation_attempts WHERE id IN (SELECT audit_id FROM reconciliation_attempt_sources "
            "WHERE source_id IN (" +
            IdLists::placeholders(chunk.size()) + "))");
        IdLists::bind(statement, 0, chunk);
        statement.run();
    });
}

void MemoryStore::recordReconciliationAttempt(const ReconciliationAttemptAudit& attempt) {
    queue_.sync([&] {
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        if (!connection_) return;
        SqliteTransaction transaction(*connection_);
        insertReconciliationAttempt(*connection_, attempt);
        transaction.commit();
    });
}

std::vector<ReconciliationAttemptAudit> MemoryStore::reconciliationAttempts(int64_t limit) {
    if (limit <= 0) return {};
    return withConnection([&](SqliteConnection* connection) -> std::vector<ReconciliationAttemptAudit> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        SqliteStatement statement = connection->prepare(
            "SELECT id, occurred_at, model_version, prompt_version, schema_version, decisions_json, "
            "rejection_codes_json, applied_mutation_ids_json, dropped_items_json, persistence_outcome "
            "FROM reconciliation_attempts ORDER BY occurred_at DESC, id DESC LIMIT ?");
        statement.bind(1, std::min(limit, reconciliationAttemptLimit));
        SqliteStatement sources = connection->prepare(
            "SELECT source_id FROM reconciliation_attempt_sources WHERE audit_id = ? ORDER BY source_id ASC");

        std::vector<ReconciliationAttemptAudit> attempts;
        while (statement.step()) {
            const std::string idText = statement.text(0);
            const std::optional<Uuid> id = Uuid::parse(idText);
            if (!id) throw DecodingError({std::string("id")}, "not a UUID: \"" + idText + "\"");
            std::vector<std::string> inputEvidenceIDs;
            sources.bind(1, idText);
            while (sources.step()) inputEvidenceIDs.push_back(sources.text(0));
            sources.reset();

            ReconciliationReceiptAudit details({
                .modelVersion = statement.text(2),
                .promptVersion = statement.text(3),
                .schemaVersion = statement.text(4),
                .inputEvidenceIDs = std::move(inputEvidenceIDs),
                .decisions = decodeColumn<std::vector<DecisionAudit>>(statement, 5),
                .validationRejectionCodes = decodeColumn<std::vector<ReconciliationValidationCode>>(statement, 6),
                .appliedMutationIDs = decodeColumn<std::vector<std::string>>(statement, 7),
                .droppedItems = decodeColumn<std::vector<ReconciliationDrop>>(statement, 8),
                .persistenceOutcome = statement.text(9),
            });
            attempts.push_back({.id = *id, .occurredAt = Date{statement.real(1)}, .details = std::move(details)});
        }
        read.commit();
        return attempts;
    });
}

}  // namespace tarvik
