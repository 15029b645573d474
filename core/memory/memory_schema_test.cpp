#include "memory/memory_schema.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "memory/memory_store.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::TempDataFolder;

std::set<std::string> schemaNames(SqliteConnection& connection, const std::string& type) {
    SqliteStatement statement =
        connection.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'");
    statement.bind(1, type);
    std::set<std::string> names;
    while (statement.step()) names.insert(statement.text(0));
    return names;
}

int64_t count(SqliteConnection& connection, const std::string& sql) {
    SqliteStatement statement = connection.prepare(sql);
    statement.step();
    return statement.int64(0);
}

TEST(MemorySchema, MigrationIdentifiersInOrder) {
    const std::vector<std::string> expected = {
        "createObservations", "createMessages", "createMemories", "addMessageThreadLinks", "addMemoryTrustMetadata",
        "addMemoryReviewTime", "addMessageBriefRows", "createActivityEvents", "indexObservationRecurrence",
        "deltaEncodeObservations", "createActivitySegments", "createTaskLinks", "createEntities", "createWorkArcs",
        "indexTaskLinkContexts", "addMessageBriefOrigin", "addObservationSourceMetadata", "addObservationStructure",
        "addActivitySourceIdentity", "addEvidenceDelivery", "addReconciliationAttempts",
        "addObservationCaptureContext", "createAccounts", "createAccountsSearch", "dropWorkArcs",
        "stripTypedTextFromActivityEvents", "dropUnsupportedBeliefEvidence", "createEffortAccounts", "dropTaskLinks",
        "removeInferredBeliefs", "reindexObservationsByRowid", "addReconciliationAttemptDrops",
        "dropObservationIndexCopy"};
    EXPECT_EQ(MemoryStore::migrationIdentifiers(), expected);
}

TEST(MemorySchema, NewFileCarriesTheWholeSchema) {
    TempDataFolder folder;
    MemoryStore store(folder / "memory.sqlite");
    store.withConnection([](SqliteConnection* connection) {
        std::vector<std::string> applied = MemoryStore::migrator().appliedIdentifiers(*connection);
        std::sort(applied.begin(), applied.end());
        std::vector<std::string> all = MemoryStore::migrationIdentifiers();
        std::sort(all.begin(), all.end());
        EXPECT_EQ(applied, all);

        const std::set<std::string> tables = schemaNames(*connection, "table");
        for (const char* table : {"observations", "messages", "memories", "activity_events", "activity_episodes",
                                  "activity_segments", "activity_segment_observations", "activity_transitions",
                                  "entities", "evidence_delivery_audit", "reconciliation_attempts",
                                  "reconciliation_attempt_sources", "accounts", "effort_accounts", "observations_fts",
                                  "messages_fts", "memories_fts", "accounts_fts"}) {
            EXPECT_TRUE(tables.contains(table)) << table;
        }
        EXPECT_FALSE(tables.contains("task_links"));
        EXPECT_FALSE(tables.contains("work_arcs"));

        const std::set<std::string> indexes = schemaNames(*connection, "index");
        for (const char* index :
             {"observations_captured_at", "observations_app_captured_at", "observations_text_hash_captured_at",
              "observations_delta_base", "observations_delivery", "observations_source_snapshot",
              "messages_created_at", "memories_updated_at", "activity_events_occurred_at",
              "activity_events_kind_occurred_at", "activity_events_delivery", "activity_episodes_started_at",
              "activity_segments_started_at", "activity_segments_context_started_at", "activity_segments_episode",
              "activity_segment_observations_observation", "activity_transitions_occurred_at",
              "activity_transitions_episode", "entities_token", "entities_valid_from",
              "reconciliation_attempt_sources_source", "reconciliation_attempts_occurred_at", "accounts_window_start",
              "accounts_tier_window_start", "effort_accounts_span_start"}) {
            EXPECT_TRUE(indexes.contains(index)) << index;
        }
        const std::set<std::string> triggers = schemaNames(*connection, "trigger");
        for (const char* trigger : {"observations_fts_insert", "observations_fts_delete", "observations_fts_update"}) {
            EXPECT_TRUE(triggers.contains(trigger)) << trigger;
        }

        EXPECT_EQ(count(*connection,
                        "SELECT COUNT(*) FROM evidence_delivery_audit WHERE id = 1 AND analyzed_observations = 0 AND "
                        "analyzed_actions = 0 AND deleted_pending = 0 AND retention_expired_pending = 0 AND "
                        "assembly_failures = 0"),
                  1);
        EXPECT_EQ(count(*connection, "SELECT COUNT(*) FROM evidence_delivery_audit"), 1);
        try {
            connection->execute("INSERT INTO evidence_delivery_audit (id) VALUES (2)");
            ADD_FAILURE() << "a second audit row was accepted";
        } catch (const SqliteError& error) {
            EXPECT_EQ(error.primaryCode(), 19);  // SQLITE_CONSTRAINT
        }

        // Foreign keys are enforced on the store's connection.
        connection->execute(
            "INSERT INTO reconciliation_attempts (id, occurred_at, model_version, prompt_version, schema_version, "
            "decisions_json, rejection_codes_json, applied_mutation_ids_json, persistence_outcome) "
            "VALUES ('A', 1, 'm', 'p', 's', '[]', '[]', '[]', 'saved');"
            "INSERT INTO reconciliation_attempt_sources (audit_id, source_id) VALUES ('A', 'obs-1'), ('A', 'obs-2');"
            "DELETE FROM reconciliation_attempts WHERE id = 'A';");
        EXPECT_EQ(count(*connection, "SELECT COUNT(*) FROM reconciliation_attempt_sources"), 0);
        EXPECT_EQ(count(*connection, "SELECT COUNT(*) FROM reconciliation_attempts WHERE dropped_items_json = '[]'"), 0);
    });
}

// A file written by an earlier build: stopped at migration 19, with data each later migration
// rewrites.
class EarlyFile : public ::testing::Test {
protected:
    void SetUp() override {
        SqliteConnection connection(path);
        const MemoryMigrator& migrator = MemoryStore::migrator();
        migrator.migrate(connection, "createWorkArcs");
        connection.execute(
            "INSERT INTO task_links (source_id, pair_key, first_app_name, first_window_name, second_app_name, "
            "second_window_name, is_same_task, task_label, reason, transition_ids, segment_ids, co_access_count, "
            "judged_at, evidence_last_observed_at, valid_from) VALUES ('T1', 'k', '  Google Chrome ', "
            "'(2) Inbox - Gmail - Google Chrome', 'Mail', '\u2014 Drafts \u2014', 1, 'l', 'r', '[]', '[]', 1, 1, 1, 1)");
        migrator.migrate(connection, "addActivitySourceIdentity");
        EXPECT_EQ(migrator.appliedIdentifiers(connection).size(), 19u);
        {
            SqliteStatement keys = connection.prepare("SELECT first_context_key, second_context_key FROM task_links");
            ASSERT_TRUE(keys.step());
            taskLinkKeys = {keys.text(0), keys.text(1)};
        }

        connection.execute(
            "INSERT INTO observations (source_id, captured_at, app_name, window_name, text, text_hash, source, "
            "source_identity_json) VALUES ('full', 100, 'Editor', 'Notes', 'quarterly plan\nbudget draft\nfooter', 0, "
            "'accessibility', '{\"processIdentifier\":321,\"processStartedAt\":60.5,\"windowIdentifier\":\"w9\"}');"
            "INSERT INTO observations (source_id, captured_at, app_name, window_name, text, text_hash, source, "
            "delta_base, delta_prefix, delta_suffix, delta_changed_lines, chain_depth, source_identity_json) "
            "VALUES ('delta', 200, 'Editor', 'Notes', 'budget final', 0, 'accessibility', 'full', 1, 1, 1, 1, '{}');"
            "INSERT INTO observations (source_id, captured_at, app_name, window_name, text, text_hash, source, "
            "source_identity_json) VALUES ('damaged', 300, 'Editor', 'Other', 'x', 0, 'accessibility', 'not json');"
            "INSERT INTO activity_events (source_id, occurred_at, kind, detail, source_identity_json) VALUES "
            "('typed-two', 1, 'keyboard.text_input', 'Slack: hello: world', '{\"processIdentifier\":5}'),"
            "('typed-none', 2, 'keyboard.text_input', 'no separator', NULL),"
            "('click', 3, 'mouse.click', 'Button: OK', NULL);"
            "INSERT INTO memories (id, kind, text, confidence, importance, source, created_at, updated_at, "
            "evidence_json, is_pinned, is_user_edited) VALUES "
            "('keep-conversation', 'preference', 't', 1, 1, 'conversation', 1, 1, '[]', 0, 0),"
            "('keep-pinned', 'preference', 't', 1, 1, 'inferred', 1, 1, '[]', 1, 0),"
            "('keep-edited', 'preference', 't', 1, 1, 'inferred', 1, 1, '[]', 0, 1),"
            "('drop-empty', 'preference', 't', 1, 1, 'inferred', 1, 1, '[]', 0, 0),"
            "('drop-inferred', 'preference', 't', 1, 1, 'inferred', 1, 1, "
            "'[{\"basis\":\"inference\",\"source\":\"message\"}]', 0, 0),"
            "('keep-stated', 'preference', 't', 1, 1, 'inferred', 1, 1, "
            "'[{\"basis\":\"userStatement\",\"source\":\"message\",\"sourceID\":\"m1\"},"
            "{\"basis\":\"observedText\",\"source\":\"observation\"},{\"basis\":\"userStatement\"}]', 0, 0),"
            "('keep-unreadable', 'preference', 't', 1, 1, 'inferred', 1, 1, 'not json', 0, 0);");
    }

    TempDataFolder folder;
    std::filesystem::path path = folder / "memory.sqlite";
    std::pair<std::string, std::string> taskLinkKeys;
};

TEST_F(EarlyFile, TaskLinkContextKeysUseCleanedNames) {
    EXPECT_EQ(taskLinkKeys.first, "google chrome\x1finbox - gmail");
    EXPECT_EQ(taskLinkKeys.second, "mail\x1f" "drafts");
}

TEST_F(EarlyFile, UpgradesToTheCurrentSchema) {
    MemoryStore store(path);
    store.withConnection([](SqliteConnection* connection) {
        EXPECT_EQ(MemoryStore::migrator().appliedIdentifiers(*connection).size(), 33u);
        EXPECT_FALSE(schemaNames(*connection, "table").contains("task_links"));

        // Migration 20 copies the identity into columns, shifting the 2001-based start time.
        SqliteStatement identity = connection->prepare(
            "SELECT source_process_id, source_process_started_at, source_window_id, delivery_status "
            "FROM observations WHERE source_id = 'full'");
        ASSERT_TRUE(identity.step());
        EXPECT_EQ(identity.int64(0), 321);
        EXPECT_DOUBLE_EQ(identity.real(1), 978307260.5);
        EXPECT_EQ(identity.text(2), "w9");
        EXPECT_TRUE(identity.isNull(3));
        EXPECT_EQ(count(*connection,
                        "SELECT COUNT(*) FROM observations WHERE source_id = 'damaged' AND source_process_id IS NULL"),
                  1);
        EXPECT_EQ(count(*connection, "SELECT source_process_id FROM activity_events WHERE source_id = 'typed-two'"), 5);

        // Migration 26 keeps typed text only up to the first ": ".
        SqliteStatement details = connection->prepare("SELECT source_id, detail FROM activity_events ORDER BY occurred_at");
        std::vector<std::pair<std::string, std::optional<std::string>>> rows;
        while (details.step()) rows.emplace_back(details.text(0), details.optionalText(1));
        EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                            {"typed-two", "Slack"}, {"typed-none", std::nullopt}, {"click", "Button: OK"}}));

        // Migrations 27 and 30 on remembered facts.
        SqliteStatement memories = connection->prepare("SELECT id, evidence_json FROM memories ORDER BY id");
        std::map<std::string, std::string> kept;
        while (memories.step()) kept[memories.text(0)] = memories.text(1);
        EXPECT_EQ(kept.size(), 5u);
        for (const char* id : {"keep-conversation", "keep-pinned", "keep-edited", "keep-stated", "keep-unreadable"}) {
            EXPECT_TRUE(kept.contains(id)) << id;
        }
        EXPECT_EQ(kept["keep-stated"], R"([{"basis":"userStatement","source":"message","sourceID":"m1"}])");
        EXPECT_EQ(kept["keep-unreadable"], "not json");

        // Migration 31 indexes the full text of the delta row.
        EXPECT_EQ(count(*connection,
                        "SELECT COUNT(*) FROM observations_fts WHERE observations_fts MATCH 'quarterly' "
                        "AND rowid = (SELECT id FROM observations WHERE source_id = 'delta')"),
                  1);
    });
    const std::vector<Observation> found = store.searchObservations("quarterly", std::nullopt, std::nullopt, 10);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "delta");
    EXPECT_EQ(found[0].text, "quarterly plan\nbudget final\nfooter");
}

TEST_F(EarlyFile, ABrokenDeltaChainDoesNotKeepTheFileFromOpening) {
    {
        SqliteConnection connection(path);
        connection.execute(
            "INSERT INTO observations (source_id, captured_at, app_name, window_name, text, text_hash, source, "
            "delta_base, delta_prefix, delta_suffix, delta_changed_lines, chain_depth) "
            "VALUES ('orphan', 400, 'Editor', 'Gone', 'orphaned words', 0, 'accessibility', 'missing', 1, 0, 1, 1)");
    }
    MemoryStore store(path);
    // Still findable by what it stores; reads leave it out since its text cannot be rebuilt.
    EXPECT_EQ(store.withConnection([](SqliteConnection* connection) {
        return count(*connection, "SELECT COUNT(*) FROM observations_fts WHERE observations_fts MATCH 'orphaned'");
    }),
              1);
    EXPECT_TRUE(store.searchObservations("orphaned", std::nullopt, std::nullopt, 10).empty());
    EXPECT_EQ(store.observations(Date{0}, Date{250}).size(), 2u);
}

TEST(MemorySchema, EvidenceCleanupLeavesOtherDatabasesAlone) {
    SqliteConnection connection;
    EXPECT_NO_THROW(removeUnsupportedBeliefEvidence(connection));
    connection.execute("CREATE TABLE memories (id TEXT PRIMARY KEY)");
    EXPECT_NO_THROW(removeUnsupportedBeliefEvidence(connection));
}

}  // namespace
}  // namespace tarvik
