#include <gtest/gtest.h>

#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::TempDataFolder;

constexpr std::string_view generation = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

const ObservationSourceIdentity windowIdentity{
    .processIdentifier = 42, .processStartedAt = Date{1'000}, .windowIdentifier = "w1"};

// A capture of the one identified window.
Observation screen(const std::string& id, double time, std::string source = "accessibility") {
    Observation observation = testing::sampleObservation(id, time, "Editor", "Notes " + id, "text of " + id);
    observation.source = std::move(source);
    observation.sourceMetadata.sourceIdentity = windowIdentity;
    return observation;
}

ActivityEvent click(const std::string& id, double time, bool identified = true) {
    ActivityEvent event{.id = id, .timestamp = Date{time}, .kind = ActivityEventKind::mouseClick};
    if (identified) event.sourceIdentity = windowIdentity;
    return event;
}

std::vector<std::string> observationIDs(const EvidenceDeliveryBatch& batch) {
    std::vector<std::string> ids;
    for (const Observation& observation : batch.observations) ids.push_back(observation.id);
    return ids;
}

std::vector<std::string> unitIDs(const EvidenceDeliveryBatch& batch) {
    std::vector<std::string> ids;
    for (const EvidenceDeliveryUnit& unit : batch.units) ids.push_back(unit.id());
    return ids;
}

class EvidenceDeliveryQueue : public ::testing::Test {
protected:
    void storeCaptures(const std::vector<Observation>& captures, std::optional<std::string> token = std::string(generation)) {
        store.storeObservations(captures, token);
    }
    void storeEvents(const std::vector<ActivityEvent>& events) { store.storeActivityEvents(events, std::string(generation)); }

    EvidenceDeliveryBatch batch(int64_t observationLimit = 20, int64_t actionLimit = 40, bool includeBackground = true,
                                Date asOf = Date{1e9}) {
        return store.pendingEvidenceDelivery(std::string(generation), includeBackground, asOf, observationLimit,
                                             actionLimit);
    }

    EvidenceApplicationReceipt receiptFor(const EvidenceDeliveryBatch& delivered) const {
        return {.id = Uuid::random(),
                .boundary = {std::string(generation), 3},
                .observationIDs = delivered.pendingObservationIDs,
                .actionEventIDs = delivered.actionEventIDs(),
                .appliedAt = Date{5'000}};
    }

    std::optional<std::string> status(std::string_view table, const std::string& id) {
        return store.withConnection([&](SqliteConnection* connection) {
            SqliteStatement statement = connection->prepare("SELECT delivery_status FROM " + std::string(table) +
                                                            " WHERE source_id = ?");
            statement.bind(1, id);
            EXPECT_TRUE(statement.step()) << id;
            return statement.optionalText(0);
        });
    }

    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST_F(EvidenceDeliveryQueue, AReceiptIsAcknowledgedExactlyOnce) {
    storeCaptures({screen("o1", 100), screen("o2", 200)});
    storeEvents({click("e1", 150), click("e2", 250)});
    EXPECT_EQ(store.evidenceDeliveryBacklog(std::string(generation), Date{1e9}),
              (EvidenceDeliveryBacklog{.foregroundObservationCount = 2, .actionEventCount = 2,
                                       .earliestForegroundOrActionAt = Date{100}}));

    const EvidenceDeliveryBatch delivered = batch();
    EXPECT_EQ(unitIDs(delivered), (std::vector<std::string>{"o1", "e1", "o2", "e2"}));
    EXPECT_EQ(delivered.pendingObservationIDs, (std::vector<std::string>{"o1", "o2"}));
    EXPECT_EQ(delivered.actionSnapshotIDs, (std::map<std::string, std::string>{{"e1", "o1"}, {"e2", "o2"}}));
    EXPECT_TRUE(store.validateEvidenceDelivery(delivered, std::string(generation)));

    EvidenceApplicationReceipt receipt = receiptFor(delivered);
    receipt.reconciliationAudit = ReconciliationReceiptAudit({
        .inputEvidenceIDs = {"o1", "o2", "e1", "e2"}, .persistenceOutcome = "state_saved"});
    store.acknowledgeEvidenceDelivery(receipt);
    const EvidenceDeliveryAudit once{.analyzedObservationCount = 2, .analyzedActionCount = 2};
    EXPECT_EQ(store.evidenceDeliveryAudit(), once);

    // Every launch acknowledges the last receipt again.
    store.acknowledgeEvidenceDelivery(receipt);
    EXPECT_EQ(store.evidenceDeliveryAudit(), once);
    const std::vector<ReconciliationAttemptAudit> attempts = store.reconciliationAttempts(10);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].id, receipt.id);
    EXPECT_EQ(attempts[0].occurredAt, receipt.appliedAt);
    EXPECT_EQ(attempts[0].details.inputEvidenceIDs, (std::vector<std::string>{"e1", "e2", "o1", "o2"}));

    EXPECT_EQ(status("observations", "o1"), "analyzed");
    EXPECT_EQ(status("activity_events", "e2"), "analyzed");
    EXPECT_TRUE(batch().isEmpty());
    EXPECT_FALSE(store.evidenceDeliveryBacklog(std::string(generation), Date{1e9}).hasPermittedTrigger());
    EXPECT_FALSE(store.validateEvidenceDelivery(delivered, std::string(generation)));
}

TEST_F(EvidenceDeliveryQueue, AnotherTokenAcknowledgesNothingButKeepsItsAudit) {
    storeCaptures({screen("o1", 100)});
    EvidenceApplicationReceipt receipt = receiptFor(batch());
    receipt.boundary.resetToken = "0D9A1A4C-0000-4000-8000-000000000000";
    receipt.reconciliationAudit = ReconciliationReceiptAudit({.persistenceOutcome = "state_saved"});
    store.acknowledgeEvidenceDelivery(receipt);
    EXPECT_EQ(store.evidenceDeliveryAudit(), EvidenceDeliveryAudit{});
    EXPECT_EQ(status("observations", "o1"), "pending");
    EXPECT_EQ(store.reconciliationAttempts(10).size(), 1u);
}

TEST_F(EvidenceDeliveryQueue, LimitsAreClamped) {
    std::vector<Observation> captures;
    std::vector<ActivityEvent> events;
    for (int i = 0; i < 30; ++i) captures.push_back(screen("o" + std::to_string(10 + i), 100 + i));
    for (int i = 0; i < 50; ++i) events.push_back(click("e" + std::to_string(10 + i), 100 + i, false));
    storeCaptures(captures);
    storeEvents(events);

    const EvidenceDeliveryBatch small = batch(0, 100);
    EXPECT_EQ(small.pendingObservationIDs, std::vector<std::string>{"o10"});
    EXPECT_EQ(small.actions.size(), 40u);
    const EvidenceDeliveryBatch large = batch(100, 0);
    EXPECT_EQ(large.pendingObservationIDs.size(), 20u);
    EXPECT_EQ(large.actions.size(), 1u);
}

TEST_F(EvidenceDeliveryQueue, BackgroundCapturesCountApartAndStayOutWhenAsked) {
    storeCaptures({screen("bg", 100, "accessibility-background"), screen("fg", 300)});
    storeEvents({click("e1", 200, false)});
    EXPECT_EQ(store.evidenceDeliveryBacklog(std::string(generation), Date{1e9}),
              (EvidenceDeliveryBacklog{.foregroundObservationCount = 1, .backgroundObservationCount = 1,
                                       .actionEventCount = 1, .earliestForegroundOrActionAt = Date{200}}));
    EXPECT_EQ(store.evidenceDeliveryBacklog(std::string(generation), Date{250}).earliestForegroundOrActionAt, Date{200});

    EXPECT_EQ(unitIDs(batch(20, 40, false)), (std::vector<std::string>{"e1", "fg"}));
    const EvidenceDeliveryBatch all = batch(20, 40, true);
    EXPECT_EQ(unitIDs(all), (std::vector<std::string>{"bg", "e1", "fg"}));
    EXPECT_EQ(all.units.front(), EvidenceDeliveryUnit::observation("bg", Date{100}, true));
}

TEST_F(EvidenceDeliveryQueue, EqualTimesOrderByIdAcrossCapturesAndActions) {
    storeCaptures({screen("m", 100)});
    storeEvents({click("b", 100, false), click("z", 100, false)});
    EXPECT_EQ(unitIDs(batch()), (std::vector<std::string>{"b", "m", "z"}));
}

TEST_F(EvidenceDeliveryQueue, AClickWaitsForABatchThatCanShowItsPendingScreen) {
    storeCaptures({screen("o1", 100), screen("o2", 200)});
    storeEvents({click("e2", 250)});
    // With one capture the batch holds o1; e2's screen o2 is pending but outside it.
    const EvidenceDeliveryBatch first = batch(1, 40);
    EXPECT_EQ(unitIDs(first), std::vector<std::string>{"o1"});
    EXPECT_TRUE(first.actions.empty());
    EXPECT_EQ(status("activity_events", "e2"), "pending");
}

TEST_F(EvidenceDeliveryQueue, AnAcknowledgedScreenComesAlongAsReused) {
    storeCaptures({screen("o1", 100)});
    store.acknowledgeEvidenceDelivery(receiptFor(batch()));
    storeEvents({click("e1", 150)});

    const EvidenceDeliveryBatch delivered = batch();
    EXPECT_EQ(unitIDs(delivered), std::vector<std::string>{"e1"});
    EXPECT_EQ(observationIDs(delivered), std::vector<std::string>{"o1"});
    EXPECT_TRUE(delivered.pendingObservationIDs.empty());
    EXPECT_EQ(delivered.reusedObservationIDs, std::set<std::string>{"o1"});
    EXPECT_EQ(delivered.actionSnapshotIDs.at("e1"), "o1");
    // The reused capture need only exist.
    EXPECT_TRUE(store.validateEvidenceDelivery(delivered, std::string(generation)));

    store.withConnection([](SqliteConnection* connection) {
        connection->execute("DELETE FROM observations WHERE source_id = 'o1'");
    });
    EXPECT_FALSE(store.validateEvidenceDelivery(delivered, std::string(generation)));
}

TEST_F(EvidenceDeliveryQueue, AFullTableSkipsAClickWhoseScreenIsAnotherCapture) {
    storeCaptures({screen("old", 50)});
    store.acknowledgeEvidenceDelivery(receiptFor(batch()));
    Observation elsewhere = screen("o2", 100);
    elsewhere.sourceMetadata.sourceIdentity.windowIdentifier = "w2";
    storeCaptures({elsewhere});
    storeEvents({click("e1", 150)});

    const EvidenceDeliveryBatch delivered = batch(1, 40);
    EXPECT_EQ(unitIDs(delivered), std::vector<std::string>{"o2"});
    EXPECT_EQ(status("activity_events", "e1"), "pending");
    EXPECT_EQ(unitIDs(batch(2, 40)), (std::vector<std::string>{"o2", "e1"}));
}

TEST_F(EvidenceDeliveryQueue, TheScreenLookupMatchesTheDocumentAddress) {
    Observation page = screen("page", 100);
    page.sourceMetadata.documentURL = "https://example.com/a";
    storeCaptures({screen("plain", 90), page});
    ActivityEvent onPage = click("e1", 150);
    onPage.documentURL = "https://example.com/a";
    storeEvents({onPage, click("e2", 160)});

    const EvidenceDeliveryBatch delivered = batch();
    EXPECT_EQ(delivered.actionSnapshotIDs.at("e1"), "page");
    EXPECT_EQ(delivered.actionSnapshotIDs.at("e2"), "plain");
}

TEST_F(EvidenceDeliveryQueue, ContainmentNeedsEveryIdPendingUnderTheToken) {
    storeCaptures({screen("o1", 100)});
    storeEvents({click("e1", 150)});
    const std::string token(generation);
    EXPECT_TRUE(store.containsPendingEvidence({"o1", "o1"}, {"e1"}, token));
    EXPECT_TRUE(store.containsPendingEvidence({}, {}, token));
    EXPECT_FALSE(store.containsPendingEvidence({"o1", "missing"}, {}, token));
    EXPECT_FALSE(store.containsPendingEvidence({"o1"}, {"e1"}, "other"));
}

TEST_F(EvidenceDeliveryQueue, RetiringAUnitTwiceCountsOnce) {
    storeCaptures({screen("o1", 100)});
    const EvidenceDeliveryUnit unit = EvidenceDeliveryUnit::observation("o1", Date{100}, false);
    store.recordEvidenceAssemblyFailure(unit, std::string(generation));
    store.recordEvidenceAssemblyFailure(unit, std::string(generation));
    EXPECT_EQ(store.evidenceDeliveryAudit().assemblyFailureCount, 1);
    EXPECT_EQ(status("observations", "o1"), "assembly_failed");
    EXPECT_TRUE(batch().isEmpty());
}

TEST_F(EvidenceDeliveryQueue, DeliverabilityNeedsTheActiveGeneration) {
    storeCaptures({screen("o1", 100)});
    const EvidenceDeliveryBatch delivered = batch();
    EXPECT_FALSE(store.validateEvidenceDelivery(delivered, "other"));
    EXPECT_TRUE(store.replaceEvidenceDeliveryGeneration("next", std::string(generation)));
    EXPECT_FALSE(store.validateEvidenceDelivery(delivered, std::string(generation)));
}

TEST_F(EvidenceDeliveryQueue, AClosedDatabaseAnswersAsIfNothingWerePending) {
    storeCaptures({screen("o1", 100)});
    const EvidenceDeliveryBatch delivered = batch();
    const EvidenceApplicationReceipt receipt = receiptFor(delivered);
    store.deleteAllMemory();

    EXPECT_EQ(store.evidenceDeliveryBacklog(std::string(generation), Date{1e9}), EvidenceDeliveryBacklog{});
    EXPECT_EQ(batch(), EvidenceDeliveryBatch{});
    EXPECT_TRUE(store.containsPendingEvidence({}, {}, std::string(generation)));
    EXPECT_FALSE(store.containsPendingEvidence({"o1"}, {}, std::string(generation)));
    EXPECT_FALSE(store.validateEvidenceDelivery(delivered, std::string(generation)));
    EXPECT_EQ(store.evidenceDeliveryAudit(), EvidenceDeliveryAudit{});
    EXPECT_THROW(store.acknowledgeEvidenceDelivery(receipt), MemoryStoreError);
    EXPECT_THROW(store.recordEvidenceAssemblyFailure(delivered.units.at(0), std::string(generation)), MemoryStoreError);

    store.resumeMemoryAfterReset();
    store.acknowledgeEvidenceDelivery(receipt);
    store.recordEvidenceAssemblyFailure(delivered.units.at(0), std::string(generation));
    EXPECT_FALSE(std::filesystem::exists(folder / "memory.sqlite"));
}

// A capture whose text cannot be rebuilt is left out, as by the reads, and the rest of its
// generation is still delivered.
TEST_F(EvidenceDeliveryQueue, ABrokenCaptureIsLeftOutOfTheBatch) {
    storeCaptures({screen("o1", 100), screen("o2", 110)});
    store.withConnection([](SqliteConnection* connection) {
        connection->execute("UPDATE observations SET delta_base = 'gone', delta_prefix = 0, delta_suffix = 0, "
                            "delta_changed_lines = 1 WHERE source_id = 'o1'");
    });
    EXPECT_EQ(observationIDs(batch()), std::vector<std::string>{"o2"});
}

}  // namespace
}  // namespace tarvik
