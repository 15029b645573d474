// The memory store's half of evidence delivery: handing out pending captures and input actions
// of a generation in batches, checking that they are still deliverable, acknowledging a
// receipt exactly once, setting aside what could not be assembled, and the running totals.

#include <algorithm>
#include <unordered_map>

#include "memory/activity_event_rows.hpp"
#include "memory/evidence_delivery_rows.hpp"
#include "memory/id_lists.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/observation_rows.hpp"
#include "memory/reconciliation_attempt_rows.hpp"

namespace tarvik {

namespace {

constexpr std::string_view pending = "pending";

std::string_view tableName(EvidenceTable table) {
    return table == EvidenceTable::observations ? "observations" : "activity_events";
}

std::string_view columnName(DeletedEvidenceCounter counter) {
    return counter == DeletedEvidenceCounter::deletedPending ? "deleted_pending" : "retention_expired_pending";
}

// Rows of the table among the distinct ids that are pending under the generation.
int64_t pendingCount(SqliteConnection& connection, EvidenceTable table, const std::vector<std::string>& ids,
                     const std::string& generation) {
    int64_t total = 0;
    IdLists::forEachChunk(ids, [&](std::span<const std::string> chunk) {
        SqliteStatement count = connection.prepare(
            "SELECT COUNT(*) FROM " + std::string(tableName(table)) +
            " WHERE delivery_generation = ? AND delivery_status = ? AND source_id IN (" +
            IdLists::placeholders(chunk.size()) + ")");
        int index = 0;
        count.bind(++index, generation);
        count.bind(++index, pending);
        index = IdLists::bind(count, index, chunk);
        if (count.step()) total += count.optionalInt64(0).value_or(0);
    });
    return total;
}

// Moves the distinct ids still pending under the generation to `status`; the rows changed.
int64_t settlePending(SqliteConnection& connection, EvidenceTable table, const std::vector<std::string>& ids,
                      const std::string& generation, std::string_view status) {
    int64_t changed = 0;
    IdLists::forEachChunk(ids, [&](std::span<const std::string> chunk) {
        SqliteStatement update = connection.prepare(
            "UPDATE " + std::string(tableName(table)) +
            " SET delivery_status = ? WHERE delivery_generation = ? AND delivery_status = ? AND source_id IN (" +
            IdLists::placeholders(chunk.size()) + ")");
        int index = 0;
        update.bind(++index, status);
        update.bind(++index, generation);
        update.bind(++index, pending);
        index = IdLists::bind(update, index, chunk);
        update.run();
        changed += connection.changes();
    });
    return changed;
}

struct SnapshotRow {
    Observation observation;
    std::optional<std::string> status;
    std::optional<std::string> generation;
};

// The latest capture of the action's window at or before `until`, in any delivery state.
std::optional<SnapshotRow> snapshotObservation(SqliteConnection& connection, SqliteStatement& lookup,
                                               const ActivityEvent& action, Date until, RebuiltTextCache& cache) {
    const ObservationSourceIdentity& identity = action.sourceIdentity;
    if (!identity.isAvailable()) return std::nullopt;
    lookup.bindAll(static_cast<int64_t>(*identity.processIdentifier), identity.processStartedAt->secondsSince1970,
                   *identity.windowIdentifier, action.documentURL, until.secondsSince1970);
    std::optional<SnapshotRow> found;
    if (lookup.step()) {
        const int statusColumn = lookup.columnCount() - 2;
        found = SnapshotRow{decodeObservationRow(connection, lookup, &cache), lookup.optionalText(statusColumn),
                            lookup.optionalText(statusColumn + 1)};
    }
    lookup.reset();
    return found;
}

struct Candidate {
    EvidenceDeliveryUnit unit;
    // For an action: the event and the capture showing its screen, if any.
    const ActivityEvent* action = nullptr;
    std::optional<Observation> snapshot{};
};

}  // namespace

int64_t evidenceCount(SqliteConnection& connection, EvidenceTable table, const std::vector<std::string>& ids) {
    int64_t total = 0;
    IdLists::forEachChunk(IdLists::distinct(ids), [&](std::span<const std::string> chunk) {
        SqliteStatement count = connection.prepare("SELECT COUNT(*) FROM " + std::string(tableName(table)) +
                                                   " WHERE source_id IN (" + IdLists::placeholders(chunk.size()) + ")");
        IdLists::bind(count, 0, chunk);
        if (count.step()) total += count.optionalInt64(0).value_or(0);
    });
    return total;
}

void incrementDeliveryAudit(SqliteConnection& connection, DeletedEvidenceCounter counter, int64_t amount) {
    if (amount <= 0) return;
    const std::string column(columnName(counter));
    SqliteStatement update =
        connection.prepare("UPDATE evidence_delivery_audit SET " + column + " = " + column + " + ? WHERE id = 1");
    update.bind(1, amount);
    update.run();
}

EvidenceDeliveryBacklog MemoryStore::evidenceDeliveryBacklog(const std::string& generation, Date asOf) {
    if (generation.empty()) return {};
    return withConnection([&](SqliteConnection* connection) -> EvidenceDeliveryBacklog {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        SqliteStatement observations = connection->prepare(
            "SELECT COUNT(*), MIN(captured_at) FROM observations WHERE delivery_generation = ? "
            "AND delivery_status = ? AND captured_at <= ? AND (source = ?) = ?");
        const auto countObservations = [&](bool background) {
            observations.bindAll(generation, pending, asOf.secondsSince1970, backgroundObservationSource, background);
            observations.step();
            std::pair result{observations.optionalInt64(0).value_or(0), observations.optionalReal(1)};
            observations.reset();
            return result;
        };
        const auto [foreground, earliestForeground] = countObservations(false);
        const int64_t background = countObservations(true).first;

        SqliteStatement actions = connection->prepare(
            "SELECT COUNT(*), MIN(occurred_at) FROM activity_events WHERE delivery_generation = ? "
            "AND delivery_status = ? AND occurred_at <= ?");
        actions.bindAll(generation, pending, asOf.secondsSince1970);
        actions.step();
        const int64_t actionCount = actions.optionalInt64(0).value_or(0);
        const std::optional<double> earliestAction = actions.optionalReal(1);
        read.commit();

        EvidenceDeliveryBacklog backlog{
            .foregroundObservationCount = foreground,
            .backgroundObservationCount = background,
            .actionEventCount = actionCount,
        };
        std::optional<double> earliest = earliestForeground;
        if (earliestAction && (!earliest || *earliestAction < *earliest)) earliest = earliestAction;
        if (earliest) backlog.earliestForegroundOrActionAt = Date{*earliest};
        return backlog;
    });
}

EvidenceDeliveryBatch MemoryStore::pendingEvidenceDelivery(const std::string& generation, bool includeBackground,
                                                           Date asOf, int64_t observationLimit, int64_t actionLimit) {
    const auto observationCap = static_cast<size_t>(std::clamp<int64_t>(observationLimit, 1, 20));
    const auto actionCap = static_cast<size_t>(std::clamp<int64_t>(actionLimit, 1, 40));
    if (generation.empty()) return {};
    return withConnection([&](SqliteConnection* connection) -> EvidenceDeliveryBatch {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        RebuiltTextCache cache;

        SqliteStatement observationQuery = connection->prepare(
            "SELECT " + std::string(observationColumns) +
            " FROM observations WHERE delivery_generation = ? AND delivery_status = ? AND captured_at <= ? "
            "AND (? OR source IS NOT ?) ORDER BY captured_at ASC, source_id ASC LIMIT ?");
        observationQuery.bindAll(generation, pending, asOf.secondsSince1970, includeBackground,
                                 backgroundObservationSource, static_cast<int64_t>(observationCap));
        std::vector<Observation> pendingObservations;
        // A capture whose text cannot be rebuilt is left out (and logged), as every read does, so
        // it cannot hold back the delivery of the rest of its generation.
        while (observationQuery.step()) {
            if (auto observation = decodeReadableObservationRow(*connection, observationQuery, &cache)) {
                pendingObservations.push_back(std::move(*observation));
            }
        }
        std::unordered_map<std::string, const Observation*> pendingByID;
        for (const Observation& observation : pendingObservations) pendingByID.emplace(observation.id, &observation);

        SqliteStatement actionQuery = connection->prepare(
            "SELECT " + std::string(activityEventColumns) +
            " FROM activity_events WHERE delivery_generation = ? AND delivery_status = ? AND occurred_at <= ? "
            "ORDER BY occurred_at ASC, source_id ASC LIMIT ?");
        actionQuery.bindAll(generation, pending, asOf.secondsSince1970, static_cast<int64_t>(actionCap));
        std::vector<ActivityEvent> pendingActions;
        while (actionQuery.step()) pendingActions.push_back(decodeActivityEventRow(actionQuery));

        std::vector<Candidate> candidates;
        for (const Observation& observation : pendingObservations) {
            candidates.push_back({EvidenceDeliveryUnit::observation(observation.id, observation.timestamp,
                                                                    observation.source == backgroundObservationSource)});
        }
        SqliteStatement lookup = connection->prepare(
            "SELECT " + std::string(observationColumns) +
            ", delivery_status, delivery_generation FROM observations WHERE source_process_id = ? "
            "AND source_process_started_at = ? AND source_window_id = ? AND document_url IS ? AND captured_at <= ? "
            "ORDER BY captured_at DESC, source_id DESC LIMIT 1");
        for (const ActivityEvent& action : pendingActions) {
            std::optional<SnapshotRow> snapshot =
                snapshotObservation(*connection, lookup, action, std::min(action.timestamp, asOf), cache);
            // Its screen is pending but not in this batch: it waits for a batch that can show it.
            if (snapshot && snapshot->status == pending && snapshot->generation == generation &&
                !pendingByID.contains(snapshot->observation.id)) {
                continue;
            }
            Candidate candidate{EvidenceDeliveryUnit::action(action.id, action.timestamp), &action};
            if (snapshot) candidate.snapshot = std::move(snapshot->observation);
            candidates.push_back(std::move(candidate));
        }
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return EvidenceDeliveryBatch::precedes(a.unit, b.unit);
        });

        EvidenceDeliveryBatch batch;
        std::map<std::string, Observation> table;
        for (const Candidate& candidate : candidates) {
            const std::string& id = candidate.unit.id();
            if (candidate.unit.isObservation()) {
                if (!table.contains(id)) {
                    if (table.size() >= observationCap) continue;
                    table.emplace(id, *pendingByID.at(id));
                }
                batch.pendingObservationIDs.push_back(id);
                batch.units.push_back(candidate.unit);
                continue;
            }
            if (batch.actions.size() >= actionCap) continue;
            if (candidate.snapshot) {
                const std::string& screen = candidate.snapshot->id;
                if (!table.contains(screen)) {
                    if (table.size() >= observationCap) continue;
                    table.emplace(screen, *candidate.snapshot);
                    batch.reusedObservationIDs.insert(screen);
                }
                batch.actionSnapshotIDs[id] = screen;
            }
            batch.actions.push_back(*candidate.action);
            batch.units.push_back(candidate.unit);
        }
        for (const std::string& id : batch.pendingObservationIDs) batch.reusedObservationIDs.erase(id);

        for (auto& [id, observation] : table) batch.observations.push_back(std::move(observation));
        std::stable_sort(batch.observations.begin(), batch.observations.end(),
                         [](const Observation& a, const Observation& b) {
                             if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
                             return a.id < b.id;
                         });
        read.commit();
        return batch;
    });
}

bool MemoryStore::containsPendingEvidence(const std::vector<std::string>& observationIDs,
                                          const std::vector<std::string>& actionEventIDs,
                                          const std::string& generation) {
    const std::vector<std::string> observations = IdLists::distinct(observationIDs);
    const std::vector<std::string> actions = IdLists::distinct(actionEventIDs);
    return withConnection([&](SqliteConnection* connection) {
        if (!connection) return observations.empty() && actions.empty();
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        const bool allPending =
            pendingCount(*connection, EvidenceTable::observations, observations, generation) ==
                static_cast<int64_t>(observations.size()) &&
            pendingCount(*connection, EvidenceTable::activityEvents, actions, generation) ==
                static_cast<int64_t>(actions.size());
        read.commit();
        return allPending;
    });
}

bool MemoryStore::validateEvidenceDelivery(const EvidenceDeliveryBatch& batch, const std::string& generation) {
    std::vector<std::string> shown;
    for (const Observation& observation : batch.observations) shown.push_back(observation.id);
    shown = IdLists::distinct(shown);
    const std::vector<std::string> pendingIDs = IdLists::distinct(batch.pendingObservationIDs);
    const std::vector<std::string> actionIDs = IdLists::distinct(batch.actionEventIDs());
    return queue_.sync([&] {
        if (!activeEvidenceDeliveryGeneration_ || *activeEvidenceDeliveryGeneration_ != generation) return false;
        if (!connection_) return false;
        SqliteConnection& connection = *connection_;
        SqliteTransaction read(connection, SqliteTransaction::Kind::read);
        const bool deliverable =
            evidenceCount(connection, EvidenceTable::observations, shown) == static_cast<int64_t>(shown.size()) &&
            pendingCount(connection, EvidenceTable::observations, pendingIDs, generation) ==
                static_cast<int64_t>(pendingIDs.size()) &&
            pendingCount(connection, EvidenceTable::activityEvents, actionIDs, generation) ==
                static_cast<int64_t>(actionIDs.size());
        read.commit();
        return deliverable;
    });
}

void MemoryStore::acknowledgeEvidenceDelivery(const EvidenceApplicationReceipt& receipt) {
    const std::vector<std::string> observations = IdLists::distinct(receipt.observationIDs);
    const std::vector<std::string> actions = IdLists::distinct(receipt.actionEventIDs);
    const std::string& token = receipt.boundary.resetToken;
    queue_.sync([&] {
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        if (!connection_) return;
        SqliteConnection& connection = *connection_;
        SqliteTransaction transaction(connection);
        if (receipt.reconciliationAudit) {
            insertReconciliationAttempt(
                connection, {.id = receipt.id, .occurredAt = receipt.appliedAt, .details = *receipt.reconciliationAudit});
        }
        const int64_t analyzedObservations =
            settlePending(connection, EvidenceTable::observations, observations, token, "analyzed");
        const int64_t analyzedActions =
            settlePending(connection, EvidenceTable::activityEvents, actions, token, "analyzed");
        SqliteStatement audit = connection.prepare(
            "UPDATE evidence_delivery_audit SET analyzed_observations = analyzed_observations + ?, "
            "analyzed_actions = analyzed_actions + ? WHERE id = 1");
        audit.bindAll(analyzedObservations, analyzedActions);
        audit.run();
        transaction.commit();
    });
}

void MemoryStore::recordEvidenceAssemblyFailure(const EvidenceDeliveryUnit& unit, const std::string& generation) {
    const EvidenceTable table = unit.isObservation() ? EvidenceTable::observations : EvidenceTable::activityEvents;
    queue_.sync([&] {
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        if (!connection_) return;
        SqliteConnection& connection = *connection_;
        SqliteTransaction transaction(connection);
        const int64_t retired = settlePending(connection, table, {unit.id()}, generation, "assembly_failed");
        if (retired > 0) {
            SqliteStatement audit = connection.prepare(
                "UPDATE evidence_delivery_audit SET assembly_failures = assembly_failures + ? WHERE id = 1");
            audit.bind(1, retired);
            audit.run();
        }
        transaction.commit();
    });
}

EvidenceDeliveryAudit MemoryStore::evidenceDeliveryAudit() {
    return withConnection([](SqliteConnection* connection) -> EvidenceDeliveryAudit {
        if (!connection) return {};
        SqliteStatement statement = connection->prepare(
            "SELECT analyzed_observations, analyzed_actions, deleted_pending, retention_expired_pending, "
            "assembly_failures FROM evidence_delivery_audit WHERE id = 1");
        if (!statement.step()) return {};
        return {
            .analyzedObservationCount = statement.int64(0),
            .analyzedActionCount = statement.int64(1),
            .deletedPendingCount = statement.int64(2),
            .retentionExpiredPendingCount = statement.int64(3),
            .assemblyFailureCount = statement.int64(4),
        };
    });
}

}  // namespace tarvik
