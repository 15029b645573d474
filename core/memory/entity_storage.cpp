// The memory store's entities: every judgement a version, the newest of a token open.

#include <algorithm>

#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"

namespace tarvik {

namespace {

constexpr std::string_view entityColumns =
    "source_id, name, kind, token, reason, context_count, app_count, first_observed_at, last_observed_at, "
    "judged_at, valid_from, valid_through, source_observation_ids";

std::string joinedIDs(const std::vector<std::string>& ids) {
    std::string joined;
    for (const std::string& id : ids) {
        if (!joined.empty()) joined += ' ';
        joined += id;
    }
    return joined;
}

std::vector<std::string> splitIDs(const std::string& joined) {
    std::vector<std::string> ids;
    size_t start = 0;
    while (start <= joined.size()) {
        const size_t space = std::min(joined.find(' ', start), joined.size());
        if (space > start) ids.push_back(joined.substr(start, space - start));
        start = space + 1;
    }
    return ids;
}

// Never fails on content: an unknown kind reads as `other`, stray spaces are dropped.
Entity decodeEntityRow(const SqliteStatement& row) {
    std::optional<Date> validThrough;
    if (const std::optional<double> seconds = row.optionalReal(11)) validThrough = Date{*seconds};
    return Entity::make({
        .id = row.text(0),
        .name = row.text(1),
        .kind = enumFromRaw<EntityKind>(row.text(2)).value_or(EntityKind::other),
        .token = row.text(3),
        .reason = row.text(4),
        .contextCount = row.int64(5),
        .appCount = row.int64(6),
        .firstObservedAt = Date{row.real(7)},
        .lastObservedAt = Date{row.real(8)},
        .judgedAt = Date{row.real(9)},
        .validFrom = Date{row.real(10)},
        .validThrough = validThrough,
        .sourceObservationIDs = splitIDs(row.text(12)),
    });
}

std::vector<Entity> decodeEntityRows(SqliteStatement& statement) {
    std::vector<Entity> entities;
    while (statement.step()) entities.push_back(decodeEntityRow(statement));
    return entities;
}

}  // namespace

void MemoryStore::recordEntity(const Entity& entity) {
    queue_.sync([&] {
        // Like every writer of new data: refused during a reset, otherwise stored, reopening the
        // file after a finished reset.
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        SqliteConnection& connection = reopenedConnection();
        SqliteTransaction transaction(connection);
        SqliteStatement close = connection.prepare(
            "UPDATE entities SET valid_through = ? WHERE token = ? AND valid_through IS NULL");
        close.bindAll(entity.validFrom.secondsSince1970, entity.token);
        close.run();

        std::optional<double> validThrough;
        if (entity.validThrough) validThrough = entity.validThrough->secondsSince1970;
        SqliteStatement insert = connection.prepare(
            "INSERT OR IGNORE INTO entities (source_id, token, name, kind, reason, context_count, app_count, "
            "first_observed_at, last_observed_at, judged_at, valid_from, valid_through, source_observation_ids) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bindAll(entity.id, entity.token, entity.name, rawValue(entity.kind), entity.reason, entity.contextCount,
                       entity.appCount, entity.firstObservedAt.secondsSince1970,
                       entity.lastObservedAt.secondsSince1970, entity.judgedAt.secondsSince1970,
                       entity.validFrom.secondsSince1970, validThrough, joinedIDs(entity.sourceObservationIDs));
        insert.run();
        transaction.commit();
    });
}

std::vector<Entity> MemoryStore::openEntities(int64_t limit) {
    const int64_t clamped = std::clamp<int64_t>(limit, 1, 200);
    return withConnection([&](SqliteConnection* connection) -> std::vector<Entity> {
        if (!connection) return {};
        SqliteStatement statement = connection->prepare(
            "SELECT " + std::string(entityColumns) +
            " FROM entities WHERE valid_through IS NULL "
            "ORDER BY app_count DESC, context_count DESC, last_observed_at DESC LIMIT ?");
        statement.bind(1, clamped);
        return decodeEntityRows(statement);
    });
}

std::vector<Entity> MemoryStore::entityHistory(const std::string& token) {
    return withConnection([&](SqliteConnection* connection) -> std::vector<Entity> {
        if (!connection) return {};
        SqliteStatement statement = connection->prepare("SELECT " + std::string(entityColumns) +
                                                        " FROM entities WHERE token = ? ORDER BY valid_from ASC, id ASC");
        statement.bind(1, token);
        return decodeEntityRows(statement);
    });
}

std::set<std::string> MemoryStore::judgedEntityTokens() {
    return withConnection([](SqliteConnection* connection) -> std::set<std::string> {
        if (!connection) return {};
        SqliteStatement statement = connection->prepare("SELECT DISTINCT token FROM entities");
        std::set<std::string> tokens;
        while (statement.step()) tokens.insert(statement.text(0));
        return tokens;
    });
}

}  // namespace tarvik
