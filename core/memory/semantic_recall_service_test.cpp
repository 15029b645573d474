#include "memory/semantic_recall_service.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/calendar.hpp"
#include "memory/memory_store.hpp"
#include "memory/recall_query.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

const Date now{1'750'000'000};

RecallSnippet snippet(RecallSourceKind kind, std::string id) {
    return {.source = kind, .sourceID = std::move(id), .timestamp = now, .text = "text", .context = "context"};
}

std::vector<std::string> keys(const std::vector<RecallSnippet>& snippets) {
    std::vector<std::string> result;
    for (const RecallSnippet& found : snippets) result.push_back(found.id());
    return result;
}

// Answers from a script and records what it was asked.
class ScriptedSource final : public SemanticRecallSourceProviding {
public:
    std::vector<RecallSnippet> lexicalRecall(const RecallQuery& query, Date, int64_t limit) override {
        asked.push_back({query, limit});
        if (fails) throw std::runtime_error("The database is locked.");
        return answer;
    }
    std::vector<RecallSnippet> answer;
    std::vector<std::pair<RecallQuery, int64_t>> asked;
    bool fails = false;
};

TEST(SemanticRecallServiceTest, AccountsComeFirstWithinTheLimit) {
    using enum RecallSourceKind;
    struct Case {
        const char* name;
        std::vector<RecallSnippet> store;
        int64_t limit;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"accounts move ahead",
         {snippet(message, "m1"), snippet(account, "a1"), snippet(memory, "f1"), snippet(account, "a2")},
         3,
         {"account:a1", "account:a2", "message:m1"}},
        {"no accounts keeps the store's order",
         {snippet(memory, "f1"), snippet(message, "m1"), snippet(message, "m2")},
         2,
         {"memory:f1", "message:m1"}},
        {"fewer than the limit",
         {snippet(message, "m1"), snippet(account, "a1")},
         12,
         {"account:a1", "message:m1"}},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<ScriptedSource>();
        source->answer = c.store;
        SemanticRecallService service(source);
        EXPECT_EQ(keys(service.recall("  budget review ", now, c.limit)), c.expected) << c.name;
        ASSERT_EQ(source->asked.size(), 1u) << c.name;
        EXPECT_EQ(source->asked[0].second, c.limit * 3) << c.name;
        EXPECT_EQ(source->asked[0].first.text, "budget review") << c.name;
    }
}

TEST(SemanticRecallServiceTest, NothingToAskAndStoreFailures) {
    auto source = std::make_shared<ScriptedSource>();
    source->answer = {snippet(RecallSourceKind::message, "m1")};
    SemanticRecallService service(source);
    EXPECT_TRUE(service.recall(" \n\t ", now, 12).empty());
    EXPECT_TRUE(service.recall("budget", now, 0).empty());
    EXPECT_TRUE(source->asked.empty());

    // A named day with no terms still reaches the store, with that day's span.
    service.recall("what happened yesterday", now, 12);
    ASSERT_EQ(source->asked.size(), 1u);
    EXPECT_EQ(source->asked[0].first.ftsTerms, "happened");
    EXPECT_EQ(source->asked[0].first.timeRange,
              RecallQuery::make("yesterday", now, calendar::currentTimeZone()).timeRange);

    source->fails = true;
    EXPECT_THROW(service.recall("budget", now, 12), std::runtime_error);
}

TEST(SemanticRecallServiceTest, RecallsMessagesFactsAndAccountsFromTheDatabase) {
    testing::TempDataFolder folder;
    auto store = std::make_shared<MemoryStore>(folder / "memory.sqlite");
    ChatMessage said{.id = Uuid::random(), .role = MessageRole::user, .text = "The lighthouse budget is due",
                     .createdAt = now.addingSeconds(-3600)};
    store->storeMessages({said}, "session");
    MemoryRecord fact;
    fact.id = Uuid::random();
    fact.kind = MemoryKind::workingStyle;
    fact.text = "Keeps the lighthouse budget in a spreadsheet";
    fact.createdAt = now.addingSeconds(-7200);
    fact.updatedAt = fact.createdAt;
    store->replaceMemories({fact});
    Account account;
    account.id = "account-1";
    account.tier = AccountTier::window;
    account.windowStart = now.addingSeconds(-86'400);
    account.windowEnd = account.windowStart.addingSeconds(600);
    account.writtenAt = account.windowEnd;
    account.title = "Budget";
    account.markdown = "Worked on the lighthouse budget";
    store->recordAccount(account);
    Account unrelated = account;
    unrelated.id = "account-2";
    unrelated.title = "Mail";
    unrelated.markdown = "Answered mail";
    store->recordAccount(unrelated);

    SemanticRecallService service(store);
    const std::vector<RecallSnippet> found = service.recall("lighthouse budget", now, 12);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].id(), "account:account-1");
    EXPECT_EQ(keys({found[1], found[2]}),
              (std::vector<std::string>{"message:" + said.id.text(), "memory:" + fact.id.text()}));
    EXPECT_EQ(found[1].context, "chat user");
    EXPECT_EQ(service.recall("lighthouse budget", now, 2).size(), 2u);
}

}  // namespace
}  // namespace tarvik
