#include "memory/memory_schema.hpp"

#include <algorithm>
#include <set>

#include <unicode/uchar.h>

#include "capture/observation_text.hpp"
#include "foundation/json.hpp"
#include "foundation/log.hpp"
#include "foundation/regex.hpp"
#include "foundation/text.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/observation_index.hpp"
#include "memory/observation_rows.hpp"

namespace tarvik {

namespace {

constexpr std::string_view migrationTable = "memory_migrations";

bool tableExists(SqliteConnection& connection, std::string_view table) {
    SqliteStatement statement = connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    statement.bind(1, table);
    return statement.step();
}

bool columnExists(SqliteConnection& connection, std::string_view table, std::string_view column) {
    SqliteStatement statement = connection.prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    statement.bindAll(table, column);
    return statement.step();
}

// Full-text tables over a base table's own rows, kept in step by triggers.
std::string externalContentSearch(std::string_view fts, std::string_view base, std::string_view rowid,
                                  const std::vector<std::string_view>& columns) {
    std::string list;
    std::string newValues;
    std::string oldValues;
    for (const std::string_view column : columns) {
        list += ", " + std::string(column);
        newValues += ", new." + std::string(column);
        oldValues += ", old." + std::string(column);
    }
    const std::string f(fts);
    const std::string b(base);
    const std::string r(rowid);
    return "CREATE VIRTUAL TABLE " + f + " USING fts5(" + list.substr(2) + ", content='" + b + "', content_rowid='" +
           r + "');\n" + "CREATE TRIGGER " + f + "_after_insert AFTER INSERT ON " + b + " BEGIN INSERT INTO " + f +
           "(rowid" + list + ") VALUES (new." + r + newValues + "); END;\n" + "CREATE TRIGGER " + f +
           "_after_delete AFTER DELETE ON " + b + " BEGIN INSERT INTO " + f + "(" + f + ", rowid" + list +
           ") VALUES ('delete', old." + r + oldValues + "); END;\n" + "CREATE TRIGGER " + f +
           "_after_update AFTER UPDATE ON " + b + " BEGIN INSERT INTO " + f + "(" + f + ", rowid" + list +
           ") VALUES ('delete', old." + r + oldValues + "); INSERT INTO " + f + "(rowid" + list + ") VALUES (new." +
           r + newValues + "); END;\n" + "INSERT INTO " + f + "(" + f + ") VALUES ('rebuild');\n";
}

// Window titles as the activity segmentation keys them; used only by the task-link keys of
// migration 15, which migration 29 drops again.
std::string undecoratedTitle(const std::string& title) {
    static const Regex patterns[] = {
        Regex(R"(^\s*\(\d+\)\s*)", {.caseInsensitive = true}),
        Regex(R"(\s*[–—-]\s*(?:Audio playing|Camera in use|Microphone in use)\s*$)", {.caseInsensitive = true}),
        Regex(R"(\s*[–—-]\s*(?:Google Chrome|Chromium|Safari|Firefox|Microsoft Edge|Brave|Arc)\s*$)",
              {.caseInsensitive = true}),
    };
    std::string result = title;
    for (const Regex& pattern : patterns) {
        while (true) {
            std::string next = pattern.replacing(result, "");
            if (next == result) break;
            result = std::move(next);
        }
    }
    result = text::trimmingWhiteSpaceAndNewlines(result);
    return result.empty() ? title : result;
}

bool isLetterOrNumber(std::string_view cluster) {
    const std::u32string scalars = text::scalars(cluster);
    if (scalars.empty()) return false;
    const auto scalar = static_cast<UChar32>(scalars.front());
    return u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string stableTitle(const std::string& title) {
    const std::vector<std::string> clusters = text::graphemes(title);
    size_t first = 0;
    size_t last = clusters.size();
    while (first < last && !isLetterOrNumber(clusters[first])) ++first;
    while (last > first && !isLetterOrNumber(clusters[last - 1])) --last;
    std::string kept;
    for (size_t i = first; i < last; ++i) kept += clusters[i];
    kept = text::trimmingWhiteSpaceAndNewlines(kept);
    return kept.empty() ? text::trimmingWhiteSpaceAndNewlines(title) : kept;
}

std::string taskLinkContextKey(const std::string& appName, const std::string& windowName) {
    return ObservationText::contextKey(text::trimmingWhiteSpaceAndNewlines(appName),
                                       stableTitle(undecoratedTitle(windowName)));
}

void indexTaskLinkContexts(SqliteConnection& connection) {
    connection.execute(
        "ALTER TABLE task_links ADD COLUMN first_context_key TEXT NOT NULL DEFAULT '';"
        "ALTER TABLE task_links ADD COLUMN second_context_key TEXT NOT NULL DEFAULT '';");
    SqliteStatement rows = connection.prepare(
        "SELECT source_id, first_app_name, first_window_name, second_app_name, second_window_name FROM task_links");
    SqliteStatement update =
        connection.prepare("UPDATE task_links SET first_context_key = ?, second_context_key = ? WHERE source_id = ?");
    while (rows.step()) {
        update.bindAll(taskLinkContextKey(rows.text(1), rows.text(2)), taskLinkContextKey(rows.text(3), rows.text(4)),
                       rows.text(0));
        update.run();
        update.reset();
    }
    connection.execute(
        "CREATE INDEX task_links_first_context ON task_links(first_context_key);"
        "CREATE INDEX task_links_second_context ON task_links(second_context_key);");
}

// An evidence list that parses as an array of objects, or nothing.
std::optional<Json> evidenceObjects(const std::string& text) {
    Json evidence = Json::parse(text, nullptr, false);
    if (evidence.is_discarded() || !evidence.is_array()) return std::nullopt;
    for (const Json& item : evidence) {
        if (!item.is_object()) return std::nullopt;
    }
    return evidence;
}

void removeInferredBeliefs(SqliteConnection& connection) {
    SqliteStatement rows = connection.prepare(
        "SELECT id, evidence_json FROM memories WHERE source != 'conversation' AND is_pinned = 0 AND is_user_edited = 0");
    std::vector<std::string> doomed;
    while (rows.step()) {
        const std::optional<Json> evidence = evidenceObjects(rows.text(1));
        if (!evidence) continue;
        const bool statedByPerson = std::any_of(evidence->begin(), evidence->end(), [](const Json& item) {
            const auto basis = item.find("basis");
            return basis != item.end() && basis->is_string() && basis->get<std::string>() == "userStatement";
        });
        if (!statedByPerson) doomed.push_back(rows.text(0));
    }
    SqliteStatement remove = connection.prepare("DELETE FROM memories WHERE id = ?");
    for (const std::string& id : doomed) {
        remove.bind(1, id);
        remove.run();
        remove.reset();
    }
}

void dropObservationIndexTriggers(SqliteConnection& connection) {
    std::vector<std::string> triggers;
    {
        SqliteStatement statement = connection.prepare(
            "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'observations' "
            "AND instr(name, 'observations_fts') > 0");
        while (statement.step()) triggers.push_back(statement.text(0));
    }
    for (const std::string& trigger : triggers) {
        // Trigger names come from the file's own schema; quote them as identifiers.
        std::string quoted = "\"";
        for (const char c : trigger) quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
        connection.execute("DROP TRIGGER " + quoted + "\"");
    }
}

// Replaces the first form of the observation index with one keyed by the capture's rowid that
// indexes every capture's full text, also for captures stored as deltas.
void reindexObservationsByRowid(SqliteConnection& connection) {
    dropObservationIndexTriggers(connection);
    connection.execute("DROP TABLE IF EXISTS observations_fts");
    createObservationIndex(connection);

    SqliteStatement rows = connection.prepare(
        "SELECT id, " + std::string(captureTextColumns) + ", app_name, window_name FROM observations ORDER BY id");
    SqliteStatement insert =
        connection.prepare("INSERT INTO observations_fts(rowid, text, app_name, window_name) VALUES (?, ?, ?, ?)");
    // Bases come before their deltas in id order, so a bounded cache of recent texts serves
    // every chain however many captures the file holds.
    RebuiltTextCache cache;
    while (rows.step()) {
        const StoredCaptureText stored = readCaptureText(rows, 1);
        std::string text;
        try {
            text = rebuildObservationText(connection, stored, &cache);
        } catch (const MemoryStoreError& error) {
            if (error.kind() != MemoryStoreError::Case::observationChainBroken) throw;
            // One capture that cannot be rebuilt must not keep the whole memory from opening: it
            // stays searchable by its stored lines and names.
            log(storageSubsystem, "memory-store", LogLevel::error,
                "Indexed a stored capture that cannot be rebuilt by its stored lines: {}", {stored.sourceID});
            text = stored.text;
        }
        insert.bindAll(rows.int64(0), text, rows.text(7), rows.text(8));
        insert.run();
        insert.reset();
    }
}

// Files indexed before the index became contentless keep a copy of every capture's text inside
// the index. The copy holds exactly what was indexed, so the new index is filled from it.
void dropObservationIndexCopy(SqliteConnection& connection) {
    if (!observationIndexKeepsText(connection)) return;
    dropObservationIndexTriggers(connection);
    connection.execute(
        "ALTER TABLE observations_fts RENAME TO observations_fts_copy;");
    createObservationIndex(connection);
    connection.execute(
        "INSERT INTO observations_fts(rowid, text, app_name, window_name) "
        "SELECT rowid, text, app_name, window_name FROM observations_fts_copy ORDER BY rowid;"
        "DROP TABLE observations_fts_copy;");
}

std::vector<MemoryMigration> storeMigrations() {
    const auto sql = [](std::string statements) {
        return [statements = std::move(statements)](SqliteConnection& connection) { connection.execute(statements); };
    };
    std::vector<MemoryMigration> migrations;
    migrations.push_back({"createObservations",
                          sql("CREATE TABLE observations ("
                              "id INTEGER PRIMARY KEY, source_id TEXT NOT NULL UNIQUE, captured_at REAL NOT NULL, "
                              "app_name TEXT NOT NULL, window_name TEXT NOT NULL, text TEXT NOT NULL, "
                              "text_hash INTEGER NOT NULL, source TEXT NOT NULL);"
                              "CREATE INDEX observations_captured_at ON observations(captured_at);"
                              "CREATE INDEX observations_app_captured_at ON observations(app_name, captured_at);" +
                              externalContentSearch("observations_fts", "observations", "id",
                                                    {"text", "app_name", "window_name"}))});
    migrations.push_back({"createMessages",
                          sql("CREATE TABLE messages (id TEXT PRIMARY KEY, role TEXT NOT NULL, text TEXT NOT NULL, "
                              "created_at REAL NOT NULL, session_id TEXT NOT NULL);"
                              "CREATE INDEX messages_created_at ON messages(created_at);" +
                              externalContentSearch("messages_fts", "messages", "rowid", {"text"}))});
    migrations.push_back({"createMemories",
                          sql("CREATE TABLE memories (id TEXT PRIMARY KEY, kind TEXT NOT NULL, text TEXT NOT NULL, "
                              "confidence REAL NOT NULL, importance REAL NOT NULL, source TEXT NOT NULL, "
                              "created_at REAL NOT NULL, updated_at REAL NOT NULL, last_accessed_at REAL);"
                              "CREATE INDEX memories_updated_at ON memories(updated_at);" +
                              externalContentSearch("memories_fts", "memories", "rowid", {"text"}))});
    migrations.push_back(
        {"addMessageThreadLinks", sql("ALTER TABLE messages ADD COLUMN related_thread_ids TEXT;")});
    migrations.push_back({"addMemoryTrustMetadata",
                          sql("ALTER TABLE memories ADD COLUMN evidence_json TEXT NOT NULL DEFAULT '[]';"
                              "ALTER TABLE memories ADD COLUMN is_pinned BOOLEAN NOT NULL DEFAULT 0;"
                              "ALTER TABLE memories ADD COLUMN is_user_edited BOOLEAN NOT NULL DEFAULT 0;")});
    migrations.push_back({"addMemoryReviewTime", sql("ALTER TABLE memories ADD COLUMN last_reviewed_at REAL;")});
    migrations.push_back({"addMessageBriefRows", sql("ALTER TABLE messages ADD COLUMN brief_rows TEXT;")});
    migrations.push_back(
        {"createActivityEvents",
         sql("CREATE TABLE activity_events (id INTEGER PRIMARY KEY, source_id TEXT NOT NULL UNIQUE, "
             "occurred_at REAL NOT NULL, kind TEXT NOT NULL, bundle_identifier TEXT, app_name TEXT, "
             "window_title TEXT, detail TEXT);"
             "CREATE INDEX activity_events_occurred_at ON activity_events(occurred_at);"
             "CREATE INDEX activity_events_kind_occurred_at ON activity_events(kind, occurred_at);")});
    migrations.push_back(
        {"indexObservationRecurrence",
         sql("CREATE INDEX observations_text_hash_captured_at ON observations(text_hash, captured_at);")});
    migrations.push_back({"deltaEncodeObservations",
                          sql("ALTER TABLE observations ADD COLUMN delta_base TEXT;"
                              "ALTER TABLE observations ADD COLUMN delta_prefix INTEGER;"
                              "ALTER TABLE observations ADD COLUMN delta_suffix INTEGER;"
                              "ALTER TABLE observations ADD COLUMN delta_changed_lines INTEGER;"
                              "ALTER TABLE observations ADD COLUMN chain_depth INTEGER NOT NULL DEFAULT 0;"
                              "CREATE INDEX observations_delta_base ON observations(delta_base);")});
    migrations.push_back(
        {"createActivitySegments",
         sql("CREATE TABLE activity_episodes (id INTEGER PRIMARY KEY, source_id TEXT NOT NULL UNIQUE, "
             "started_at REAL NOT NULL, ended_at REAL NOT NULL, boundary TEXT);"
             "CREATE INDEX activity_episodes_started_at ON activity_episodes(started_at);"
             "CREATE TABLE activity_segments (id INTEGER PRIMARY KEY, source_id TEXT NOT NULL UNIQUE, "
             "episode_source_id TEXT NOT NULL, started_at REAL NOT NULL, ended_at REAL NOT NULL, "
             "app_name TEXT NOT NULL, window_name TEXT NOT NULL, context_key TEXT NOT NULL, "
             "observation_count INTEGER NOT NULL);"
             "CREATE INDEX activity_segments_started_at ON activity_segments(started_at);"
             "CREATE INDEX activity_segments_context_started_at ON activity_segments(context_key, started_at);"
             "CREATE INDEX activity_segments_episode ON activity_segments(episode_source_id);"
             "CREATE TABLE activity_segment_observations (segment_source_id TEXT NOT NULL, "
             "observation_source_id TEXT NOT NULL, PRIMARY KEY (segment_source_id, observation_source_id));"
             "CREATE INDEX activity_segment_observations_observation "
             "ON activity_segment_observations(observation_source_id);"
             "CREATE TABLE activity_transitions (id INTEGER PRIMARY KEY, source_id TEXT NOT NULL UNIQUE, "
             "episode_source_id TEXT NOT NULL, from_segment_source_id TEXT NOT NULL, "
             "to_segment_source_id TEXT NOT NULL, occurred_at REAL NOT NULL);"
             "CREATE INDEX activity_transitions_occurred_at ON activity_transitions(occurred_at);"
             "CREATE INDEX activity_transitions_episode ON activity_transitions(episode_source_id);")});
    migrations.push_back(
        {"createTaskLinks",
         sql("CREATE TABLE task_links (id INTEGER PRIMARY KEY, source_id TEXT NOT NULL UNIQUE, "
             "pair_key TEXT NOT NULL, first_app_name TEXT NOT NULL, first_window_name TEXT NOT NULL, "
             "second_app_name TEXT NOT NULL, second_window_name TEXT NOT NULL, is_same_task BOOLEAN NOT NULL, "
             "task_label TEXT NOT NULL, reason TEXT NOT NULL, transition_ids TEXT NOT NULL, "
             "segment_ids TEXT NOT NULL, co_access_count INTEGER NOT NULL, judged_at REAL NOT NULL, "
             "evidence_last_observed_at REAL NOT NULL, valid_from REAL NOT NULL, valid_through REAL);"
             "CREATE INDEX task_links_pair_judged_at ON task_links(pair_key, judged_at);"
             "CREATE INDEX task_links_valid_from ON task_links(valid_from);")});
    migrations.push_back(
        {"createEntities",
         sql("CREATE TABLE entities (id INTEGER PRIMARY KEY, source_id TEXT NOT NULL UNIQUE, token TEXT NOT NULL, "
             "name TEXT NOT NULL, kind TEXT NOT NULL, reason TEXT NOT NULL, context_count INTEGER NOT NULL, "
             "app_count INTEGER NOT NULL, first_observed_at REAL NOT NULL, last_observed_at REAL NOT NULL, "
             "judged_at REAL NOT NULL, valid_from REAL NOT NULL, valid_through REAL, "
             "source_observation_ids TEXT NOT NULL);"
             "CREATE INDEX entities_token ON entities(token);"
             "CREATE INDEX entities_valid_from ON entities(valid_from);")});
    migrations.push_back(
        {"createWorkArcs",
         sql("CREATE TABLE work_arcs (id INTEGER PRIMARY KEY, source_id TEXT NOT NULL UNIQUE, "
             "started_at REAL NOT NULL, ended_at REAL NOT NULL, recorded_at REAL NOT NULL, title TEXT NOT NULL, "
             "summary TEXT NOT NULL, source_observation_ids TEXT NOT NULL);"
             "CREATE INDEX work_arcs_started_at ON work_arcs(started_at);")});
    migrations.push_back({"indexTaskLinkContexts", indexTaskLinkContexts});
    migrations.push_back({"addMessageBriefOrigin", sql("ALTER TABLE messages ADD COLUMN brief_origin TEXT;")});
    migrations.push_back({"addObservationSourceMetadata",
                          sql("ALTER TABLE observations ADD COLUMN bundle_identifier TEXT;"
                              "ALTER TABLE observations ADD COLUMN document_url TEXT;"
                              "ALTER TABLE observations ADD COLUMN content_links_json TEXT;"
                              "ALTER TABLE observations ADD COLUMN links_truncated INTEGER NOT NULL DEFAULT 0;")});
    migrations.push_back(
        {"addObservationStructure",
         sql("ALTER TABLE observations ADD COLUMN source_identity_json TEXT;"
             "ALTER TABLE observations ADD COLUMN text_blocks_json TEXT;"
             "ALTER TABLE observations ADD COLUMN text_blocks_truncated INTEGER NOT NULL DEFAULT 0;")});
    migrations.push_back({"addActivitySourceIdentity",
                          sql("ALTER TABLE activity_events ADD COLUMN source_identity_json TEXT;"
                              "ALTER TABLE activity_events ADD COLUMN document_url TEXT;")});
    // A damaged identity JSON is skipped rather than failing the migration, which would keep
    // the whole memory from opening.
    const std::string identityColumns =
        " SET source_process_id = json_extract(source_identity_json, '$.processIdentifier'), "
        "source_process_started_at = json_extract(source_identity_json, '$.processStartedAt') + 978307200.0, "
        "source_window_id = json_extract(source_identity_json, '$.windowIdentifier') "
        "WHERE source_identity_json IS NOT NULL AND json_valid(source_identity_json);";
    migrations.push_back(
        {"addEvidenceDelivery",
         sql("ALTER TABLE observations ADD COLUMN source_process_id INTEGER;"
             "ALTER TABLE observations ADD COLUMN source_process_started_at DOUBLE;"
             "ALTER TABLE observations ADD COLUMN source_window_id TEXT;"
             "ALTER TABLE observations ADD COLUMN delivery_generation TEXT;"
             "ALTER TABLE observations ADD COLUMN delivery_status TEXT;"
             "ALTER TABLE activity_events ADD COLUMN source_process_id INTEGER;"
             "ALTER TABLE activity_events ADD COLUMN source_process_started_at DOUBLE;"
             "ALTER TABLE activity_events ADD COLUMN source_window_id TEXT;"
             "ALTER TABLE activity_events ADD COLUMN delivery_generation TEXT;"
             "ALTER TABLE activity_events ADD COLUMN delivery_status TEXT;"
             "CREATE TABLE evidence_delivery_audit (id INTEGER PRIMARY KEY CHECK (id = 1), "
             "analyzed_observations INTEGER NOT NULL DEFAULT 0, analyzed_actions INTEGER NOT NULL DEFAULT 0, "
             "deleted_pending INTEGER NOT NULL DEFAULT 0, retention_expired_pending INTEGER NOT NULL DEFAULT 0, "
             "assembly_failures INTEGER NOT NULL DEFAULT 0);"
             "INSERT INTO evidence_delivery_audit (id) VALUES (1);"
             "UPDATE observations" +
             identityColumns + "UPDATE activity_events" + identityColumns +
             "CREATE INDEX observations_delivery ON observations(delivery_generation, delivery_status, captured_at);"
             "CREATE INDEX activity_events_delivery "
             "ON activity_events(delivery_generation, delivery_status, occurred_at);"
             "CREATE INDEX observations_source_snapshot ON observations(source_process_id, "
             "source_process_started_at, source_window_id, document_url, captured_at);")});
    migrations.push_back(
        {"addReconciliationAttempts",
         sql("CREATE TABLE reconciliation_attempts (id TEXT PRIMARY KEY, occurred_at REAL NOT NULL, "
             "model_version TEXT NOT NULL, prompt_version TEXT NOT NULL, schema_version TEXT NOT NULL, "
             "decisions_json TEXT NOT NULL, rejection_codes_json TEXT NOT NULL, "
             "applied_mutation_ids_json TEXT NOT NULL, persistence_outcome TEXT NOT NULL);"
             "CREATE TABLE reconciliation_attempt_sources (audit_id TEXT NOT NULL "
             "REFERENCES reconciliation_attempts(id) ON DELETE CASCADE, source_id TEXT NOT NULL, "
             "PRIMARY KEY (audit_id, source_id));"
             "CREATE INDEX reconciliation_attempt_sources_source ON reconciliation_attempt_sources(source_id);"
             "CREATE INDEX reconciliation_attempts_occurred_at ON reconciliation_attempts(occurred_at);")});
    migrations.push_back(
        {"addObservationCaptureContext", sql("ALTER TABLE observations ADD COLUMN capture_context TEXT;")});
    migrations.push_back(
        {"createAccounts",
         sql("CREATE TABLE accounts (id INTEGER PRIMARY KEY, source_id TEXT NOT NULL UNIQUE, tier TEXT NOT NULL, "
             "window_start REAL NOT NULL, window_end REAL NOT NULL, written_at REAL NOT NULL, title TEXT NOT NULL, "
             "markdown TEXT NOT NULL, source_ids TEXT NOT NULL, links TEXT NOT NULL);"
             "CREATE INDEX accounts_window_start ON accounts(window_start);"
             "CREATE INDEX accounts_tier_window_start ON accounts(tier, window_start);")});
    migrations.push_back(
        {"createAccountsSearch", sql(externalContentSearch("accounts_fts", "accounts", "id", {"title", "markdown"}))});
    migrations.push_back({"dropWorkArcs", sql("DROP TABLE IF EXISTS work_arcs;")});
    migrations.push_back(
        {"stripTypedTextFromActivityEvents",
         sql("UPDATE activity_events SET detail = CASE WHEN instr(detail, ': ') > 0 "
             "THEN substr(detail, 1, instr(detail, ': ') - 1) ELSE NULL END "
             "WHERE kind = 'keyboard.text_input' AND detail IS NOT NULL;")});
    migrations.push_back({"dropUnsupportedBeliefEvidence", removeUnsupportedBeliefEvidence});
    migrations.push_back(
        {"createEffortAccounts",
         sql("CREATE TABLE effort_accounts (id INTEGER PRIMARY KEY, source_id TEXT NOT NULL UNIQUE, "
             "span_start REAL NOT NULL, span_end REAL NOT NULL, written_at REAL NOT NULL, title TEXT NOT NULL, "
             "markdown TEXT NOT NULL);"
             "CREATE INDEX effort_accounts_span_start ON effort_accounts(span_start);")});
    migrations.push_back({"dropTaskLinks", sql("DROP TABLE IF EXISTS task_links;")});
    migrations.push_back({"removeInferredBeliefs", removeInferredBeliefs});
    migrations.push_back({"reindexObservationsByRowid", reindexObservationsByRowid});
    migrations.push_back(
        {"addReconciliationAttemptDrops",
         sql("ALTER TABLE reconciliation_attempts ADD COLUMN dropped_items_json TEXT NOT NULL DEFAULT '[]';")});
    migrations.push_back({"dropObservationIndexCopy", dropObservationIndexCopy});
    return migrations;
}

}  // namespace

MemoryMigrator::MemoryMigrator(std::vector<MemoryMigration> migrations) : migrations_(std::move(migrations)) {
    for (const MemoryMigration& migration : migrations_) identifiers_.push_back(migration.identifier);
}

const MemoryMigrator& MemoryMigrator::shared() {
    static const MemoryMigrator migrator(storeMigrations());
    return migrator;
}

std::vector<std::string> MemoryMigrator::appliedIdentifiers(SqliteConnection& connection) const {
    std::vector<std::string> applied;
    if (!tableExists(connection, migrationTable)) return applied;
    SqliteStatement statement = connection.prepare("SELECT identifier FROM memory_migrations");
    while (statement.step()) applied.push_back(statement.text(0));
    return applied;
}

bool MemoryMigrator::hasBeenSuperseded(SqliteConnection& connection) const {
    for (const std::string& identifier : appliedIdentifiers(connection)) {
        if (std::find(identifiers_.begin(), identifiers_.end(), identifier) == identifiers_.end()) return true;
    }
    return false;
}

void MemoryMigrator::migrate(SqliteConnection& connection, std::optional<std::string_view> upTo) const {
    connection.execute("CREATE TABLE IF NOT EXISTS memory_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
    const std::vector<std::string> appliedList = appliedIdentifiers(connection);
    const std::set<std::string> applied(appliedList.begin(), appliedList.end());
    for (const MemoryMigration& migration : migrations_) {
        if (!applied.contains(migration.identifier)) {
            SqliteTransaction transaction(connection);
            migration.apply(connection);
            SqliteStatement record = connection.prepare("INSERT INTO memory_migrations (identifier) VALUES (?)");
            record.bind(1, migration.identifier);
            record.run();
            transaction.commit();
        }
        if (upTo && migration.identifier == *upTo) return;
    }
}

void removeUnsupportedBeliefEvidence(SqliteConnection& connection) {
    if (!tableExists(connection, "memories") || !columnExists(connection, "memories", "evidence_json")) return;
    static const std::set<std::string> supportedSources{"message", "memory", "account"};
    std::vector<std::pair<std::string, std::string>> rewrites;
    {
        SqliteStatement rows = connection.prepare("SELECT id, evidence_json FROM memories");
        while (rows.step()) {
            const std::optional<Json> evidence = evidenceObjects(rows.text(1));
            if (!evidence) continue;
            Json kept = Json::array();
            for (const Json& item : *evidence) {
                const auto source = item.find("source");
                if (source != item.end() && source->is_string() && supportedSources.contains(source->get<std::string>())) {
                    kept.push_back(item);
                }
            }
            if (kept.size() != evidence->size()) rewrites.emplace_back(rows.text(0), dumpJson(kept));
        }
    }
    SqliteStatement update = connection.prepare("UPDATE memories SET evidence_json = ? WHERE id = ?");
    for (const auto& [id, evidence] : rewrites) {
        update.bindAll(evidence, id);
        update.run();
        update.reset();
    }
}

}  // namespace tarvik
