#pragma once

// The one owner of memory.sqlite. Every operation runs on the store's own serial queue, on its
// one connection, as one read or one write transaction; methods block the caller until done
// and may be called from any thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/clock.hpp"
#include "foundation/executor.hpp"
#include "memory/memory_schema.hpp"
#include "memory/conversation_storing.hpp"
#include "memory/memory_storing.hpp"
#include "memory/sqlite.hpp"

namespace tarvik {

// The file operations recovery uses to quarantine a damaged database; a seam for tests.
class MemoryFileManager {
public:
    virtual ~MemoryFileManager() = default;
    virtual bool exists(const std::filesystem::path& path) const = 0;
    // Creates the folder with any missing parents; throws on failure.
    virtual void createDirectories(const std::filesystem::path& path) const = 0;
    // Moves a file; throws on failure.
    virtual void move(const std::filesystem::path& from, const std::filesystem::path& to) const = 0;

    // The real file system (folders created 0700).
    static const MemoryFileManager& standard();
};

// What construction carries over from the old state file and loads for the chat.
struct MemoryStoreStartupLoads {
    // The old state file's conversation and remembered facts, stored where their ids are
    // not stored yet, at every construction.
    std::vector<ChatMessage> legacyMessages{};
    std::vector<MemoryRecord> legacyMemories{};
    std::string legacySessionID = "legacy-state";
    // Stored under "initial-greeting" when no recent message is stored.
    std::optional<ChatMessage> initialMessage{};
    // Messages created before this are not loaded.
    std::optional<Date> recentMessagesAfter{};
    // Clamped to 1…500.
    int64_t recentMessageLimit = 100;
};

class MemoryStore final : public TarvikMemoryStoring, public ActivityEventStoring {
public:
    struct Recovery {
        std::unique_ptr<MemoryStore> store;
        // The folder that received the damaged files; absent when nothing was moved.
        std::optional<std::filesystem::path> quarantineDirectory;
    };

    using StartupLoads = MemoryStoreStartupLoads;

    // Opens the file (creating its folder), refuses a file written by a newer build
    // (newerDatabase, file untouched), runs the missing migrations and the start-up loads.
    // Throws the underlying error (SqliteError, MemoryStoreError, filesystem error) on failure.
    explicit MemoryStore(std::filesystem::path databaseURL, const StartupLoads& loads = {});
    ~MemoryStore() override;

    // Opens the file like the constructor. A file that is corrupt or not a database is moved,
    // with its "-wal" and "-shm" files, into a new folder beside it named
    // "<name>.corrupt-<yyyyMMdd-HHmmss local>-<UUID>", and a new database is started. Other
    // database errors become cannotOpen (files left as they were); non-database errors such as
    // newerDatabase are rethrown unchanged.
    static Recovery recovering(std::filesystem::path databaseURL,
                               const MemoryFileManager& fileManager = MemoryFileManager::standard(),
                               const WallClock& clock = SystemWallClock());
    static Recovery recovering(std::filesystem::path databaseURL, const StartupLoads& loads,
                               const MemoryFileManager& fileManager = MemoryFileManager::standard(),
                               const WallClock& clock = SystemWallClock());

    // The recent conversation (oldest first) and all remembered facts (most important first) as
    // stored at construction; rows that could not be read were skipped and logged.
    const std::vector<ChatMessage>& initialRecentMessages() const { return initialRecentMessages_; }
    const std::vector<MemoryRecord>& initialMemories() const { return initialMemories_; }

    // The migrator holding the store's migrations, and their identifiers in order.
    static const MemoryMigrator& migrator() { return MemoryMigrator::shared(); }
    static const std::vector<std::string>& migrationIdentifiers() { return migrator().identifiers(); }

    const std::filesystem::path& databaseURL() const { return databaseURL_; }
    // The database file, then the same path with "-wal" and with "-shm" appended.
    static std::vector<std::filesystem::path> databaseFiles(const std::filesystem::path& databaseURL);

    using ObservationMemoryStoring::storeObservations;
    using ActivityEventStoring::storeActivityEvents;

    // Most attempts kept, and most returned by one read.
    static constexpr int64_t reconciliationAttemptLimit = 1000;

    // Reads: with no open database (after a reset) they answer as if it were empty.
    int64_t observationCount(Date from, Date before) override;
    std::vector<Observation> observations(Date from, Date before) override;
    std::vector<Date> observationCaptureTimes(Date from, Date before) override;
    std::set<int64_t> observationActivityBuckets(Date from, Date through, int64_t bucketSeconds) override;
    std::vector<Observation> latestObservationsByContext(int64_t limit) override;
    std::vector<Observation> lastObservations(Date before, const std::set<std::string>& contextKeys) override;
    std::optional<std::string> latestBundleIdentifier(std::string_view appName) override;
    std::vector<Observation> observationsWithIDs(const std::vector<std::string>& ids) override;
    std::vector<Observation> searchObservations(std::string_view text, std::optional<Date> from,
                                                std::optional<Date> through, int64_t limit) override;
    std::vector<Observation> observationsMatchingAny(const std::vector<std::string>& terms, Date from,
                                                     Date through) override;

    void storeObservations(const std::vector<Observation>& observations,
                           const std::optional<std::string>& deliveryGeneration,
                           const CapturePolicyCheck& isCapturePolicyCurrent) override;

    void storeActivityEvents(const std::vector<ActivityEvent>& events,
                             const std::optional<std::string>& deliveryGeneration) override;
    std::vector<ActivityEvent> activityEvents(Date from, Date through, int64_t limit) override;
    std::vector<ActivityEvent> activityEventsWithIDs(const std::vector<std::string>& ids) override;

    EvidenceDeliveryBacklog evidenceDeliveryBacklog(const std::string& generation, Date asOf) override;
    EvidenceDeliveryBatch pendingEvidenceDelivery(const std::string& generation, bool includeBackground, Date asOf,
                                                  int64_t observationLimit, int64_t actionLimit) override;
    bool containsPendingEvidence(const std::vector<std::string>& observationIDs,
                                 const std::vector<std::string>& actionEventIDs, const std::string& generation) override;
    bool validateEvidenceDelivery(const EvidenceDeliveryBatch& batch, const std::string& generation) override;
    void acknowledgeEvidenceDelivery(const EvidenceApplicationReceipt& receipt) override;
    void recordReconciliationAttempt(const ReconciliationAttemptAudit& attempt) override;
    std::vector<ReconciliationAttemptAudit> reconciliationAttempts(int64_t limit) override;
    void recordEvidenceAssemblyFailure(const EvidenceDeliveryUnit& unit, const std::string& generation) override;
    EvidenceDeliveryAudit evidenceDeliveryAudit() override;

    void recordAccount(const Account& account) override;
    std::vector<Account> accounts(AccountTier tier, Date from, Date before) override;
    int64_t accountCount(AccountTier tier, Date from, Date before) override;
    std::vector<Date> accountWindowStarts(AccountTier tier, Date from, Date before) override;
    std::vector<Account> latestAccounts(AccountTier tier, int64_t limit) override;
    std::vector<Account> accountsWithIDs(const std::vector<std::string>& ids) override;
    void recordWorkstreamAccount(const WorkstreamAccount& account) override;
    std::vector<WorkstreamAccount> workstreamAccounts(Date from, Date before) override;

    void applyActivityDerivation(const ActivityDerivationChange& change) override;
    std::vector<ActivitySegment> activitySegments(Date from, Date through, int64_t limit) override;
    std::vector<ActivityEpisode> activityEpisodes(Date from, Date through, int64_t limit) override;
    std::vector<ActivityTransition> activityTransitions(Date from, Date through, int64_t limit) override;
    std::vector<std::string> observationIDsInSegment(const std::string& segmentID) override;
    void closeOpenActivityEpisodes(ActivityEpisodeBoundary boundary, Date startedBefore) override;

    void recordEntity(const Entity& entity) override;
    std::vector<Entity> openEntities(int64_t limit) override;
    std::set<std::string> judgedEntityTokens() override;
    // Every version of the token, oldest validity first (ties by row).
    std::vector<Entity> entityHistory(const std::string& token);

    void deleteAllMemory() override;
    // Closes the database for good, as the destructor does (the log folded into the file), after
    // the work queued before it; later reads answer as if it were empty and writes throw
    // resetInProgress. For a process about to end while others still hold the store.
    void close();
    void resumeMemoryAfterReset() override;
    void activateEvidenceDeliveryGeneration(const std::optional<std::string>& generation) override;
    bool replaceEvidenceDeliveryGeneration(const std::optional<std::string>& generation,
                                           const std::optional<std::string>& replacing) override;

    // Conversation, remembered facts and recall.
    void storeMessages(const std::vector<ChatMessage>& messages, const std::string& sessionID) override;
    std::vector<ChatMessage> messages(const Uuid& before, int64_t limit) override;
    std::vector<ChatMessage> searchMessages(std::string_view text, std::optional<Date> from,
                                            std::optional<Date> through, int64_t limit) override;
    void replaceMemories(const std::vector<MemoryRecord>& memories) override;
    std::vector<MemoryRecord> searchMemories(std::string_view text, int64_t limit) override;
    std::vector<RecallSnippet> lexicalRecall(const RecallQuery& query, Date now, int64_t limit) override;
    // lexicalRecall of the query made from the text's first 1000 characters in the system's
    // time zone. Searches no captures.
    std::vector<RecallSnippet> recallSnippets(std::string_view text, Date now, int64_t limit) override;

    // Comparisons with earlier captures, capture removal, retention and copies.
    std::vector<ObservationChange> immediateChanges(const std::vector<Observation>& captures) override;
    std::vector<ObservationRecurrence> recurrences(const std::vector<Observation>& captures) override;
    void deleteObservation(const std::string& id) override;
    HistoryClearResult clearHistory(HistoryClearRange range, Date through) override;
    std::vector<std::string> accountIDsCleared(HistoryClearRange range, Date through) override;
    void pruneHistory(Date capturedBefore, Date screensCapturedBefore) override;
    void snapshotForBackup(const std::filesystem::path& destination, std::stop_token stop = {}) override;
    void backupMemory(const std::filesystem::path& destination) override;

    // Runs `work` on the store's queue with its connection (absent after a reset) and returns
    // its result. For the store's own operations and for tests that inspect the file.
    template <class F>
    auto withConnection(F&& work) {
        return queue_.sync([&] { return work(connection_.get()); });
    }

private:
    // Opens the file and migrates it; on the queue.
    static std::unique_ptr<SqliteConnection> openDatabase(const std::filesystem::path& databaseURL);
    // The open connection, or a newly opened one after a reset; on the queue.
    SqliteConnection& reopenedConnection();
    // The generation check of the storing paths; on the queue.
    void admitDeliveryGeneration(const std::optional<std::string>& generation);
    // The carry-over and loads of construction; on the queue, on the open connection.
    void runStartupLoads(const StartupLoads& loads);
    void storeObservationsSynchronously(const std::vector<Observation>& observations,
                                        const std::optional<std::string>& deliveryGeneration,
                                        const CapturePolicyCheck& isCapturePolicyCurrent);

    std::filesystem::path databaseURL_;
    std::unique_ptr<SqliteConnection> connection_;
    bool acceptsWrites_ = true;
    std::optional<std::string> activeEvidenceDeliveryGeneration_;
    std::vector<ChatMessage> initialRecentMessages_;
    std::vector<MemoryRecord> initialMemories_;
    // Declared last so it stops before the state it works on goes away.
    SerialQueue queue_;
};

}  // namespace tarvik
