#include <gtest/gtest.h>

#include "foundation/text.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::TempDataFolder;

ActivityEvent event(const std::string& id, double time, ActivityEventKind kind = ActivityEventKind::mouseClick) {
    return ActivityEvent{.id = id, .timestamp = Date{time}, .kind = kind};
}

struct DeliveryColumns {
    std::optional<std::string> generation;
    std::optional<std::string> status;
};

class ActivityEventStorage : public ::testing::Test {
protected:
    DeliveryColumns delivery(const std::string& id) {
        return store.withConnection([&](SqliteConnection* connection) {
            SqliteStatement statement = connection->prepare(
                "SELECT delivery_generation, delivery_status FROM activity_events WHERE source_id = ?");
            statement.bind(1, id);
            EXPECT_TRUE(statement.step()) << id;
            return DeliveryColumns{statement.optionalText(0), statement.optionalText(1)};
        });
    }

    void execute(const std::string& sql) {
        store.withConnection([&](SqliteConnection* connection) { connection->execute(sql); });
    }

    std::vector<std::string> ids(const std::vector<ActivityEvent>& events) {
        std::vector<std::string> result;
        for (const ActivityEvent& e : events) result.push_back(e.id);
        return result;
    }

    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST_F(ActivityEventStorage, OnlyInputActionsWithATokenArePending) {
    for (const ActivityEventKind kind : allCases<ActivityEventKind>()) {
        const std::string withToken = std::string(rawValue(kind)) + "-A";
        const std::string without = std::string(rawValue(kind)) + "-none";
        store.storeActivityEvents({event(withToken, 1, kind)}, "A");
        store.storeActivityEvents({event(without, 1, kind)});
        const DeliveryColumns stored = delivery(withToken);
        EXPECT_EQ(stored.generation, "A") << withToken;
        EXPECT_EQ(stored.status, isPhysicalInput(kind) ? std::optional<std::string>("pending") : std::nullopt)
            << withToken;
        const DeliveryColumns plain = delivery(without);
        EXPECT_FALSE(plain.generation || plain.status) << without;
    }
}

TEST_F(ActivityEventStorage, RoundTripsEveryFieldAndTheIdentityColumns) {
    ActivityEvent full = event("e1", 1'700'000'000.25, ActivityEventKind::keyboardShortcut);
    full.bundleIdentifier = "org.mozilla.firefox";
    full.appName = "Firefox";
    full.windowTitle = "Plan";
    full.detail = "Ctrl+S";
    full.documentURL = "https://example.com/plan";
    full.sourceIdentity = {.processIdentifier = 42, .processStartedAt = Date{1'699'999'000.5}, .windowIdentifier = "w"};
    ActivityEvent processOnly = event("e2", 1'700'000'001);
    processOnly.sourceIdentity.processIdentifier = 7;
    store.storeActivityEvents({full, processOnly});

    EXPECT_EQ(store.activityEventsWithIDs({"e1", "e2"}), (std::vector{full, processOnly}));
    store.withConnection([&](SqliteConnection* connection) {
        SqliteStatement row = connection->prepare(
            "SELECT source_identity_json, source_process_id, source_process_started_at, source_window_id "
            "FROM activity_events WHERE source_id = ?");
        row.bind(1, "e1");
        ASSERT_TRUE(row.step());
        EXPECT_EQ(row.real(2), 1'699'999'000.5);
        EXPECT_EQ(row.text(3), "w");
        row.reset();
        row.bind(1, "e2");
        ASSERT_TRUE(row.step());
        EXPECT_EQ(row.text(0), R"({"processIdentifier":7})");
        EXPECT_EQ(row.int64(1), 7);
        EXPECT_TRUE(row.isNull(2));
        EXPECT_TRUE(row.isNull(3));
    });
}

TEST_F(ActivityEventStorage, ARepeatedIdKeepsTheFirstRow) {
    store.storeActivityEvents({event("e1", 1)}, "A");
    ActivityEvent again = event("e1", 5, ActivityEventKind::windowChanged);
    store.storeActivityEvents({again});
    EXPECT_EQ(store.activityEventsWithIDs({"e1"}), std::vector{event("e1", 1)});
    EXPECT_EQ(delivery("e1").status, "pending");
}

TEST_F(ActivityEventStorage, AFailingEventStoresNoneOfTheList) {
    execute(
        "CREATE TRIGGER refuse_third BEFORE INSERT ON activity_events WHEN new.source_id = 'e3' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_THROW(store.storeActivityEvents({event("e1", 1), event("e2", 2), event("e3", 3)}), SqliteError);
    EXPECT_TRUE(store.activityEvents(Date{0}, Date{10}, 100).empty());
}

// Events reach the file as well-formed UTF-8, like captures: ill-formed bytes are replaced.
TEST_F(ActivityEventStorage, IllFormedTextIsRepairedBeforeItIsStored) {
    const std::string broken = "Inbox \xC3\x28 caf\xE9";
    ActivityEvent given = event("e\xFF", 1);
    given.appName = broken;
    given.windowTitle = broken;
    given.detail = broken;
    given.bundleIdentifier = broken;
    given.documentURL = broken;
    given.sourceIdentity.windowIdentifier = broken;
    store.storeActivityEvents({given});

    const std::string repaired = text::replacingInvalidUtf8(broken);
    ASSERT_NE(repaired, broken);
    const std::vector<ActivityEvent> stored = store.activityEvents(Date{0}, Date{10}, 10);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, text::replacingInvalidUtf8("e\xFF"));
    EXPECT_EQ(stored[0].appName, repaired);
    EXPECT_EQ(stored[0].windowTitle, repaired);
    EXPECT_EQ(stored[0].detail, repaired);
    EXPECT_EQ(stored[0].bundleIdentifier, repaired);
    EXPECT_EQ(stored[0].documentURL, repaired);
    EXPECT_EQ(stored[0].sourceIdentity.windowIdentifier, repaired);
}

TEST_F(ActivityEventStorage, GenerationAndResetGates) {
    store.storeActivityEvents({event("a", 1)}, "A");
    try {
        store.storeActivityEvents({event("b", 2)}, "B");
        FAIL() << "a second generation was accepted";
    } catch (const MemoryStoreError& error) {
        EXPECT_EQ(error, MemoryStoreError::staleDeliveryGeneration());
    }
    EXPECT_TRUE(store.activityEventsWithIDs({"b"}).empty());

    store.deleteAllMemory();
    store.storeActivityEvents({});
    EXPECT_THROW(store.storeActivityEvents({event("c", 3)}), MemoryStoreError);
    EXPECT_TRUE(store.activityEvents(Date{0}, Date{10}, 10).empty());
    store.resumeMemoryAfterReset();
    store.storeActivityEvents({event("c", 3)}, "A");
    EXPECT_EQ(ids(store.activityEvents(Date{0}, Date{10}, 10)), std::vector<std::string>{"c"});
}

TEST_F(ActivityEventStorage, TimeRangeReadsNewestFirstWithClampedLimits) {
    std::vector<ActivityEvent> events;
    for (int i = 0; i < 1100; ++i) events.push_back(event("e" + std::to_string(i), 100 + i / 2));
    store.storeActivityEvents(events);

    const std::vector<ActivityEvent> one = store.activityEvents(Date{0}, Date{10'000}, 0);
    EXPECT_EQ(ids(one), std::vector<std::string>{"e1099"});
    EXPECT_EQ(store.activityEvents(Date{0}, Date{10'000}, 5000).size(), 1000u);
    // Equal times come back newest row first; both bounds are included.
    EXPECT_EQ(ids(store.activityEvents(Date{100}, Date{101}, 10)),
              (std::vector<std::string>{"e3", "e2", "e1", "e0"}));
}

TEST_F(ActivityEventStorage, IdReadsLookUpAtMostFortyDistinctIds) {
    std::vector<ActivityEvent> events;
    std::vector<std::string> wanted;
    for (int i = 0; i < 50; ++i) {
        events.push_back(event("e" + std::to_string(100 + i), 7));
        wanted.push_back("e" + std::to_string(100 + i));
    }
    store.storeActivityEvents(events);
    EXPECT_EQ(store.activityEventsWithIDs(wanted).size(), 40u);

    const std::vector<ActivityEvent> found = store.activityEventsWithIDs({"e149", "e101", "e149", "missing"});
    EXPECT_EQ(ids(found), (std::vector<std::string>{"e101", "e149"}));
    EXPECT_TRUE(store.activityEventsWithIDs({}).empty());
}

TEST_F(ActivityEventStorage, UnreadableRowsFailTheRead) {
    store.storeActivityEvents({event("e1", 1), event("e2", 2)});
    execute("UPDATE activity_events SET source_identity_json = NULL WHERE source_id = 'e1'");
    EXPECT_EQ(store.activityEventsWithIDs({"e1"}).at(0).sourceIdentity, ObservationSourceIdentity{});

    execute("UPDATE activity_events SET kind = 'mouse.double_click' WHERE source_id = 'e2'");
    try {
        store.activityEvents(Date{0}, Date{10}, 10);
        FAIL() << "an unknown kind was read";
    } catch (const MemoryStoreError& error) {
        EXPECT_EQ(error, MemoryStoreError::invalidActivityEventKind("mouse.double_click"));
    }
    execute("UPDATE activity_events SET kind = 'mouse.click', source_identity_json = '[1]' WHERE source_id = 'e2'");
    EXPECT_THROW(store.activityEventsWithIDs({"e2"}), DecodingError);
}

}  // namespace
}  // namespace tarvik
