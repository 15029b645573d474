// The memory store's chat messages and remembered facts: rows, storage, pages, searches, the
// replacement of the set of facts and the start-up loads.

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "foundation/log.hpp"
#include "foundation/text.hpp"
#include "memory/conversation_rows.hpp"
#include "memory/full_text_pattern.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"

namespace tarvik {

namespace {

constexpr std::string_view category = "memory-store";
constexpr double lowestTime = -std::numeric_limits<double>::max();
constexpr double highestTime = std::numeric_limits<double>::max();

enum MessageColumn { messageID, messageRole, messageText, messageCreatedAt, messageThreadLinks };
enum MemoryColumn {
    memoryID,
    memoryKind,
    memoryText,
    memoryConfidence,
    memoryImportance,
    memorySource,
    memoryCreatedAt,
    memoryUpdatedAt,
    memoryLastAccessedAt,
    memoryEvidence,
    memoryIsPinned,
    memoryIsUserEdited,
};

int64_t clampPage(int64_t limit) { return std::clamp<int64_t>(limit, 1, 100); }

std::vector<Uuid> decodedThreadIDs(const std::optional<std::string>& stored) {
    if (!stored || stored->empty()) return {};
    std::vector<Uuid> ids;
    try {
        const Json links = parseJson(*stored);
        if (!links.is_array()) throw MemoryStoreError::invalidMessageThreadLinks(*stored);
        for (const Json& link : links) {
            if (!link.is_string()) throw MemoryStoreError::invalidMessageThreadLinks(*stored);
            const std::optional<Uuid> id = Uuid::parse(link.get<std::string>());
            if (!id) throw MemoryStoreError::invalidMessageThreadLinks(*stored);
            ids.push_back(*id);
        }
    } catch (const DecodingError&) {
        throw MemoryStoreError::invalidMessageThreadLinks(*stored);
    }
    return ids;
}

std::vector<MemoryEvidence> decodedEvidence(const std::string& stored) {
    Json list;
    try {
        list = parseJson(stored);
    } catch (const DecodingError&) {
        throw MemoryStoreError::invalidMemoryEvidence(stored);
    }
    if (!list.is_array()) throw MemoryStoreError::invalidMemoryEvidence(stored);
    std::vector<MemoryEvidence> items;
    int64_t skipped = 0;
    const DecodingContext context{.lossReport = nullptr, .dates = DateEncoding::secondsSince2001};
    for (const Json& element : list) {
        try {
            items.push_back(JsonReader(element, context).read<MemoryEvidence>());
        } catch (const DecodingError&) {
            ++skipped;
        }
    }
    if (skipped > 0) {
        log(storageSubsystem, category, LogLevel::error, "Skipped {} belief evidence items this build cannot read.",
            {skipped});
    }
    return items;
}

// Runs the decoder; a row it cannot read is logged and skipped.
template <class Decode>
auto readable(Decode&& decode, const SqliteStatement& row, std::string_view description)
    -> std::optional<decltype(decode(row))> {
    try {
        return decode(row);
    } catch (const Error& error) {
        log(storageSubsystem, category, LogLevel::error, "Skipped an unreadable {} row while opening local memory: {}",
            {description, Private{error.what()}});
        return std::nullopt;
    }
}

void insertMemory(SqliteStatement& insert, const MemoryRecord& memory) {
    insert.bindAll(memory.id.text(), rawValue(memory.kind), memory.text, memory.confidence, memory.importance,
                   memory.source, memory.createdAt.secondsSince1970, memory.updatedAt.secondsSince1970);
    if (memory.lastAccessedAt) {
        insert.bind(9, memory.lastAccessedAt->secondsSince1970);
    } else {
        insert.bindNull(9);
    }
    insert.bind(10, encodedEvidence(memory.evidence));
    insert.bind(11, memory.isPinned);
    insert.bind(12, memory.isUserEdited);
    insert.run();
    insert.reset();
}

constexpr std::string_view insertMemorySQL =
    "INSERT INTO memories (id, kind, text, confidence, importance, source, created_at, updated_at, "
    "last_accessed_at, evidence_json, is_pinned, is_user_edited) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(id) ";

void storeLegacyMemories(SqliteConnection& connection, const std::vector<MemoryRecord>& memories) {
    SqliteTransaction transaction(connection);
    SqliteStatement insert = connection.prepare(std::string(insertMemorySQL) + "DO NOTHING");
    for (const MemoryRecord& memory : memories) insertMemory(insert, memory);
    transaction.commit();
}

std::vector<ChatMessage> loadRecentMessages(SqliteConnection& connection, std::optional<Date> after, int64_t limit) {
    SqliteStatement statement = connection.prepare(
        "SELECT " + std::string(messageColumns) +
        " FROM messages WHERE created_at >= ? ORDER BY created_at DESC, rowid DESC LIMIT ?");
    statement.bindAll(after ? after->secondsSince1970 : lowestTime, std::clamp<int64_t>(limit, 1, 500));
    std::vector<ChatMessage> messages;
    while (statement.step()) {
        if (auto message = readable(decodeMessageRow, statement, "message")) messages.push_back(std::move(*message));
    }
    std::reverse(messages.begin(), messages.end());
    return messages;
}

std::vector<MemoryRecord> loadAllMemories(SqliteConnection& connection) {
    SqliteStatement statement = connection.prepare("SELECT " + std::string(memoryColumns) +
                                                   " FROM memories ORDER BY importance DESC, updated_at DESC, rowid DESC");
    std::vector<MemoryRecord> memories;
    while (statement.step()) {
        if (auto memory = readable(decodeMemoryRow, statement, "belief")) memories.push_back(std::move(*memory));
    }
    return memories;
}

}  // namespace

ChatMessage decodeMessageRow(const SqliteStatement& row) {
    const std::string roleText = row.text(messageRole);
    const std::optional<MessageRole> role = enumFromRaw<MessageRole>(roleText);
    if (!role) throw MemoryStoreError::invalidMessageRole(roleText);
    const std::string idText = row.text(messageID);
    const std::optional<Uuid> id = Uuid::parse(idText);
    if (!id) throw MemoryStoreError::invalidMessageID(idText);
    const std::vector<Uuid> links = decodedThreadIDs(row.optionalText(messageThreadLinks));

    ChatMessage message;
    message.id = *id;
    message.role = *role;
    message.text = row.text(messageText);
    message.createdAt = Date{row.real(messageCreatedAt)};
    if (!links.empty()) {
        message.relatedThreadID = links.front();
        message.relatedThreadIDs = links;
    }
    return message;
}

MemoryRecord decodeMemoryRow(const SqliteStatement& row) {
    const std::string kindText = row.text(memoryKind);
    const std::optional<MemoryKind> kind = enumFromRaw<MemoryKind>(kindText);
    if (!kind) throw MemoryStoreError::invalidMemoryKind(kindText);
    const std::string idText = row.text(memoryID);
    const std::optional<Uuid> id = Uuid::parse(idText);
    if (!id) throw MemoryStoreError::invalidMemoryID(idText);

    MemoryRecordFields memory;
    memory.id = *id;
    memory.kind = *kind;
    if (const std::optional<double> accessed = row.optionalReal(memoryLastAccessedAt)) {
        memory.lastAccessedAt = Date{*accessed};
    }
    memory.evidence = decodedEvidence(row.text(memoryEvidence));
    memory.text = row.text(memoryText);
    memory.confidence = row.real(memoryConfidence);
    memory.importance = row.real(memoryImportance);
    memory.source = row.text(memorySource);
    memory.createdAt = Date{row.real(memoryCreatedAt)};
    memory.updatedAt = Date{row.real(memoryUpdatedAt)};
    memory.isPinned = row.int64(memoryIsPinned) != 0;
    memory.isUserEdited = row.int64(memoryIsUserEdited) != 0;
    return MemoryRecord(std::move(memory));
}

std::optional<std::string> encodedThreadIDs(const ChatMessage& message) {
    std::vector<Uuid> links;
    if (message.relatedThreadIDs) {
        links = *message.relatedThreadIDs;
    } else if (message.relatedThreadID) {
        links = {*message.relatedThreadID};
    }
    if (links.empty()) return std::nullopt;
    Json list = Json::array();
    for (const Uuid& id : links) list.push_back(id.text());
    return dumpJson(list);
}

std::string encodedEvidence(const std::vector<MemoryEvidence>& evidence) {
    const JsonEncoder encoder(DateEncoding::secondsSince2001);
    Json list = Json::array();
    for (const MemoryEvidence& item : evidence) list.push_back(encoder.encode(item));
    return dumpJson(list);
}

void insertMessages(SqliteConnection& connection, const std::vector<ChatMessage>& messages,
                    const std::string& sessionID) {
    SqliteStatement insert = connection.prepare(
        "INSERT INTO messages (id, role, text, created_at, session_id, related_thread_ids) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO NOTHING");
    for (const ChatMessage& message : messages) {
        insert.bindAll(message.id.text(), rawValue(message.role), message.text, message.createdAt.secondsSince1970,
                       sessionID, encodedThreadIDs(message));
        insert.run();
        insert.reset();
    }
}

RecallSnippet messageSnippet(const ChatMessage& message) {
    return RecallSnippet{.source = RecallSourceKind::message,
                         .sourceID = message.id.text(),
                         .timestamp = message.createdAt,
                         .text = message.text,
                         .context = "chat " + std::string(rawValue(message.role))};
}

RecallSnippet memorySnippet(const MemoryRecord& memory) {
    return RecallSnippet{.source = RecallSourceKind::memory,
                         .sourceID = memory.id.text(),
                         .timestamp = memory.updatedAt,
                         .text = memory.text,
                         .context = "distilled " + std::string(rawValue(memory.kind))};
}

void MemoryStore::runStartupLoads(const StartupLoads& loads) {
    SqliteConnection& connection = *connection_;
    if (!loads.legacyMemories.empty()) storeLegacyMemories(connection, loads.legacyMemories);
    if (!loads.legacyMessages.empty()) {
        SqliteTransaction transaction(connection);
        insertMessages(connection, loads.legacyMessages, loads.legacySessionID);
        transaction.commit();
    }
    initialRecentMessages_ = loadRecentMessages(connection, loads.recentMessagesAfter, loads.recentMessageLimit);
    if (initialRecentMessages_.empty() && loads.initialMessage) {
        SqliteTransaction transaction(connection);
        insertMessages(connection, {*loads.initialMessage}, "initial-greeting");
        transaction.commit();
        initialRecentMessages_ = loadRecentMessages(connection, loads.recentMessagesAfter, loads.recentMessageLimit);
    }
    initialMemories_ = loadAllMemories(connection);
}

void MemoryStore::storeMessages(const std::vector<ChatMessage>& messages, const std::string& sessionID) {
    if (messages.empty()) return;
    queue_.sync([&] {
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        SqliteConnection& connection = reopenedConnection();
        SqliteTransaction transaction(connection);
        insertMessages(connection, messages, sessionID);
        transaction.commit();
    });
}

std::vector<ChatMessage> MemoryStore::messages(const Uuid& before, int64_t limit) {
    const int64_t clamped = clampPage(limit);
    return withConnection([&](SqliteConnection* connection) -> std::vector<ChatMessage> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        SqliteStatement anchor = connection->prepare("SELECT rowid, created_at FROM messages WHERE id = ?");
        anchor.bind(1, before.text());
        if (!anchor.step()) return {};
        const int64_t anchorRow = anchor.int64(0);
        const double anchorTime = anchor.real(1);
        SqliteStatement statement = connection->prepare(
            "SELECT " + std::string(messageColumns) +
            " FROM messages WHERE created_at < ? OR (created_at = ? AND rowid < ?) "
            "ORDER BY created_at DESC, rowid DESC LIMIT ?");
        statement.bindAll(anchorTime, anchorTime, anchorRow, clamped);
        std::vector<ChatMessage> page;
        while (statement.step()) page.push_back(decodeMessageRow(statement));
        read.commit();
        std::reverse(page.begin(), page.end());
        return page;
    });
}

std::vector<ChatMessage> MemoryStore::searchMessages(std::string_view text, std::optional<Date> from,
                                                     std::optional<Date> through, int64_t limit) {
    const int64_t clamped = clampPage(limit);
    const double lower = from ? from->secondsSince1970 : lowestTime;
    const double upper = through ? through->secondsSince1970 : highestTime;
    const std::optional<std::string> pattern = FullTextPattern::allTokens(text);
    return withConnection([&](SqliteConnection* connection) -> std::vector<ChatMessage> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        std::string columns;
        for (const std::string_view column : {"id", "role", "text", "created_at", "related_thread_ids", "rowid"}) {
            columns += (columns.empty() ? "messages." : ", messages.") + std::string(column);
        }
        SqliteStatement statement =
            pattern ? connection->prepare("SELECT " + columns +
                                          " FROM messages JOIN messages_fts ON messages_fts.rowid = messages.rowid "
                                          "WHERE messages_fts MATCH ? AND messages.created_at >= ? AND "
                                          "messages.created_at <= ? ORDER BY messages.created_at DESC, "
                                          "messages.rowid DESC LIMIT ?")
                    : connection->prepare("SELECT " + std::string(messageColumns) +
                                          " FROM messages WHERE created_at >= ? AND created_at <= ? "
                                          "ORDER BY created_at DESC, rowid DESC LIMIT ?");
        if (pattern) {
            statement.bindAll(*pattern, lower, upper, clamped);
        } else {
            statement.bindAll(lower, upper, clamped);
        }
        std::vector<ChatMessage> found;
        while (statement.step()) found.push_back(decodeMessageRow(statement));
        read.commit();
        return found;
    });
}

void MemoryStore::replaceMemories(const std::vector<MemoryRecord>& memories) {
    queue_.sync([&] {
        if (!acceptsWrites_) throw MemoryStoreError::resetInProgress();
        SqliteConnection& connection = reopenedConnection();
        SqliteTransaction transaction(connection);

        std::unordered_set<std::string> kept;
        for (const MemoryRecord& memory : memories) kept.insert(memory.id.text());
        // A fact the start-up load could not read never reached the person or the brain, so its
        // absence from the list is no choice to forget it: only readable facts are removed.
        std::vector<std::string> removed;
        {
            SqliteStatement stored = connection.prepare("SELECT " + std::string(memoryColumns) + " FROM memories");
            while (stored.step()) {
                const std::string id = stored.text(memoryID);
                if (kept.contains(id)) continue;
                try {
                    decodeMemoryRow(stored);
                    removed.push_back(id);
                } catch (const MemoryStoreError&) {
                    log(storageSubsystem, category, LogLevel::error,
                        "Kept an unreadable belief row while replacing beliefs.");
                }
            }
        }
        SqliteStatement remove = connection.prepare("DELETE FROM memories WHERE id = ?");
        for (const std::string& id : removed) {
            remove.bind(1, id);
            remove.run();
            remove.reset();
        }

        SqliteStatement upsert = connection.prepare(
            std::string(insertMemorySQL) +
            "DO UPDATE SET kind = excluded.kind, text = excluded.text, confidence = excluded.confidence, "
            "importance = excluded.importance, source = excluded.source, created_at = excluded.created_at, "
            "updated_at = excluded.updated_at, last_accessed_at = excluded.last_accessed_at, "
            "evidence_json = excluded.evidence_json, is_pinned = excluded.is_pinned, "
            "is_user_edited = excluded.is_user_edited");
        for (const MemoryRecord& memory : memories) insertMemory(upsert, memory);
        transaction.commit();
    });
}

std::vector<MemoryRecord> MemoryStore::searchMemories(std::string_view text, int64_t limit) {
    const int64_t clamped = clampPage(limit);
    const std::optional<std::string> pattern = FullTextPattern::allTokens(text);
    return withConnection([&](SqliteConnection* connection) -> std::vector<MemoryRecord> {
        if (!connection) return {};
        SqliteTransaction read(*connection, SqliteTransaction::Kind::read);
        std::string columns;
        for (const std::string_view column :
             {"id", "kind", "text", "confidence", "importance", "source", "created_at", "updated_at",
              "last_accessed_at", "evidence_json", "is_pinned", "is_user_edited", "rowid"}) {
            columns += (columns.empty() ? "memories." : ", memories.") + std::string(column);
        }
        SqliteStatement statement =
            pattern ? connection->prepare("SELECT " + columns +
                                          " FROM memories JOIN memories_fts ON memories_fts.rowid = memories.rowid "
                                          "WHERE memories_fts MATCH ? ORDER BY bm25(memories_fts) ASC, "
                                          "memories.updated_at DESC LIMIT ?")
                    : connection->prepare("SELECT " + std::string(memoryColumns) +
                                          " FROM memories ORDER BY updated_at DESC, rowid DESC LIMIT ?");
        if (pattern) {
            statement.bindAll(*pattern, clamped);
        } else {
            statement.bindAll(clamped);
        }
        std::vector<MemoryRecord> found;
        while (statement.step()) found.push_back(decodeMemoryRow(statement));
        read.commit();
        return found;
    });
}

}  // namespace tarvik
