#include "prompts/chat_accounts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "prompts/prompt_test_support.hpp"

namespace tarvik {
namespace {

using testing::promptAccount;
using testing::promptNow;

// Accounts in memory, answering the two reads the choice makes the way the database does.
class AccountList : public AccountStoring {
public:
    std::vector<Account> stored;
    bool failing = false;

    void recordAccount(const Account& account) override { stored.push_back(account); }
    std::vector<Account> accounts(AccountTier tier, Date from, Date before) override {
        if (failing) throw std::runtime_error("store failed");
        std::vector<Account> found;
        for (const auto& account : sorted()) {
            if (account.tier == tier && account.windowStart >= from && account.windowStart < before) {
                found.push_back(account);
            }
        }
        return found;
    }
    int64_t accountCount(AccountTier, Date, Date) override { return 0; }
    std::vector<Date> accountWindowStarts(AccountTier, Date, Date) override { return {}; }
    std::vector<Account> latestAccounts(AccountTier tier, int64_t limit) override {
        std::vector<Account> found;
        for (const auto& account : sorted()) {
            if (account.tier == tier) found.push_back(account);
        }
        if (found.size() > static_cast<size_t>(limit)) found.erase(found.begin(), found.end() - limit);
        return found;
    }
    std::vector<Account> accountsWithIDs(const std::vector<std::string>&) override { return {}; }
    std::vector<std::string> accountIDsCleared(HistoryClearRange, Date) override { return {}; }

private:
    std::vector<Account> sorted() const {
        auto copy = stored;
        std::stable_sort(copy.begin(), copy.end(),
                         [](const Account& a, const Account& b) { return a.windowStart < b.windowStart; });
        return copy;
    }
};

// promptNow is 10:00 in Berlin; midnight there is 36,000 seconds earlier.
constexpr double hour = 3600;
const Date midnight = promptNow.addingSeconds(-10 * hour);

Account window(std::string id, Date start) { return promptAccount(std::move(id), AccountTier::window, start, start.addingSeconds(600), ""); }

std::vector<std::string> ids(const std::vector<Account>& accounts) {
    std::vector<std::string> out;
    for (const auto& account : accounts) out.push_back(account.id);
    return out;
}

std::vector<std::string> choose(AccountList& store) { return ids(ChatAccounts().select(store, promptNow, "Europe/Berlin")); }

TEST(ChatAccountsTest, NothingStored) {
    AccountList store;
    EXPECT_TRUE(choose(store).empty());
}

TEST(ChatAccountsTest, WithoutFourHourAccountsTakesTheDaySinceMidnightAndTheNewestThree) {
    AccountList store;
    store.stored = {window("y1", midnight.addingSeconds(-3 * hour)), window("y2", midnight.addingSeconds(-2 * hour)),
                    window("y3", midnight.addingSeconds(-hour)), window("t1", midnight.addingSeconds(hour))};
    EXPECT_EQ(choose(store), (std::vector<std::string>{"y2", "y3", "t1"}));
    store.stored.push_back(window("t2", midnight.addingSeconds(2 * hour)));
    store.stored.push_back(window("t3", midnight.addingSeconds(3 * hour)));
    EXPECT_EQ(choose(store), (std::vector<std::string>{"t1", "t2", "t3"}));
}

TEST(ChatAccountsTest, FourHourAccountsSetTheCutOffAndTheOrder) {
    AccountList store;
    store.stored = {
        promptAccount("week", AccountTier::week, midnight.addingSeconds(-96 * hour), midnight, ""),
        promptAccount("day", AccountTier::day, midnight.addingSeconds(-24 * hour), midnight, ""),
        promptAccount("h0", AccountTier::fourHour, midnight.addingSeconds(4 * hour), midnight.addingSeconds(8 * hour), ""),
        promptAccount("h1", AccountTier::fourHour, midnight, midnight.addingSeconds(4 * hour), ""),
        window("w-before", midnight.addingSeconds(7 * hour)),
        window("w-at", midnight.addingSeconds(8 * hour)),
        window("w-late", midnight.addingSeconds(9 * hour)),
        window("w-future", promptNow),
    };
    // The cut-off is 08:00, so w-before is not taken; the newest three are w-at, w-late and
    // w-future, each taken once, and w-future starts at now and is left out.
    EXPECT_EQ(choose(store), (std::vector<std::string>{"week", "day", "h1", "h0", "w-at", "w-late"}));
}

TEST(ChatAccountsTest, StoreErrorsArePassedOn) {
    AccountList store;
    store.failing = true;
    EXPECT_THROW(ChatAccounts().select(store, promptNow, "Europe/Berlin"), std::runtime_error);
}

}  // namespace
}  // namespace tarvik
