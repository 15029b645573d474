// The memory store's activity events: storing them (input actions as pending evidence of the
// generation they arrived under) and reading them back by time and by id.

#include <algorithm>

#include "memory/activity_event_rows.hpp"
#include "memory/id_lists.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/valid_text.hpp"

namespace tarvik {

namespace {

constexpr size_t idLookupLimit = 40;

std::string identityJSON(const ObservationSourceIdentity& identity) {
    return dumpJson(JsonEncoder(DateEncoding::secondsSince2001).encode(identity));
}

// Events reach the file as well-formed UTF-8, like captures.
ActivityEvent withValidText(const ActivityEvent& event) {
    ActivityEvent valid = event;
    valid.id = validText(event.id);
    valid.bundleIdentifier = validText(event.bundleIdentifier);
    valid.appName = validText(event.appName);
    valid.windowTitle = validText(event.windowTitle);
    valid.detail = validText(event.detail);
    valid.documentURL = validText(event.documentURL);
    valid.sourceIdentity.windowIdentifier = validText(event.sourceIdentity.windowIdentifier);
    return valid;
}

}  // namespace

ActivityEvent decodeActivityEventRow(const SqliteStatement& row) {
    const std::string kindName = row.text(2);
    const std::optional<ActivityEventKind> kind = enumFromRaw<ActivityEventKind>(kindName);
    if (!kind) throw MemoryStoreError::invalidActivityEventKind(kindName);
    ObservationSourceIdentity identity;
    if (!row.isNull(7)) {
        const Json json = parseJson(row.text(7));
        identity = JsonReader(json, DecodingContext{.dates = DateEncoding::secondsSince2001})
                       .read<ObservationSourceIdentity>();
    }
    return ActivityEvent{
        .id = row.text(0),
        .timestamp = Date{row.real(1)},
        .kind = *kind,
        .bundleIdentifier = row.optionalText(3),
        .appName = row.optionalText(4),
        .windowTitle = row.optionalText(5),
        .detail = row.optionalText(6),
        .sourceIdentity = std::move(identity),
        .documentURL = row.optionalText(8),
    };
}

void MemoryStore::storeActivityEvents(const std::vector<ActivityEvent>& events,
                                      const std::optional<std::string>& deliveryGeneration) {
    if (events.empty()) return;
    queue_.sync([&] {
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        admitDeliveryGeneration(deliveryGeneration);
        SqliteConnection& connection = reopenedConnection();

        SqliteTransaction transaction(connection);
        SqliteStatement insert = connection.prepare(
            "INSERT OR IGNORE INTO activity_events (source_id, occurred_at, kind, bundle_identifier, app_name, "
            "window_title, detail, source_identity_json, document_url, source_process_id, source_process_started_at, "
            "source_window_id, delivery_generation, delivery_status) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const ActivityEvent& given : events) {
            const ActivityEvent event = withValidText(given);
            const ObservationSourceIdentity& identity = event.sourceIdentity;
            std::optional<int64_t> processID;
            if (identity.processIdentifier) processID = *identity.processIdentifier;
            std::optional<double> processStartedAt;
            if (identity.processStartedAt) processStartedAt = identity.processStartedAt->secondsSince1970;
            std::optional<std::string> status;
            if (deliveryGeneration && isPhysicalInput(event.kind)) status = "pending";
            insert.bindAll(event.id, event.timestamp.secondsSince1970, rawValue(event.kind), event.bundleIdentifier,
                           event.appName, event.windowTitle, event.detail, identityJSON(identity), event.documentURL,
                           processID, processStartedAt, identity.windowIdentifier, deliveryGeneration, status);
            insert.run();
            insert.reset();
        }
        transaction.commit();
    });
}

std::vector<ActivityEvent> MemoryStore::activityEvents(Date from, Date through, int64_t limit) {
    const int64_t clamped = std::clamp<int64_t>(limit, 1, 1000);
    return withConnection([&](SqliteConnection* connection) -> std::vector<ActivityEvent> {
        if (!connection) return {};
        SqliteStatement statement = connection->prepare(
            "SELECT " + std::string(activityEventColumns) +
            " FROM activity_events WHERE occurred_at >= ? AND occurred_at <= ? "
            "ORDER BY occurred_at DESC, id DESC LIMIT ?");
        statement.bindAll(from.secondsSince1970, through.secondsSince1970, clamped);
        std::vector<ActivityEvent> events;
        while (statement.step()) events.push_back(decodeActivityEventRow(statement));
        return events;
    });
}

std::vector<ActivityEvent> MemoryStore::activityEventsWithIDs(const std::vector<std::string>& ids) {
    std::vector<std::string> wanted = IdLists::distinct(ids);
    if (wanted.size() > idLookupLimit) wanted.resize(idLookupLimit);
    if (wanted.empty()) return {};
    std::vector<ActivityEvent> events = withConnection([&](SqliteConnection* connection) {
        std::vector<ActivityEvent> found;
        if (!connection) return found;
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        SqliteStatement statement = connection->prepare("SELECT " + std::string(activityEventColumns) +
                                                         " FROM activity_events WHERE source_id = ?");
        for (const std::string& id : wanted) {
            statement.bind(1, id);
            if (statement.step()) found.push_back(decodeActivityEventRow(statement));
            statement.reset();
        }
        read.commit();
        return found;
    });
    std::sort(events.begin(), events.end(), [](const ActivityEvent& a, const ActivityEvent& b) {
        if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
        return a.id < b.id;
    });
    return events;
}

}  // namespace tarvik
