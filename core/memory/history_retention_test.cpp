#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "support/memory_fixtures.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using namespace tarvik::testing;

constexpr double noon = 1'750'003'200;  // a whole hour
constexpr double hour = 3600;
constexpr double day = 86'400;

TEST(HistoryRetentionPolicy, DaysCutoffsAndPruningRhythm) {
    const HistoryRetentionPolicy policy;
    const Date now{noon};
    EXPECT_EQ(policy.normalizedDays(30), 30);
    EXPECT_EQ(policy.normalizedDays(60), 60);
    EXPECT_EQ(policy.normalizedDays(45), 90);
    EXPECT_EQ(policy.normalizedDays(0), 90);
    EXPECT_EQ(policy.cutoff(45, now), Date{noon - 7'776'000});
    EXPECT_EQ(policy.cutoff(30, now), Date{noon - 2'592'000});
    EXPECT_EQ(policy.cutoff(60, now), Date{noon - 5'184'000});
    EXPECT_EQ(policy.rawScreenCutoff(30, now, std::nullopt), Date{noon - 2'592'000});
    EXPECT_EQ(policy.rawScreenCutoff(30, now, Date{noon + day}), Date{noon - 259'200});
    EXPECT_EQ(policy.rawScreenCutoff(90, now, Date{0}), Date{noon - 259'200});
    EXPECT_TRUE(policy.shouldPrune(std::nullopt, now));
    EXPECT_TRUE(policy.shouldPrune(Date{noon - 86'400}, now));
    EXPECT_FALSE(policy.shouldPrune(Date{noon - 86'399}, now));
    EXPECT_FALSE(policy.shouldPrune(Date{noon + 10}, now));
    EXPECT_EQ(policy, HistoryRetentionPolicy());
}

TEST(HistoryClearRange, NamesAndSpans) {
    EXPECT_EQ(enumFromRaw<HistoryClearRange>("last_week"), std::nullopt);
    EXPECT_EQ(enumFromRaw<HistoryClearRange>("last_hour"), HistoryClearRange::lastHour);
    EXPECT_EQ(HistoryClearRanges::sentenceLabel(HistoryClearRange::lastTenMinutes), "the last 10 minutes");
    EXPECT_EQ(HistoryClearRanges::start(HistoryClearRange::lastHour, Date{noon}), Date{noon - hour});
    EXPECT_EQ(HistoryClearRanges::start(HistoryClearRange::lastDay, Date{noon}), Date{noon - day});
}

class HistoryClearing : public ::testing::Test {
protected:
    void capture(const std::string& id, double time, const std::string& text = "text",
                 std::optional<std::string> generation = std::nullopt) {
        store.storeObservations({sampleObservation(id, time, "Editor", "Notes " + id, text)}, generation);
    }

    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST_F(HistoryClearing, TheSpanIncludesBothEnds) {
    for (const auto& [id, time] : std::vector<std::pair<std::string, double>>{
             {"before", noon - hour - 1}, {"start", noon - hour}, {"end", noon}, {"after", noon + 1}}) {
        capture(id, time);
    }
    store.storeActivityEvents({sampleEvent("event-in", noon - 10), sampleEvent("event-out", noon + 10)});
    const HistoryClearResult result = store.clearHistory(HistoryClearRange::lastHour, Date{noon});
    EXPECT_EQ(result.observationCount, 2);
    EXPECT_EQ(result.activityEventCount, 1);
    EXPECT_FALSE(result.isEmpty());
    EXPECT_EQ(store.observationsWithIDs({"before", "start", "end", "after"}).size(), 2u);
    EXPECT_EQ(store.activityEventsWithIDs({"event-in", "event-out"}).size(), 1u);
}

TEST_F(HistoryClearing, ADependentAfterTheSpanKeepsItsText) {
    const std::string base = numberedLines(40, "shared");
    const std::string later = base + "\nadded line";
    store.storeObservations({sampleObservation("inside", noon - 60, "Editor", "Notes", base),
                             sampleObservation("after", noon + 60, "Editor", "Notes", later)});
    ASSERT_EQ(countRows(store, "SELECT COUNT(*) FROM observations WHERE delta_base = 'inside'"), 1);
    store.clearHistory(HistoryClearRange::lastTenMinutes, Date{noon});
    const std::vector<Observation> left = store.observationsWithIDs({"after"});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, later);
}

TEST_F(HistoryClearing, AttemptsCitingTheSpanGoWhole) {
    capture("inside", noon - 10);
    capture("outside", noon - 2 * hour);
    store.recordReconciliationAttempt(sampleAttempt(1, {"inside", "outside"}));
    store.recordReconciliationAttempt(sampleAttempt(2, {"outside"}));
    store.clearHistory(HistoryClearRange::lastHour, Date{noon});
    const auto attempts = store.reconciliationAttempts(10);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].id, sampleAttempt(2, {}).id);
}

TEST_F(HistoryClearing, RollUpsGoOnlyWhenTheyCiteARemovedAccountOfTheTierBelow) {
    const double start = noon - hour;
    store.recordAccount(sampleAccount("w1", AccountTier::window, start + 600, start + 1200));
    store.recordAccount(sampleAccount("w2", AccountTier::window, start - 600, start));
    store.recordAccount(sampleAccount("w-outside", AccountTier::window, start - 1200, start - 600));
    store.recordAccount(sampleAccount("h-citing", AccountTier::fourHour, noon - 4 * hour, noon, {"w1"}));
    store.recordAccount(sampleAccount("h-other", AccountTier::fourHour, noon - 4 * hour, noon, {"w-outside"}));
    store.recordAccount(sampleAccount("d-window-only", AccountTier::day, noon - 12 * hour, noon + 12 * hour, {"w2"}));
    store.recordAccount(sampleAccount("d-citing", AccountTier::day, noon - 12 * hour, noon + 12 * hour, {"h-citing"}));
    store.recordAccount(sampleAccount("wk-citing", AccountTier::week, noon - 3 * day, noon + 4 * day, {"d-citing"}));
    store.recordAccount(sampleAccount("wk-other", AccountTier::week, noon - 3 * day, noon + 4 * day, {"h-citing"}));
    store.recordReconciliationAttempt(sampleAttempt(1, {"h-citing"}));

    const std::vector<std::string> preview = store.accountIDsCleared(HistoryClearRange::lastHour, Date{noon});
    EXPECT_EQ(preview, (std::vector<std::string>{"w2", "w1", "h-citing", "d-citing", "wk-citing"}));
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM accounts"), 9);

    const HistoryClearResult result = store.clearHistory(HistoryClearRange::lastHour, Date{noon});
    EXPECT_EQ(result.accountCount, 5);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(result.rewoundAccountCursors, (std::map<AccountTier, Date>{{AccountTier::fourHour, Date{noon - 4 * hour}},
                                                                         {AccountTier::day, Date{noon - 12 * hour}},
                                                                         {AccountTier::week, Date{noon - 3 * day}}}));
    EXPECT_EQ(store.accountsWithIDs({"w-outside", "h-other", "d-window-only", "wk-other"}).size(), 4u);
    EXPECT_TRUE(store.reconciliationAttempts(10).empty());
}

TEST_F(HistoryClearing, NoTenMinuteAccountInTheSpanRemovesNoAccount) {
    store.recordAccount(sampleAccount("h", AccountTier::fourHour, noon - 4 * hour, noon));
    EXPECT_EQ(store.clearHistory(HistoryClearRange::lastHour, Date{noon}), HistoryClearResult{});
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM accounts"), 1);
}

TEST_F(HistoryClearing, PendingEvidenceIsCountedAndStructureAndWorkstreamAccountsGo) {
    capture("p1", noon - 10, "one", "generation");
    capture("p2", noon - 20, "two", "generation");
    capture("delivered", noon - 30);
    store.storeActivityEvents({sampleEvent("click", noon - 5), sampleEvent("switch", noon - 6, ActivityEventKind::windowChanged)},
                              std::string("generation"));
    store.applyActivityDerivation(sampleSegment("inside", noon - 40, noon - 5, "p1"));
    store.applyActivityDerivation(sampleSegment("older", noon - 5 * hour, noon - 4 * hour, "unrelated"));
    store.recordWorkstreamAccount({.id = "effort", .spanStart = Date{noon - 4 * hour}, .spanEnd = Date{noon - 1}});
    store.recordWorkstreamAccount({.id = "effort-old", .spanStart = Date{noon - 9 * hour}, .spanEnd = Date{noon - 5 * hour}});

    const HistoryClearResult result = store.clearHistory(HistoryClearRange::lastTenMinutes, Date{noon});
    EXPECT_EQ(result.observationCount, 3);
    EXPECT_EQ(result.activityEventCount, 2);
    EXPECT_EQ(store.evidenceDeliveryAudit().deletedPendingCount, 3);
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM activity_segments"), 0);
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM activity_episodes"), 0);
    EXPECT_EQ(store.workstreamAccounts(Date{0}, Date{noon * 2}).size(), 1u);
}

TEST_F(HistoryClearing, MessagesAndFactsAreNeverTouched) {
    ChatMessage message{.id = Uuid::random(), .text = "hello", .createdAt = Date{noon - 1}};
    store.storeMessages({message}, "s");
    store.clearHistory(HistoryClearRange::lastDay, Date{noon});
    store.pruneHistory(Date{noon + day}, Date{noon + day});
    EXPECT_EQ(store.searchMessages("hello", std::nullopt, std::nullopt, 5).size(), 1u);
}

TEST_F(HistoryClearing, ResetRefusesAndAClosedDatabaseClearsNothing) {
    capture("c", noon - 10);
    store.deleteAllMemory();
    EXPECT_THROW(store.clearHistory(HistoryClearRange::lastHour, Date{noon}), MemoryStoreError);
    EXPECT_NO_THROW(store.pruneHistory(Date{noon}, Date{noon}));
    EXPECT_TRUE(store.accountIDsCleared(HistoryClearRange::lastHour, Date{noon}).empty());
    store.resumeMemoryAfterReset();
    EXPECT_EQ(store.clearHistory(HistoryClearRange::lastHour, Date{noon}), HistoryClearResult{});
    EXPECT_FALSE(std::filesystem::exists(folder / "memory.sqlite"));
}

class HistoryPruning : public HistoryClearing {};

TEST_F(HistoryPruning, RemovesByBothCutoffs) {
    const double screens = noon - 3 * day;
    const double general = noon - 90 * day;
    capture("at-screens", screens, "kept", "generation");
    capture("before-screens", screens - 1, "gone", "generation");
    capture("old", general - 1, "gone too");
    store.storeActivityEvents({sampleEvent("old-click", screens - 1), sampleEvent("new-click", screens)},
                              std::string("generation"));
    store.recordAccount(sampleAccount("w-old", AccountTier::window, general - 600, general - 1));
    store.recordAccount(sampleAccount("w-recent", AccountTier::window, screens - 600, screens - 1));
    store.recordAccount(sampleAccount("h-old", AccountTier::fourHour, general - 4 * hour, general - 1));
    store.recordAccount(sampleAccount("d-old", AccountTier::day, general - day, general - 1));
    store.recordAccount(sampleAccount("wk-old", AccountTier::week, general - 7 * day, general - 1));
    store.recordWorkstreamAccount({.id = "effort-old", .spanStart = Date{general - day}, .spanEnd = Date{general - 1}});
    store.recordWorkstreamAccount({.id = "effort-new", .spanStart = Date{general}, .spanEnd = Date{general + 1}});
    store.recordEntity(Entity::make({.id = "e-old", .name = "Old", .token = "old", .lastObservedAt = Date{general - 1}}));
    store.recordEntity(Entity::make({.id = "e-new", .name = "New", .token = "new", .lastObservedAt = Date{general}}));
    store.recordReconciliationAttempt(sampleAttempt(1, {"before-screens"}));
    store.recordReconciliationAttempt(sampleAttempt(2, {"h-old"}));
    store.recordReconciliationAttempt(sampleAttempt(3, {"at-screens", "w-recent"}));

    store.pruneHistory(Date{general}, Date{screens});
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM observations"), 1);
    EXPECT_EQ(store.activityEventsWithIDs({"old-click", "new-click"}).size(), 1u);
    EXPECT_EQ(store.evidenceDeliveryAudit().retentionExpiredPendingCount, 2);
    EXPECT_EQ(store.evidenceDeliveryAudit().deletedPendingCount, 0);
    EXPECT_EQ(store.accountsWithIDs({"w-old", "w-recent", "h-old", "d-old", "wk-old"}).size(), 3u);
    EXPECT_EQ(store.workstreamAccounts(Date{0}, Date{noon}).size(), 1u);
    EXPECT_EQ(store.openEntities(10).size(), 1u);
    EXPECT_EQ(store.reconciliationAttempts(10).size(), 1u);
}

TEST_F(HistoryPruning, EqualCutoffsRemoveCapturesEventsAndDetailedAccountsAlike) {
    capture("old", noon - 10);
    store.storeActivityEvents({sampleEvent("old-event", noon - 10)});
    store.recordAccount(sampleAccount("w", AccountTier::window, noon - 600, noon - 10));
    store.pruneHistory(Date{noon}, Date{noon});
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM observations"), 0);
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM activity_events"), 0);
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM accounts"), 0);
}

// The first pruning after a long catch-up selects every old capture at once: the statements
// take their ids from subqueries, never from one parameter per id.
TEST_F(HistoryPruning, ThreeHundredThousandOldCaptures) {
    store.withConnection([](SqliteConnection* connection) {
        SqliteTransaction transaction(*connection);
        connection->execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299999) "
            "INSERT INTO observations (source_id, captured_at, app_name, window_name, text, text_hash, source, "
            "delivery_generation, delivery_status) "
            "SELECT 'old-' || i, 1000 + i, 'Editor', 'Notes', 'line ' || i, i, 'accessibility', 'g', "
            "CASE WHEN i % 2 = 0 THEN 'pending' ELSE 'analyzed' END FROM n");
        transaction.commit();
    });
    capture("recent", noon, "recent");
    store.recordReconciliationAttempt(sampleAttempt(1, {"old-5", "old-299999"}));
    store.pruneHistory(Date{noon - 60}, Date{noon - 60});
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM observations"), 1);
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM observations_fts"), 1);
    EXPECT_EQ(store.evidenceDeliveryAudit().retentionExpiredPendingCount, 150'000);
    EXPECT_TRUE(store.reconciliationAttempts(10).empty());
}

class BackupCopies : public HistoryClearing {
protected:
    void fill() {
        capture("c1", noon, "first capture text");
        ChatMessage message{.id = Uuid::random(), .text = "a message about lighthouses", .createdAt = Date{noon}};
        store.storeMessages({message}, "s");
        MemoryRecord fact({.id = Uuid::random(), .text = "likes lighthouses", .updatedAt = Date{noon}});
        store.replaceMemories({fact});
    }
};

TEST_F(BackupCopies, VacuumCopyIsCompleteSearchableAndPrivate) {
    fill();
    // The data folder's name may hold a quote.
    const std::filesystem::path destination = folder / "it's a copy.sqlite";
    store.snapshotForBackup(destination);
    struct stat status{};
    ASSERT_EQ(::stat(destination.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    MemoryStore copy(destination);
    EXPECT_EQ(copy.searchObservations("first", std::nullopt, std::nullopt, 5).size(), 1u);
    EXPECT_EQ(copy.searchMessages("lighthouses", std::nullopt, std::nullopt, 5).size(), 1u);
    EXPECT_EQ(copy.searchMemories("lighthouses", 5).size(), 1u);
    EXPECT_EQ(countRows(copy, "SELECT COUNT(*) FROM messages_fts"), 1);
}

TEST_F(BackupCopies, AnExistingFileIsRefusedAndTheStoreIsUnchanged) {
    fill();
    const std::filesystem::path destination = folder / "taken.sqlite";
    { std::ofstream(destination) << "not empty"; }
    EXPECT_THROW(store.snapshotForBackup(destination), SqliteError);
    EXPECT_EQ(store.searchObservations("first", std::nullopt, std::nullopt, 5).size(), 1u);
    std::ifstream kept(destination);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "not empty");
}

TEST_F(BackupCopies, AStoppedCopyFailsLeavingNoFileAndTheNextOneWorks) {
    fill();
    // Enough rows that the copy takes many steps.
    std::vector<Observation> more;
    for (int i = 0; i < 2000; ++i) {
        more.push_back(sampleObservation("m" + std::to_string(i), noon + i, "Editor", "Notes", "words " + std::to_string(i)));
    }
    store.storeObservations(more);
    std::stop_source stop;
    stop.request_stop();
    const std::filesystem::path destination = folder / "copy.sqlite";
    EXPECT_THROW(store.snapshotForBackup(destination, stop.get_token()), SqliteError);
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_EQ(countRows(store, "SELECT COUNT(*) FROM observations"), 2001);

    store.snapshotForBackup(destination);
    MemoryStore copy(destination);
    EXPECT_EQ(countRows(copy, "SELECT COUNT(*) FROM observations"), 2001);
}

TEST_F(BackupCopies, OnlineBackupCreatesItsFolder) {
    fill();
    const std::filesystem::path destination = folder / "backups" / "nested" / "memory.sqlite";
    store.backupMemory(destination);
    MemoryStore copy(destination);
    EXPECT_EQ(copy.searchMessages("lighthouses", std::nullopt, std::nullopt, 5).size(), 1u);
    EXPECT_EQ(copy.observationsWithIDs({"c1"}).size(), 1u);
}

// A copy that fails part-way (here at the file-size limit) is no backup: no file is left.
TEST_F(BackupCopies, AFailedOnlineBackupLeavesNoFile) {
    fill();
    const std::filesystem::path destination = folder / "partial.sqlite";
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = original;
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_ANY_THROW(store.backupMemory(destination));
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_EQ(store.observationsWithIDs({"c1"}).size(), 1u);
}

TEST_F(BackupCopies, CopiesReopenAfterAResetAndRefuseDuringIt) {
    fill();
    store.deleteAllMemory();
    EXPECT_THROW(store.snapshotForBackup(folder / "a.sqlite"), MemoryStoreError);
    EXPECT_THROW(store.backupMemory(folder / "b.sqlite"), MemoryStoreError);
    store.resumeMemoryAfterReset();
    store.snapshotForBackup(folder / "a.sqlite");
    EXPECT_TRUE(std::filesystem::exists(folder / "memory.sqlite"));
    MemoryStore copy(folder / "a.sqlite");
    EXPECT_TRUE(copy.searchMessages("", std::nullopt, std::nullopt, 5).empty());
}

}  // namespace
}  // namespace tarvik
