#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "foundation/log.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::TempDataFolder;

Uuid uuid(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
    return *Uuid::parse(text);
}

ChatMessage message(int n, double createdAt, std::string text = "") {
    ChatMessage result;
    result.id = uuid(n);
    result.role = MessageRole::user;
    result.text = text.empty() ? "message " + std::to_string(n) : std::move(text);
    result.createdAt = Date{createdAt};
    return result;
}

MemoryRecord fact(int n, std::string text, double importance = 0.5, double updatedAt = 1000) {
    MemoryRecord result;
    result.id = uuid(100 + n);
    result.kind = MemoryKind::preference;
    result.text = std::move(text);
    result.confidence = 0.5;
    result.importance = importance;
    result.source = "conversation";
    result.createdAt = Date{updatedAt};
    result.updatedAt = Date{updatedAt};
    return result;
}

std::vector<std::string> texts(const std::vector<ChatMessage>& messages) {
    std::vector<std::string> result;
    for (const ChatMessage& m : messages) result.push_back(m.text);
    return result;
}

std::vector<std::string> texts(const std::vector<MemoryRecord>& facts) {
    std::vector<std::string> result;
    for (const MemoryRecord& f : facts) result.push_back(f.text);
    return result;
}

// Log lines written while a test runs.
struct CapturedLog {
    CapturedLog() {
        lines().clear();
        setLogSinkForTesting([](std::string_view, std::string_view, LogLevel, std::string_view text) {
            std::lock_guard lock(mutex());
            lines().emplace_back(text);
        });
    }
    ~CapturedLog() { setLogSinkForTesting(nullptr); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> value;
        return value;
    }
    static std::mutex& mutex() {
        static std::mutex value;
        return value;
    }
};

class Conversation : public ::testing::Test {
protected:
    void execute(const std::string& sql) {
        store.withConnection([&](SqliteConnection* connection) { connection->execute(sql); });
    }

    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST_F(Conversation, StoresOnceAndPagesBackwardsInInsertionOrder) {
    store.storeMessages({message(1, 100), message(2, 100), message(3, 100)}, "s");
    store.storeMessages({message(1, 100, "changed text")}, "s");
    store.storeMessages({message(4, 50)}, "s");

    EXPECT_EQ(texts(store.messages(uuid(3), 10)), (std::vector<std::string>{"message 4", "message 1", "message 2"}));
    EXPECT_EQ(texts(store.messages(uuid(3), 1)), std::vector<std::string>{"message 2"});
    EXPECT_EQ(texts(store.messages(uuid(3), 0)), std::vector<std::string>{"message 2"});
    EXPECT_TRUE(store.messages(uuid(4), 10).empty());
    EXPECT_TRUE(store.messages(uuid(99), 10).empty());
}

TEST_F(Conversation, ThreadLinksRoundTrip) {
    ChatMessage single = message(1, 1);
    single.relatedThreadID = uuid(50);
    ChatMessage emptyList = message(2, 2);
    emptyList.relatedThreadID = uuid(50);
    emptyList.relatedThreadIDs = std::vector<Uuid>{};
    ChatMessage list = message(3, 3);
    list.relatedThreadIDs = std::vector<Uuid>{uuid(51), uuid(52)};
    store.storeMessages({single, emptyList, list, message(4, 4)}, "s");

    const std::vector<ChatMessage> read = store.messages(uuid(4), 10);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].relatedThreadID, uuid(50));
    EXPECT_EQ(read[0].relatedThreadIDs, std::vector<Uuid>{uuid(50)});
    EXPECT_FALSE(read[1].relatedThreadID);
    EXPECT_FALSE(read[1].relatedThreadIDs);
    EXPECT_EQ(read[2].relatedThreadID, uuid(51));
    EXPECT_EQ(read[2].relatedThreadIDs, (std::vector<Uuid>{uuid(51), uuid(52)}));
}

TEST_F(Conversation, UnreadableRowsFailReadsWithTheirValue) {
    struct Case {
        std::string column;
        std::string value;
        MemoryStoreError expected;
    };
    const std::vector<Case> cases = {
        {"role", "robot", MemoryStoreError::invalidMessageRole("robot")},
        {"id", "not-a-uuid", MemoryStoreError::invalidMessageID("not-a-uuid")},
        {"related_thread_ids", "[\"nope\"]", MemoryStoreError::invalidMessageThreadLinks("[\"nope\"]")},
        {"related_thread_ids", "{}", MemoryStoreError::invalidMessageThreadLinks("{}")},
    };
    for (const Case& c : cases) {
        execute("DELETE FROM messages");
        store.storeMessages({message(1, 1), message(2, 2)}, "s");
        store.withConnection([&](SqliteConnection* connection) {
            SqliteStatement update = connection->prepare("UPDATE messages SET " + c.column + " = ? WHERE rowid = "
                                                         "(SELECT MIN(rowid) FROM messages)");
            update.bind(1, c.value);
            update.run();
        });
        try {
            store.searchMessages("", std::nullopt, std::nullopt, 10);
            ADD_FAILURE() << c.column;
        } catch (const MemoryStoreError& error) {
            EXPECT_EQ(error, c.expected) << c.column;
        }
    }
    execute("DELETE FROM messages");
    store.storeMessages({message(1, 1)}, "s");
    execute("UPDATE messages SET related_thread_ids = ''");
    EXPECT_FALSE(store.searchMessages("", std::nullopt, std::nullopt, 10).at(0).relatedThreadIDs);
}

TEST_F(Conversation, SearchesMessagesNewestFirstWithinInclusiveBounds) {
    store.storeMessages({message(1, 10, "budget review notes"), message(2, 20, "the budget"),
                         message(3, 30, "budget review again"), message(4, 40, "unrelated")},
                        "s");
    EXPECT_EQ(texts(store.searchMessages("Budget review", std::nullopt, std::nullopt, 10)),
              (std::vector<std::string>{"budget review again", "budget review notes"}));
    EXPECT_EQ(texts(store.searchMessages("budget", Date{10}, Date{20}, 10)),
              (std::vector<std::string>{"the budget", "budget review notes"}));
    EXPECT_EQ(texts(store.searchMessages("?!", std::nullopt, Date{30}, 2)),
              (std::vector<std::string>{"budget review again", "the budget"}));
}

TEST_F(Conversation, ReplacesTheSetOfFacts) {
    store.replaceMemories({fact(1, "one"), fact(2, "two"), fact(3, "three")});
    MemoryRecord changed = fact(2, "two changed");
    store.replaceMemories({changed, fact(4, "four")});
    EXPECT_EQ(texts(store.searchMemories("", 10)), (std::vector<std::string>{"four", "two changed"}));
    store.replaceMemories({});
    EXPECT_TRUE(store.searchMemories("", 10).empty());
}

TEST_F(Conversation, FactsReadBackClampedWithTheirLastTwelveEvidenceItems) {
    MemoryRecord record = fact(1, "clamped");
    record.confidence = 1.7;
    record.importance = -0.2;
    record.lastAccessedAt = Date{2000};
    for (int i = 0; i < 15; ++i) {
        record.evidence.push_back(MemoryEvidence({.basis = MemoryClaimBasis::observedText,
                                                 .source = RecallSourceKind::account,
                                                 .sourceID = "a" + std::to_string(i),
                                                 .sourceTimestamp = Date{1500},
                                                 .excerpt = "excerpt"}));
    }
    store.replaceMemories({record});
    const MemoryRecord read = store.searchMemories("clamped", 10).at(0);
    EXPECT_EQ(read.confidence, 1);
    EXPECT_EQ(read.importance, 0);
    EXPECT_EQ(read.lastAccessedAt, Date{2000});
    ASSERT_EQ(read.evidence.size(), 12u);
    EXPECT_EQ(read.evidence.front().sourceID, "a3");
    EXPECT_EQ(read.evidence.back(), record.evidence.back());
}

TEST_F(Conversation, UnreadableEvidenceItemsAreDroppedAndCounted) {
    store.replaceMemories({fact(1, "evidence")});
    const std::string item =
        R"({"basis":"%s","source":"message","sourceID":"x","sourceTimestamp":1,"excerpt":"e"})";
    auto with = [&](const char* basis) {
        std::string text = item;
        text.replace(text.find("%s"), 2, basis);
        return text;
    };
    execute("UPDATE memories SET evidence_json = '[" + with("userStatement") + "," + with("guess") + "," +
            with("inference") + "]'");
    CapturedLog log;
    EXPECT_EQ(store.searchMemories("", 10).at(0).evidence.size(), 2u);
    ASSERT_EQ(CapturedLog::lines().size(), 1u);
    EXPECT_EQ(CapturedLog::lines()[0], "Skipped 1 belief evidence items this build cannot read.");

    execute("UPDATE memories SET evidence_json = '{}'");
    EXPECT_THROW(store.searchMemories("", 10), MemoryStoreError);
}

TEST_F(Conversation, SearchesFactsByRelevanceThenRecency) {
    store.replaceMemories({fact(1, "espresso", 0.5, 100), fact(2, "espresso espresso espresso", 0.5, 50),
                           fact(3, "tea", 0.5, 300)});
    EXPECT_EQ(texts(store.searchMemories("espresso", 10)),
              (std::vector<std::string>{"espresso espresso espresso", "espresso"}));
    EXPECT_EQ(texts(store.searchMemories("", 2)), (std::vector<std::string>{"tea", "espresso"}));
}

TEST_F(Conversation, WritesFailDuringAResetAndReadsAreEmpty) {
    store.storeMessages({message(1, 1)}, "s");
    store.deleteAllMemory();
    EXPECT_THROW(store.storeMessages({message(2, 2)}, "s"), MemoryStoreError);
    EXPECT_THROW(store.replaceMemories({}), MemoryStoreError);
    EXPECT_NO_THROW(store.storeMessages({}, "s"));
    EXPECT_TRUE(store.searchMessages("", std::nullopt, std::nullopt, 10).empty());
    EXPECT_TRUE(store.searchMemories("", 10).empty());
    store.resumeMemoryAfterReset();
    store.storeMessages({message(2, 2)}, "s");
    EXPECT_EQ(texts(store.searchMessages("", std::nullopt, std::nullopt, 10)), std::vector<std::string>{"message 2"});
}

TEST(ConversationStartup, CarriesOverTheOldStateAndLoadsTheRecentConversation) {
    TempDataFolder folder;
    MemoryStore::StartupLoads loads;
    loads.legacyMessages = {message(1, 100), message(2, 200), message(3, 300)};
    loads.legacyMemories = {fact(1, "legacy fact", 0.2), fact(2, "important fact", 0.9)};
    loads.initialMessage = message(9, 50, "hello");
    loads.recentMessagesAfter = Date{150};
    {
        MemoryStore store(folder / "memory.sqlite", loads);
        EXPECT_EQ(texts(store.initialRecentMessages()), (std::vector<std::string>{"message 2", "message 3"}));
        EXPECT_EQ(texts(store.initialMemories()), (std::vector<std::string>{"important fact", "legacy fact"}));
        store.replaceMemories({fact(1, "edited since")});
    }
    loads.recentMessageLimit = 0;
    MemoryStore again(folder / "memory.sqlite", loads);
    EXPECT_EQ(texts(again.initialRecentMessages()), std::vector<std::string>{"message 3"});
    // Carried over again, the stored version of an id stays.
    EXPECT_EQ(texts(again.initialMemories()), (std::vector<std::string>{"important fact", "edited since"}));
}

TEST(ConversationStartup, StoresTheFirstMessageOnlyIntoAnEmptyConversation) {
    TempDataFolder folder;
    MemoryStore::StartupLoads loads;
    loads.initialMessage = message(9, 50, "hello");
    {
        MemoryStore store(folder / "memory.sqlite", loads);
        EXPECT_EQ(texts(store.initialRecentMessages()), std::vector<std::string>{"hello"});
        const std::string session = store.withConnection([](SqliteConnection* connection) {
            SqliteStatement statement = connection->prepare("SELECT session_id FROM messages");
            statement.step();
            return statement.text(0);
        });
        EXPECT_EQ(session, "initial-greeting");
    }
    loads.initialMessage = message(10, 60, "hello again");
    MemoryStore again(folder / "memory.sqlite", loads);
    EXPECT_EQ(texts(again.initialRecentMessages()), std::vector<std::string>{"hello"});
}

TEST(ConversationStartup, RecoveryCarriesTheOldStateIntoTheNewDatabase) {
    TempDataFolder folder;
    { std::ofstream(folder / "memory.sqlite") << "this is no database"; }
    MemoryStore::StartupLoads loads;
    loads.legacyMessages = {message(1, 100)};
    loads.legacyMemories = {fact(1, "carried")};
    const MemoryStore::Recovery recovery = MemoryStore::recovering(folder / "memory.sqlite", loads);
    EXPECT_TRUE(recovery.quarantineDirectory);
    EXPECT_EQ(texts(recovery.store->initialRecentMessages()), std::vector<std::string>{"message 1"});
    EXPECT_EQ(texts(recovery.store->initialMemories()), std::vector<std::string>{"carried"});
}

TEST(ConversationStartup, SkipsUnreadableRowsAndReplacingKeepsThem) {
    TempDataFolder folder;
    {
        MemoryStore store(folder / "memory.sqlite");
        store.storeMessages({message(1, 1), message(2, 2)}, "s");
        store.replaceMemories({fact(1, "readable"), fact(2, "future kind")});
        store.withConnection([](SqliteConnection* connection) {
            connection->execute("UPDATE messages SET role = 'robot' WHERE text = 'message 1';"
                                "UPDATE memories SET kind = 'futureKind' WHERE text = 'future kind';");
        });
    }
    CapturedLog log;
    MemoryStore store(folder / "memory.sqlite");
    EXPECT_EQ(texts(store.initialRecentMessages()), std::vector<std::string>{"message 2"});
    EXPECT_EQ(texts(store.initialMemories()), std::vector<std::string>{"readable"});
    EXPECT_EQ(CapturedLog::lines().at(0), "Skipped an unreadable message row while opening local memory: <private>");

    // The person's list never held the unreadable fact; replacing must not lose it.
    store.replaceMemories({fact(3, "new")});
    const int64_t remaining = store.withConnection([](SqliteConnection* connection) {
        SqliteStatement statement = connection->prepare("SELECT COUNT(*) FROM memories WHERE kind = 'futureKind'");
        statement.step();
        return statement.int64(0);
    });
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(store.withConnection([](SqliteConnection* connection) {
        SqliteStatement statement = connection->prepare("SELECT COUNT(*) FROM memories WHERE text = 'readable'");
        statement.step();
        return statement.int64(0);
    }), 0);
}

}  // namespace
}  // namespace tarvik
