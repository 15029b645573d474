#include <gtest/gtest.h>

#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "memory/reconciliation_attempt_rows.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::TempDataFolder;

ReconciliationAttemptAudit attempt(double time, std::vector<std::string> inputs = {}) {
    return {.id = Uuid::random(),
            .occurredAt = Date{time},
            .details = ReconciliationReceiptAudit({.modelVersion = "m",
                                                   .promptVersion = "p",
                                                   .schemaVersion = "s",
                                                   .inputEvidenceIDs = std::move(inputs),
                                                   .persistenceOutcome = "state_saved"})};
}

class ReconciliationAttemptStorage : public ::testing::Test {
protected:
    void SetUp() override {
        store.storeObservations({testing::sampleObservation("o1", 10, "Editor", "Notes", "a"),
                                 testing::sampleObservation("o2", 11, "Editor", "Notes", "b"),
                                 testing::sampleObservation("o3", 12, "Editor", "Notes", "c")});
        store.storeActivityEvents({ActivityEvent{.id = "e1", .timestamp = Date{13}}});
        store.recordAccount(Account{.id = "o1", .tier = AccountTier::window, .title = "shares an id with o1"});
        store.recordAccount(Account{.id = "a1", .tier = AccountTier::window});
    }

    int64_t count(const std::string& sql) {
        return store.withConnection([&](SqliteConnection* connection) {
            SqliteStatement statement = connection->prepare(sql);
            statement.step();
            return statement.int64(0);
        });
    }

    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST_F(ReconciliationAttemptStorage, StoresAndReadsBackEveryField) {
    ReconciliationAttemptAudit full = attempt(100, {"o2", "e1", "a1", "o1", "e1"});
    full.details.decisions = {{"row-1", {"o1"}, ReconciliationDisposition::revised, "moved on"}};
    full.details.validationRejectionCodes = {ReconciliationValidationCode::missingDisposition,
                                             ReconciliationValidationCode::unknownEvidenceID};
    full.details.appliedMutationIDs = {"c1", "c1"};
    full.details.droppedItems = {ReconciliationDrop(ReconciliationDrop::Kind::detection, "d1", "no_move_owed", "A title")};
    store.recordReconciliationAttempt(full);

    ReconciliationAttemptAudit expected = full;
    expected.details.inputEvidenceIDs = {"a1", "e1", "o1", "o2"};
    EXPECT_EQ(store.reconciliationAttempts(10), std::vector{expected});
    EXPECT_EQ(count("SELECT COUNT(*) FROM reconciliation_attempt_sources"), 4);
    store.withConnection([&](SqliteConnection* connection) {
        SqliteStatement row = connection->prepare(
            "SELECT decisions_json, rejection_codes_json, dropped_items_json FROM reconciliation_attempts");
        ASSERT_TRUE(row.step());
        EXPECT_EQ(row.text(0),
                  R"([{"disposition":"revised","rationale":"moved on","reviewedID":"row-1","sourceEvidenceIDs":["o1"]}])");
        EXPECT_EQ(row.text(1), R"(["missing_disposition","unknown_evidence_id"])");
        EXPECT_EQ(row.text(2), R"([{"id":"d1","kind":"detection","reason":"no_move_owed","title":"A title"}])");
    });
}

TEST_F(ReconciliationAttemptStorage, RefusesAnAttemptCitingUnknownEvidence) {
    store.recordReconciliationAttempt(attempt(100, {"o1", "o2", "o3", "nowhere"}));
    EXPECT_TRUE(store.reconciliationAttempts(10).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM reconciliation_attempt_sources"), 0);

    // No citations need no check and leave no source rows.
    store.recordReconciliationAttempt(attempt(101));
    EXPECT_EQ(store.reconciliationAttempts(10).size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM reconciliation_attempt_sources"), 0);
}

TEST_F(ReconciliationAttemptStorage, KeepsTheThousandNewest) {
    const ReconciliationAttemptAudit cited = attempt(0.5, {"o1"});
    store.recordReconciliationAttempt(cited);
    ReconciliationAttemptAudit tieLow = attempt(1);
    tieLow.id = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    ReconciliationAttemptAudit tieHigh = attempt(1);
    tieHigh.id = *Uuid::parse("00000000-0000-4000-8000-000000000002");
    store.recordReconciliationAttempt(tieHigh);
    store.recordReconciliationAttempt(tieLow);
    for (int i = 0; i < 997; ++i) store.recordReconciliationAttempt(attempt(10 + i));
    EXPECT_EQ(count("SELECT COUNT(*) FROM reconciliation_attempts"), 1000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM reconciliation_attempt_sources"), 1);

    store.recordReconciliationAttempt(attempt(5000));
    EXPECT_EQ(count("SELECT COUNT(*) FROM reconciliation_attempts"), 1000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM reconciliation_attempt_sources"), 0);
    store.recordReconciliationAttempt(attempt(5001));
    const std::vector<ReconciliationAttemptAudit> kept = store.reconciliationAttempts(5000);
    ASSERT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.front().occurredAt, Date{5001});
    EXPECT_EQ(kept.back().id, tieHigh.id);
}

TEST_F(ReconciliationAttemptStorage, ReadLimits) {
    for (int i = 0; i < 3; ++i) store.recordReconciliationAttempt(attempt(100 + i));
    EXPECT_TRUE(store.reconciliationAttempts(0).empty());
    EXPECT_TRUE(store.reconciliationAttempts(-3).empty());
    const std::vector<ReconciliationAttemptAudit> newest = store.reconciliationAttempts(2);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].occurredAt, Date{102});
    EXPECT_EQ(newest[1].occurredAt, Date{101});
}

TEST_F(ReconciliationAttemptStorage, ARepeatedIdKeepsItsFieldsAndGainsSources) {
    ReconciliationAttemptAudit first = attempt(100, {"o1"});
    store.recordReconciliationAttempt(first);
    ReconciliationAttemptAudit second = first;
    second.details.modelVersion = "other";
    second.details.inputEvidenceIDs = {"o1", "o2"};
    store.recordReconciliationAttempt(second);
    const std::vector<ReconciliationAttemptAudit> stored = store.reconciliationAttempts(10);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].details.modelVersion, "m");
    EXPECT_EQ(stored[0].details.inputEvidenceIDs, (std::vector<std::string>{"o1", "o2"}));
}

TEST_F(ReconciliationAttemptStorage, ReadsApplyTheBounds) {
    ReconciliationAttemptAudit loose = attempt(100);
    for (int i = 0; i < 40; ++i) loose.details.appliedMutationIDs.push_back("c" + std::to_string(i));
    loose.details.validationRejectionCodes = {ReconciliationValidationCode::noMoveOwed,
                                              ReconciliationValidationCode::conflictingMutation,
                                              ReconciliationValidationCode::noMoveOwed};
    store.recordReconciliationAttempt(loose);
    const ReconciliationReceiptAudit read = store.reconciliationAttempts(1).at(0).details;
    EXPECT_EQ(read.appliedMutationIDs.size(), 32u);
    EXPECT_EQ(read.validationRejectionCodes,
              (std::vector{ReconciliationValidationCode::conflictingMutation, ReconciliationValidationCode::noMoveOwed}));
}

TEST_F(ReconciliationAttemptStorage, OldRowsAndUnreadableColumns) {
    store.recordReconciliationAttempt(attempt(100));
    store.withConnection([](SqliteConnection* connection) {
        connection->execute(
            "INSERT INTO reconciliation_attempts (id, occurred_at, model_version, prompt_version, schema_version, "
            "decisions_json, rejection_codes_json, applied_mutation_ids_json, persistence_outcome) VALUES "
            "('00000000-0000-4000-8000-0000000000AA', 50, 'm', 'p', 's', '[]', '[]', '[]', 'state_saved')");
    });
    EXPECT_TRUE(store.reconciliationAttempts(10).at(1).details.droppedItems.empty());

    store.withConnection([](SqliteConnection* connection) {
        connection->execute("UPDATE reconciliation_attempts SET rejection_codes_json = '[\"made_up\"]' "
                            "WHERE occurred_at = 50");
    });
    EXPECT_THROW(store.reconciliationAttempts(10), DecodingError);
}

TEST_F(ReconciliationAttemptStorage, DeletingBySourceRemovesWholeAttempts) {
    store.recordReconciliationAttempt(attempt(100, {"o1", "o2"}));
    store.recordReconciliationAttempt(attempt(101, {"o3"}));
    store.withConnection([](SqliteConnection* connection) {
        SqliteTransaction transaction(*connection);
        deleteReconciliationAttempts(*connection, {});
        deleteReconciliationAttempts(*connection, {"o2", "unknown"});
        transaction.commit();
    });
    const std::vector<ReconciliationAttemptAudit> left = store.reconciliationAttempts(10);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].details.inputEvidenceIDs, std::vector<std::string>{"o3"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM reconciliation_attempt_sources"), 1);
}

TEST_F(ReconciliationAttemptStorage, ResetAndClosedDatabase) {
    store.deleteAllMemory();
    EXPECT_THROW(store.recordReconciliationAttempt(attempt(100)), MemoryStoreError);
    store.resumeMemoryAfterReset();
    store.recordReconciliationAttempt(attempt(100));
    EXPECT_TRUE(store.reconciliationAttempts(10).empty());
}

}  // namespace
}  // namespace tarvik
