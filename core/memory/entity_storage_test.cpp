#include <gtest/gtest.h>

#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::TempDataFolder;

Entity version(const std::string& id, const std::string& token, double validFrom, int64_t apps = 1,
               int64_t contexts = 1, double lastSeen = 0) {
    return Entity::make({.id = id,
                         .name = "Name " + token,
                         .kind = EntityKind::repository,
                         .token = token,
                         .reason = "seen in two windows",
                         .contextCount = contexts,
                         .appCount = apps,
                         .firstObservedAt = Date{1},
                         .lastObservedAt = Date{lastSeen},
                         .judgedAt = Date{validFrom},
                         .validFrom = Date{validFrom},
                         .sourceObservationIDs = {"o1", "o2"}});
}

std::vector<std::string> ids(const std::vector<Entity>& entities) {
    std::vector<std::string> result;
    for (const Entity& e : entities) result.push_back(e.id);
    return result;
}

class EntityStorage : public ::testing::Test {
protected:
    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST(EntityRecord, SourceIdsAreBoundedByTheMaker) {
    Entity many{.id = "e"};
    for (int i = 0; i < 20; ++i) many.sourceObservationIDs.push_back("o" + std::to_string(i));
    const Entity bounded = Entity::make(many);
    ASSERT_EQ(bounded.sourceObservationIDs.size(), 12u);
    EXPECT_EQ(bounded.sourceObservationIDs.front(), "o8");
    EXPECT_EQ(Entity::make({.sourceObservationIDs = {"a", "a", "", "b"}}).sourceObservationIDs,
              (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Entity{}.isOpen());
}

TEST_F(EntityStorage, ANewVersionClosesTheOpenOne) {
    const Entity a = version("A", "repo:tarvik", 100);
    const Entity b = version("B", "repo:tarvik", 200);
    store.recordEntity(a);
    store.recordEntity(b);
    EXPECT_EQ(ids(store.openEntities(10)), std::vector<std::string>{"B"});
    Entity closedA = a;
    closedA.validThrough = Date{200};
    EXPECT_EQ(store.entityHistory("repo:tarvik"), (std::vector{closedA, b}));
}

TEST_F(EntityStorage, ARepeatedIdLeavesTheTokenWithoutAnOpenVersion) {
    store.recordEntity(version("A", "t", 100));
    store.recordEntity(version("A", "t", 300));
    EXPECT_TRUE(store.openEntities(10).empty());
    const std::vector<Entity> history = store.entityHistory("t");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].validFrom, Date{100});
    EXPECT_EQ(history[0].validThrough, Date{300});
}

TEST_F(EntityStorage, AVersionRecordedClosedStillClosesTheOpenOne) {
    store.recordEntity(version("A", "t", 100));
    Entity closed = version("B", "t", 50);
    closed.validThrough = Date{80};
    store.recordEntity(closed);
    EXPECT_TRUE(store.openEntities(10).empty());
    EXPECT_EQ(store.entityHistory("t").at(1).validThrough, Date{50});
}

TEST_F(EntityStorage, OpenEntitiesRankAndClamp) {
    store.recordEntity(version("low", "t1", 1, 1, 1, 9));
    store.recordEntity(version("apps", "t2", 1, 3, 1, 0));
    store.recordEntity(version("contexts", "t3", 1, 1, 5, 0));
    store.recordEntity(version("recent", "t4", 1, 1, 1, 10));
    EXPECT_EQ(ids(store.openEntities(10)), (std::vector<std::string>{"apps", "contexts", "recent", "low"}));
    EXPECT_EQ(ids(store.openEntities(0)), std::vector<std::string>{"apps"});
    for (int i = 0; i < 210; ++i) store.recordEntity(version("x" + std::to_string(i), "tx" + std::to_string(i), 1));
    EXPECT_EQ(store.openEntities(1000).size(), 200u);
}

TEST_F(EntityStorage, StoredRowsAreReadLeniently) {
    store.recordEntity(version("A", "t", 100));
    store.withConnection([](SqliteConnection* connection) {
        connection->execute("UPDATE entities SET kind = 'team', source_observation_ids = ' o1  o2 o1 '");
    });
    const Entity read = store.openEntities(1).at(0);
    EXPECT_EQ(read.kind, EntityKind::other);
    EXPECT_EQ(read.sourceObservationIDs, (std::vector<std::string>{"o1", "o2"}));
}

TEST_F(EntityStorage, JudgedTokensIncludeClosedVersions) {
    store.recordEntity(version("A", "t1", 100));
    store.recordEntity(version("B", "t1", 200));
    store.recordEntity(version("C", "t2", 100));
    EXPECT_EQ(store.judgedEntityTokens(), (std::set<std::string>{"t1", "t2"}));
}

// Recording follows the reopen rule of the other writers: refused during a reset, and after it
// stored into a new file rather than lost.
TEST_F(EntityStorage, RecordingAfterAResetReopensTheFile) {
    store.recordEntity(version("A", "t", 100));
    store.deleteAllMemory();
    try {
        store.recordEntity(version("B", "t", 200));
        FAIL() << "recording during a reset reported success";
    } catch (const MemoryStoreError& error) {
        EXPECT_EQ(error, MemoryStoreError::resetInProgress());
    }
    EXPECT_TRUE(store.openEntities(10).empty());

    store.resumeMemoryAfterReset();
    store.recordEntity(version("C", "t", 300));
    ASSERT_EQ(store.entityHistory("t").size(), 1u);
    EXPECT_EQ(store.entityHistory("t").front().id, "C");
    EXPECT_EQ(store.judgedEntityTokens(), std::set<std::string>{"t"});
}

}  // namespace
}  // namespace tarvik
