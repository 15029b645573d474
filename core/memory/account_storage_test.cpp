#include <functional>

#include <gtest/gtest.h>

#include "memory/account_rows.hpp"
#include "memory/memory_store.hpp"
#include "memory/memory_store_error.hpp"
#include "support/observation_samples.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::TempDataFolder;

Account account(const std::string& id, AccountTier tier, double start, double length = 600) {
    return Account{.id = id,
                   .tier = tier,
                   .windowStart = Date{start},
                   .windowEnd = Date{start + length},
                   .writtenAt = Date{start + length + 5},
                   .title = "Title " + id,
                   .markdown = "# Title " + id + "\n\nbody"};
}

std::vector<std::string> ids(const std::vector<Account>& accounts) {
    std::vector<std::string> result;
    for (const Account& a : accounts) result.push_back(a.id);
    return result;
}

class AccountStorage : public ::testing::Test {
protected:
    void execute(const std::string& sql) {
        store.withConnection([&](SqliteConnection* connection) { connection->execute(sql); });
    }

    TempDataFolder folder;
    MemoryStore store{folder / "memory.sqlite"};
};

TEST_F(AccountStorage, RoundTripsEveryFieldAndKeepsTheFirstVersion) {
    Account full = account("w1", AccountTier::window, 1'700'000'000.5);
    full.sourceIDs = {"o2", "o1"};
    full.links = {AccountLink{.url = "https://example.com/doc",
                              .role = WorkDestinationEvidenceRole::sourceDocument,
                              .label = "Doc",
                              .sourceObservationIDs = {"o1"}},
                  AccountLink{.url = "https://example.com/x", .role = WorkDestinationEvidenceRole::contentLink}};
    store.recordAccount(full);
    Account rewritten = full;
    rewritten.markdown = "another text";
    store.recordAccount(rewritten);
    EXPECT_EQ(store.accountsWithIDs({"w1"}), std::vector{full});
}

TEST_F(AccountStorage, RangeReadsIncludeTheStartAndExcludeTheEnd) {
    store.recordAccount(account("w-before", AccountTier::window, 0));
    store.recordAccount(account("w-first", AccountTier::window, 600));
    store.recordAccount(account("w-second", AccountTier::window, 1200));
    store.recordAccount(account("w-end", AccountTier::window, 1800));
    store.recordAccount(account("h", AccountTier::fourHour, 600, 14'400));

    EXPECT_EQ(ids(store.accounts(AccountTier::window, Date{600}, Date{1800})),
              (std::vector<std::string>{"w-first", "w-second"}));
    EXPECT_EQ(store.accountCount(AccountTier::window, Date{600}, Date{1800}), 2);
    EXPECT_EQ(store.accountWindowStarts(AccountTier::window, Date{600}, Date{1800}),
              (std::vector{Date{600}, Date{1200}}));
    EXPECT_EQ(ids(store.accounts(AccountTier::fourHour, Date{0}, Date{1e9})), std::vector<std::string>{"h"});

    EXPECT_TRUE(store.accounts(AccountTier::window, Date{600}, Date{600}).empty());
    EXPECT_EQ(store.accountCount(AccountTier::window, Date{600}, Date{600}), 0);
    EXPECT_TRUE(store.accountWindowStarts(AccountTier::window, Date{1800}, Date{600}).empty());
}

TEST_F(AccountStorage, LatestAccountsAreClampedAndEndWithTheNewest) {
    for (int i = 0; i < 120; ++i) store.recordAccount(account("d" + std::to_string(i), AccountTier::day, 86'400.0 * i));
    store.recordAccount(account("w", AccountTier::window, 1e8));
    EXPECT_EQ(ids(store.latestAccounts(AccountTier::day, 0)), std::vector<std::string>{"d119"});
    EXPECT_EQ(ids(store.latestAccounts(AccountTier::day, -4)), std::vector<std::string>{"d119"});
    const std::vector<Account> many = store.latestAccounts(AccountTier::day, 500);
    ASSERT_EQ(many.size(), 100u);
    EXPECT_EQ(many.front().id, "d20");
    EXPECT_EQ(many.back().id, "d119");
}

TEST_F(AccountStorage, ReadsByIdFollowWindowOrder) {
    store.recordAccount(account("a", AccountTier::window, 100));
    store.recordAccount(account("b", AccountTier::day, 50));
    EXPECT_EQ(ids(store.accountsWithIDs({"b", "a", "b"})), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(store.accountsWithIDs({}).empty());
    EXPECT_TRUE(store.accountsWithIDs({"x", "y"}).empty());

    std::vector<std::string> many;
    for (int i = 0; i < 1000; ++i) many.push_back("missing-" + std::to_string(i));
    many.push_back("a");
    EXPECT_EQ(ids(store.accountsWithIDs(many)), std::vector<std::string>{"a"});
}

TEST_F(AccountStorage, UnreadableRowsFailWithTheirId) {
    store.recordAccount(account("good", AccountTier::window, 100));
    store.recordAccount(account("bad", AccountTier::window, 200));
    const struct {
        const char* column;
        const char* value;
    } damage[] = {{"tier", "'hour'"}, {"source_ids", "'{}'"}, {"links", "'[{\"url\":\"u\",\"role\":\"other\"}]'"}};
    for (const auto& [column, value] : damage) {
        execute(std::string("UPDATE accounts SET ") + column + " = " + value + " WHERE source_id = 'bad'");
        try {
            store.accountsWithIDs({"good", "bad"});
            ADD_FAILURE() << column;
        } catch (const MemoryStoreError& error) {
            EXPECT_EQ(error, MemoryStoreError::invalidAccount("bad")) << column;
        }
        execute("UPDATE accounts SET tier = 'window', source_ids = '[]', links = '[]' WHERE source_id = 'bad'");
    }
}

TEST_F(AccountStorage, DeletingAndPruningTakeTheCitingAttemptsAlong) {
    store.recordAccount(account("w-old", AccountTier::window, 0));
    store.recordAccount(account("w-edge", AccountTier::window, 400));
    store.recordAccount(account("h-old", AccountTier::fourHour, 0, 500));
    store.recordAccount(account("d-old", AccountTier::day, 0));
    store.recordAccount(account("wk-old", AccountTier::week, 0));
    store.recordReconciliationAttempt({.id = Uuid::random(), .occurredAt = Date{1},
                                       .details = ReconciliationReceiptAudit({.inputEvidenceIDs = {"w-old", "d-old"}})});
    store.recordReconciliationAttempt({.id = Uuid::random(), .occurredAt = Date{2},
                                       .details = ReconciliationReceiptAudit({.inputEvidenceIDs = {"d-old"}})});

    store.withConnection([](SqliteConnection* connection) {
        SqliteTransaction transaction(*connection);
        pruneDetailedAccounts(*connection, 1000);
        transaction.commit();
    });
    EXPECT_EQ(ids(store.accountsWithIDs({"w-old", "w-edge", "h-old", "d-old", "wk-old"})),
              (std::vector<std::string>{"d-old", "wk-old", "w-edge"}));
    EXPECT_EQ(store.reconciliationAttempts(10).size(), 1u);

    store.withConnection([](SqliteConnection* connection) {
        SqliteTransaction transaction(*connection);
        deleteAccounts(*connection, {});
        deleteAccounts(*connection, {"d-old"});
        transaction.commit();
    });
    EXPECT_TRUE(store.accountsWithIDs({"d-old"}).empty());
    EXPECT_TRUE(store.reconciliationAttempts(10).empty());
}

TEST(AccountCursorRewinds, EarliestStartPerRolledUpTier) {
    EXPECT_TRUE(cursorRewinds({account("w1", AccountTier::window, 5), account("w2", AccountTier::window, 1)}).empty());
    EXPECT_EQ(cursorRewinds({account("d1", AccountTier::day, 300), account("w", AccountTier::window, 1),
                             account("d2", AccountTier::day, 100), account("h", AccountTier::fourHour, 50)}),
              (std::map<AccountTier, Date>{{AccountTier::fourHour, Date{50}}, {AccountTier::day, Date{100}}}));
}

TEST_F(AccountStorage, WorkstreamAccounts) {
    const WorkstreamAccount first{.id = "s1", .spanStart = Date{0}, .spanEnd = Date{14'400}, .writtenAt = Date{14'500},
                                  .title = "Workstreams", .markdown = "- Billing: invoices (o1)"};
    WorkstreamAccount second = first;
    second.id = "s2";
    second.spanStart = Date{14'400};
    store.recordWorkstreamAccount(second);
    store.recordWorkstreamAccount(first);
    WorkstreamAccount changed = first;
    changed.markdown = "other";
    store.recordWorkstreamAccount(changed);
    EXPECT_EQ(store.workstreamAccounts(Date{0}, Date{28'800}), (std::vector{first, second}));
    EXPECT_EQ(store.workstreamAccounts(Date{0}, Date{14'400}), std::vector{first});
    EXPECT_TRUE(store.workstreamAccounts(Date{5}, Date{5}).empty());
}

// Recording follows the reopen rule of the other writers: refused during a reset, and after it
// stored into a new file rather than lost.
TEST_F(AccountStorage, RecordingAfterAResetReopensTheFile) {
    store.recordAccount(account("kept", AccountTier::window, 0));
    store.deleteAllMemory();
    for (const auto& record : std::vector<std::function<void()>>{
             [&] { store.recordAccount(account("during", AccountTier::window, 0)); },
             [&] { store.recordWorkstreamAccount(WorkstreamAccount{.id = "s-during"}); }}) {
        try {
            record();
            ADD_FAILURE() << "recording during a reset reported success";
        } catch (const MemoryStoreError& error) {
            EXPECT_EQ(error, MemoryStoreError::resetInProgress());
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "memory.sqlite"));

    store.resumeMemoryAfterReset();
    EXPECT_TRUE(store.accountsWithIDs({"kept"}).empty());
    store.recordAccount(account("after", AccountTier::window, 0));
    store.recordWorkstreamAccount(WorkstreamAccount{.id = "s-after", .spanStart = Date{10}});
    EXPECT_TRUE(std::filesystem::exists(folder / "memory.sqlite"));
    ASSERT_EQ(store.accountsWithIDs({"kept", "after"}).size(), 1u);
    EXPECT_EQ(store.accountsWithIDs({"kept", "after"}).front().id, "after");
    ASSERT_EQ(store.workstreamAccounts(Date{0}, Date{1e9}).size(), 1u);
}

}  // namespace
}  // namespace tarvik
