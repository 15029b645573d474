#pragma once

// Rows of `messages` and `memories` to and from their records, used inside the caller's read
// or write transaction.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory/recall_snippet.hpp"
#include "memory/sqlite.hpp"
#include "model/chat_message.hpp"
#include "model/memory_record.hpp"

namespace tarvik {

// The columns every message read selects, in this order (the rowid last).
inline constexpr std::string_view messageColumns = "id, role, text, created_at, related_thread_ids, rowid";
// The columns every fact read selects, in this order (the rowid last).
inline constexpr std::string_view memoryColumns =
    "id, kind, text, confidence, importance, source, created_at, updated_at, last_accessed_at, evidence_json, "
    "is_pinned, is_user_edited, rowid";

// Throws invalidMessageRole, invalidMessageID or invalidMessageThreadLinks.
ChatMessage decodeMessageRow(const SqliteStatement& row);
// Throws invalidMemoryKind, invalidMemoryID or invalidMemoryEvidence. The fact is made through
// MemoryRecord's constructor, so it is bounded like any other; evidence items this build cannot
// read are dropped and counted in the log.
MemoryRecord decodeMemoryRow(const SqliteStatement& row);

// The thread links of a message as stored: NULL for none.
std::optional<std::string> encodedThreadIDs(const ChatMessage& message);
std::string encodedEvidence(const std::vector<MemoryEvidence>& evidence);

// Inserts the messages under the session id; an id already stored keeps its row.
void insertMessages(SqliteConnection& connection, const std::vector<ChatMessage>& messages,
                    const std::string& sessionID);

RecallSnippet messageSnippet(const ChatMessage& message);
// Source memory, the fact's id and update time, its text, "distilled <kind>".
RecallSnippet memorySnippet(const MemoryRecord& memory);

}  // namespace tarvik
